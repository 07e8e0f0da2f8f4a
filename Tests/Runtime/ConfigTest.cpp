/*
 * Checks the exported configuration variables and the start-up that loads and applies them. kCfg
 * holds one expected row per variable, and the first test compares it with what ExportCfgFile
 * registers. FakeLoad, FakeSettup and the fake display services all append to the one journal
 * s_calls, so a test can check the order of load, Settup, settings and reloads in a single string
 * comparison. ConfigTest's SetUp installs the fake display services and saves the six globals the
 * tests change. TearDown removes the script host, puts back g_engineDisplay and restores those
 * globals.
 */
#include "RuntimeFixture.h"
#include "Core/StrHash.h"
#include "Engine/Config.h"
#include "Script/Runtime/ScriptHost.h"

#include <cstring>
#include <string>

namespace {

// One expected export: the variable's name as written in source, TYPE_INT or TYPE_FLOAT, the
// global's address, and its initial value held as a double so both types fit; the test casts it
// back to the row's type.
struct tCfgRow {
    const char* name;
    int32_t type;
    void* address;
    double initial;
};

// Each macro stringizes its argument and takes its address, so name and address always come from
// the same identifier; for example I(XRes, 640) becomes {"XRes", TYPE_INT, &XRes, 640}.
#define I(v, x) {#v, TYPE_INT, &v, x}
#define F(v, x) {#v, TYPE_FLOAT, &v, x}
// Row order must be export order: the first test compares row i with export index i, and the row
// count with CFG_VARIABLE_COUNT.
const tCfgRow kCfg[] = {
    I(Windowed, 1),     I(VSync, 1),          I(XRes, 640),        I(YRes, 480),           I(BPP, 16),
    I(ZBPP, 16),        I(TBPP, 32),          I(API, 0),           I(Adapter, 0),          I(ClearColor, 255),
    I(ExportScript, 0), I(useJoystick, 1),    I(useForceFB, 1),    I(useSound, 1),         I(setupChg, 0),
    F(ZNEAR, 0.1),      F(ZFAR, 500.0),       I(renderMode, 0),    I(sVSync, 1),           I(rdrawaxis, 0),
    I(rdrawpath, 0),    I(rdrawaabb, 0),      I(rdrawoobb, 0),     I(rdrawhud, 1),         I(rdrawcam, 0),
    I(rdrawoct, 0),     I(rdrawnrm, 0),       I(rdrawplanet, 1),   I(rdrawfaces, 0),       I(rdrawedges, 0),
    I(rdrawsphere, 0),  I(rdrawtriggers, 0),  I(r_useRenderTarget, 1), I(r_glowEnabled, 1), F(r_glowTsh, 0.3),
    F(r_glowMod, 0.1),  I(r_glowSize, 3),     I(cthirdperson, 2),  I(aidisable, 0),        I(god, 0),
    I(hipower, 0),      I(camdebug, 0),       I(shpdebug, 0),      I(aidebug, 0),
};
#undef I
#undef F

// One journal for the fake machine and the fake display services.
std::string s_calls;
int s_lastMask;
// The value FakeLoad returns: SetUp makes it 1, and a test sets 0 to act as a missing file.
int s_loadResult;
int s_newX, s_newY;  // what the fake renderer leaves in XRes and YRes; 0 keeps them

// Journals the load and keeps the mask so a test can compare it with a fixed value.
int FakeLoad(const char* name, int mask)
{
    s_calls += std::string("load ") + name + ";";
    s_lastMask = mask;
    return s_loadResult;
}

// Stands for a "Settup" that assigns XRes and YRes through their export records and calls ApplyAll.
int FakeSettup(const char* function)
{
    s_calls += std::string("run ") + function + ";";
    for (const char* name : {"XRes", "YRes"}) {
        // The lookup goes through g_exportVarHash, so the write lands at the address recorded at
        // export time; ExportCfgFile must therefore have run before this fake is called.
        int at = g_exportVarHash->Find(name);
        *static_cast<int*>((*g_exportVariables)[at]->address) = name[0] == 'X' ? 800 : 600;
    }
    // Called after both assignments, so ApplyAll starts from 800 x 600 already in XRes and YRes.
    cCfgFile::ApplyAll();
    // A value other than 1, so a test can tell that Process returns Settup's own result.
    return 7;
}

const tScriptHost kFakeHost = {&FakeLoad, &FakeSettup};

// Journals the mode and windowed flag it receives; a non-zero s_newX or s_newY acts as a renderer
// that settles on another resolution.
void FakeNewSettings(int mode, int windowed)
{
    s_calls += "settings " + std::to_string(mode) + " " + std::to_string(windowed) + ";";
    if (s_newX)
        XRes = s_newX;
    if (s_newY)
        YRes = s_newY;
}
void FakeMenu()
{
    s_calls += "menu;";
}
void FakeHUD()
{
    s_calls += "hud;";
}

class ConfigTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        s_calls.clear();
        s_lastMask = 0;
        s_loadResult = 1;
        s_newX = s_newY = 0;
        // Installed before every test; TearDown puts g_engineDisplay back.
        g_displayServices = {&FakeNewSettings, &FakeMenu, &FakeHUD};
        // Saved in the same order in which TearDown restores them.
        saved = {XRes, YRes, VSync, sVSync, renderMode, Windowed};
    }
    void TearDown() override
    {
        // Dropping the host leaves the next test without a machine, which is the case the VSync
        // test relies on.
        SetScriptHost(nullptr);
        g_displayServices = g_engineDisplay;
        XRes = saved[0], YRes = saved[1], VSync = saved[2], sVSync = saved[3], renderMode = saved[4],
        Windowed = saved[5];
        RuntimeTest::TearDown();
    }
    std::array<int, 6> saved;
};

}  // namespace

