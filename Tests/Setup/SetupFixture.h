// The setup tool's dialog over a fake dialog, with the renderer's mode list and the
// configuration variables set by each test and put back afterwards.
#pragma once
#include "SetupDialog.h"
#include "Engine/Config.h"
#include "Core/Log.h"
#include "Input/InputNatives.h"
#include "Support/DataTree.h"
#include "Support/FakeDialog.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The declarations the build writes for the setup tool.
inline std::string SetupDeclarations()
{
    return ReadWholeFile(ZD_BINARY_DIR "/Data/Scripts/setup.slk");
}

// The ten variables the tool edits, and API, which decides whether a renderer exists.
struct tSetupVars {
    int useSound, useJoystick, useForceFB, XRes, YRes, Windowed, VSync, invMouse, invSlide, BPP;

    static tSetupVars Current()
    {
        return {::useSound, ::useJoystick, ::useForceFB, ::XRes, ::YRes, ::Windowed, ::VSync,
                ::invMouse, ::invSlide, ::BPP};
    }
    void Apply() const
    {
        ::useSound = useSound;
        ::useJoystick = useJoystick;
        ::useForceFB = useForceFB;
        ::XRes = XRes;
        ::YRes = YRes;
        ::Windowed = Windowed;
        ::VSync = VSync;
        ::invMouse = invMouse;
        ::invSlide = invSlide;
        ::BPP = BPP;
    }
    bool operator==(const tSetupVars& o) const
    {
        return useSound == o.useSound && useJoystick == o.useJoystick && useForceFB == o.useForceFB &&
               XRes == o.XRes && YRes == o.YRes && Windowed == o.Windowed && VSync == o.VSync &&
               invMouse == o.invMouse && invSlide == o.invSlide && BPP == o.BPP;
    }
};

inline std::ostream& operator<<(std::ostream& os, const tSetupVars& v)
{
    return os << "{sound " << v.useSound << " joy " << v.useJoystick << " ffb " << v.useForceFB << " " << v.XRes
              << "x" << v.YRes << "x" << v.BPP << " win " << v.Windowed << " vsync " << v.VSync << " invm "
              << v.invMouse << " invs " << v.invSlide << "}";
}

const tSetupVars kAllOff = {0, 0, 0, 640, 480, 0, 0, 0, 0, 16};

// What the fake renderer offers, in its order: both 16-bit formats of a size give one
// text each.
inline std::vector<tVideoMode>& FakeModes()
{
    static std::vector<tVideoMode> modes;
    return modes;
}
inline int& FakeStart()
{
    static int start = RENDER_STARTED;
    return start;
}
inline int FakeModeSource(std::vector<tVideoMode>& modes)
{
    modes = FakeModes();
    return FakeStart();
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeModes() = {{640, 480, 16}, {640, 480, 16}, {800, 600, 16}, {640, 480, 32}, {800, 600, 32}};
        FakeStart() = RENDER_STARTED;
        kAllOff.Apply();
        API = 0;
        dialog.savePath = savePath.c_str();
    }
    void TearDown() override
    {
        saved.Apply();
        API = savedApi;
    }
    std::string SavedText() const { return ReadWholeFile(data.Path("configQV.scr")); }
    // The user answers the save confirmation with Yes and presses Save.
    void Save()
    {
        fake.answers[IDD_SAVECONFIRM] = DLG_OK;
        fake.Click(dialog, DLG_OK);
    }

    cLogCapture log;
    tSetupVars saved = tSetupVars::Current();
    int savedApi = API;
    cDataTree data{"setup"};
    std::string savePath = data.Path("configQV.scr");
    cSetupDialog dialog{&FakeModeSource, false};
    cFakeDialog fake;
};
