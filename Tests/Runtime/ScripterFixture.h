// The script runtime started as the game starts it, over a data folder in a temporary
// directory that holds the native declarations and the files a test gives.
#pragma once
#include "ObjPlayer.h"
#include "Engine/Config.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/VMachine.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

// The declaration file as the build writes it; made once per run.
inline const std::string& LinkerBytes()
{
    static std::string bytes;
    if (bytes.empty()) {
        std::string dir = MakeTempDir("linker");
        {
            cWorkDir here(dir);
            mkdir("Scripts", 0777);
            RegisterNativeClasses(RegisterGameClasses);
            WriteDeclarationFile(nullptr, "Scripts\\linker.slk");
        }
        bytes = ReadWholeFile(dir + "/Scripts/linker.slk");
        std::remove((dir + "/Scripts/linker.slk").c_str());
        rmdir((dir + "/Scripts").c_str());
        rmdir(dir.c_str());
    }
    return bytes;
}

// The configuration variables the tests change, put back afterwards.
struct tConfigSnapshot {
    int xRes = XRes, yRes = YRes, windowed = Windowed, api = API, exportScript = ExportScript, sVSync_ = sVSync;
    float zNear = ZNEAR;
    ~tConfigSnapshot()
    {
        XRes = xRes;
        YRes = yRes;
        Windowed = windowed;
        API = api;
        ExportScript = exportScript;
        sVSync = sVSync_;
        ZNEAR = zNear;
    }
};

class ScripterTest : public ::testing::Test {
protected:
    // files: path below the data folder ('/' separated) -> text.
    void Start(const std::map<std::string, std::string>& files = {})
    {
        ASSERT_FALSE(LinkerBytes().empty());
        data.File("Scripts/linker.slk", LinkerBytes());
        for (const auto& f : files)
            data.File(f.first, f.second);
        RegisterNativeClasses(RegisterGameClasses);
        InitFileSystem(data.Path().c_str());
        ASSERT_EQ(InitScripter(nullptr, "Scripts\\linker.slk"), 1);
        ASSERT_NE(g_scriptVM, nullptr);
        started = true;
    }
    void TearDown() override
    {
        if (started) {
            DoneScripter();
            DoneFileSystem();
        }
    }
    // Loads a project into the game's machine; natives bind with the first one.
    int Load(const char* project) { return g_scriptVM->SmartLoadPrj(project, CHUNKS_DEFAULT); }
    std::string Scripter() const { return log.DebugText(); }

    tConfigSnapshot config;
    cLogCapture log;
    cDataTree data{"scripter"};
    bool started = false;
};