TEST_F(ConfigTest, TheFortyFourVariablesAreExportedInOrderAtTheirOwnAddresses)
{
    // Keeps the table and the engine's count in step before any row is indexed.
    ASSERT_EQ(sizeof kCfg / sizeof kCfg[0], size_t(CFG_VARIABLE_COUNT));
    ExportCfgFile();
    ASSERT_EQ(g_exportVariables->last + 1, CFG_VARIABLE_COUNT);
    for (int i = 0; i < CFG_VARIABLE_COUNT; ++i) {
        const tCfgRow& row = kCfg[i];
        SCOPED_TRACE(row.name);
        const cExportKey* key = (*g_exportVariables)[i];
        EXPECT_STREQ(key->name, row.name);
        EXPECT_EQ(key->type, row.type);
        EXPECT_EQ(key->address, row.address);
        EXPECT_EQ(key->index, i);
        EXPECT_EQ(key->count, 0);
        EXPECT_EQ(key->values, nullptr);
        EXPECT_EQ(g_exportVarHash->Find(row.name), i);
        // With no configuration file every variable keeps its initial value.
        if (row.type == TYPE_INT)
            EXPECT_EQ(*static_cast<int*>(row.address), static_cast<int>(row.initial));
        else
            EXPECT_FLOAT_EQ(*static_cast<float*>(row.address), static_cast<float>(row.initial));
    }
}

TEST_F(ConfigTest, WithoutAMachineVSyncIsCopiedAndStartUpGoesOn)
{
    cLogCapture cap;
    VSync = 0;
    sVSync = 1;
    cCfgFile cfg;
    // With no host installed, Process still returns 1 and copies VSync into sVSync (here 0).
    EXPECT_EQ(cfg.Process("cfg\\setup.prs"), 1);
    EXPECT_EQ(sVSync, 0);
    EXPECT_NE(cap.FileText().find("NO virtual machine !\n"), std::string::npos);
}

TEST_F(ConfigTest, AMissingFileIsReportedAndTheValuesStay)
{
    cLogCapture cap;
    SetScriptHost(&kFakeHost);
    s_loadResult = 0;
    // The log must show the start, the not-found report and "Configuration done" in that order,
    // with no Settup run.
    InitConfiguration("config.cfg");
    EXPECT_EQ(s_calls, "load config.cfg;");
    EXPECT_EQ(XRes, 640);
    std::string log = cap.FileText();
    size_t a = log.find("Initializing configuration from config.cfg\n");
    size_t b = log.find("Config file not found: config.cfg\n");
    size_t c = log.find("Configuration done !\n");
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(log.find("Running Settup"), std::string::npos);
}

TEST_F(ConfigTest, SettupRunsAfterTheLoadAndItsResultIsReturned)
{
    cLogCapture cap;
    ExportCfgFile();
    SetScriptHost(&kFakeHost);
    cCfgFile cfg;
    EXPECT_EQ(cfg.Process("cfg\\setup.prs"), 7);
    EXPECT_EQ(s_lastMask, 1534);
    // ApplyAll compares with what the script had assigned: the renderer kept it, nothing to reload.
    EXPECT_EQ(s_calls, "load cfg\\setup.prs;run Settup;settings 0 1;");
    EXPECT_EQ(XRes, 800);
    EXPECT_EQ(YRes, 600);
    EXPECT_NE(cap.FileText().find("Running Settup ;)\n"), std::string::npos);
}

TEST_F(ConfigTest, ApplyAllReloadsMenuThenHUDOnlyWhenTheResolutionChanged)
{
    struct tCase {
        int newX, newY;
        const char* calls;
    };
    // Both globals start at 640 x 480. A reload (menu;hud;) follows settings only when at least
    // one of them differs afterwards: 1024 x 480 reloads, while 640 x 480 set again does not.
    const tCase cases[] = {
        {0, 0, "settings 2 0;"},                // the renderer keeps 640 x 480
        {640, 480, "settings 2 0;"},            // set again to the same values
        {1024, 0, "settings 2 0;menu;hud;"},    // width only
        {0, 768, "settings 2 0;menu;hud;"},     // height only
        {800, 600, "settings 2 0;menu;hud;"},
    };
    renderMode = 2;
    Windowed = 0;
    for (const tCase& c : cases) {
        // Reset on each pass, because the previous case's fake renderer may have changed them.
        XRes = 640, YRes = 480;
        s_calls.clear();
        s_newX = c.newX, s_newY = c.newY;
        cCfgFile::ApplyAll();
        EXPECT_EQ(s_calls, c.calls) << c.newX << "x" << c.newY;
    }
}
