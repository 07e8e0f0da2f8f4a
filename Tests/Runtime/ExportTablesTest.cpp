/*
 * Checks the tables that expose engine natives, variables and constants to scripts by filling them
 * through ExportStatics and reading g_exportFunctions, g_exportVariables and g_exportVarHash back.
 * Each cExportKey row carries its own index, name, type, an address and a count of int values:
 * parameter types for a function, the single value for a constant. Variables are found through the
 * hash, while constants and functions are found by position or by a linear name search. The last
 * two tests go past the tables and call the natives themselves, through the stored handler with
 * raw script words and then directly, and read what they log.
 */
#include "RuntimeFixture.h"
#include "Core/StrHash.h"
#include "Engine/ExportTables.h"
#include "Interface/Menu.h"
#include "Script/Runtime/ExportRows.h"
#include "Sound/SoundNatives.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class ExportTablesTest : public RuntimeTest {
protected:
    // The base fixture sets up first, then ExportStatics fills the tables that every test reads.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ExportStatics();
    }
    // Var and Fnc index the global tables with no bounds check; last is the highest valid
    // position.
    static const cExportKey* Var(int at) { return (*g_exportVariables)[at]; }
    static const cExportKey* Fnc(int at) { return (*g_exportFunctions)[at]; }
    // Functions have no hash here, so the name is found by a linear scan, with -1 when nothing
    // matches.
    static int FncAt(const char* name)
    {
        for (int i = 0; i <= g_exportFunctions->last; ++i)
            if (std::strcmp(Fnc(i)->name, name) == 0)
                return i;
        return -1;
    }
    // Copies the row's count ints from values: parameter types for a function, the one value for a
    // constant.
    static std::vector<int32_t> Params(const cExportKey* key) { return {key->values, key->values + key->count}; }
};

const int32_t I = TYPE_INT, F = TYPE_FLOAT, S = TYPE_STRING, V = TYPE_VOID;

}  // namespace

TEST_F(ExportTablesTest, CountsAndEveryIndexIsItsPosition)
{
    // Functions: core 78 + bullets 3, shaders 29, globals 2, sound 2.
    ASSERT_EQ(g_exportFunctions->last + 1, 114);
    // Variables and constants: configuration 44, core 10, bullet constants 5, core constants 110,
    // shader constants 99, globals 10, sound 8 + 9.
    ASSERT_EQ(g_exportVariables->last + 1, 295);
    // One set covers both tables, so a name used by a variable and a function fails as a duplicate
    // too.
    std::set<std::string> names;
    int hashed = 0;
    for (int i = 0; i <= g_exportVariables->last; ++i) {
        EXPECT_EQ(Var(i)->index, i);
        EXPECT_TRUE(names.insert(Var(i)->name).second) << "twice: " << Var(i)->name;
        // Variables have storage and are hashed; constants have one value and are not.
        if (Var(i)->count == 0) {
            EXPECT_NE(Var(i)->address, nullptr) << Var(i)->name;
            EXPECT_EQ(g_exportVarHash->Find(Var(i)->name), i);
            ++hashed;
        } else {
            EXPECT_EQ(Var(i)->count, 1);
            EXPECT_EQ(Var(i)->address, nullptr);
            EXPECT_EQ(g_exportVarHash->Find(Var(i)->name), -1) << Var(i)->name;
        }
    }
    // 72 hashed variables; the constant groups 5 + 110 + 99 + 9 = 223 make up the rest of the 295.
    EXPECT_EQ(hashed, 44 + 10 + 10 + 8);
    for (int i = 0; i <= g_exportFunctions->last; ++i) {
        EXPECT_EQ(Fnc(i)->index, i);
        // Every exported function must be non-latent and have no base function.
        EXPECT_EQ(Fnc(i)->latent, 0);
        EXPECT_EQ(Fnc(i)->baseFunction, -1);
        EXPECT_NE(Fnc(i)->address, nullptr);
        EXPECT_TRUE(names.insert(Fnc(i)->name).second) << "twice: " << Fnc(i)->name;
    }
}

TEST_F(ExportTablesTest, SpotRowsByPosition)
{
    struct tRow {
        int at;
        const char* name;
        // Only the constants row uses value; the variable and function rows leave it 0.
        int32_t value;  // constants
    };
    const tRow constants[] = {
        {52, "BULLET_FLAGR_GLOWS", 0x10000}, {56, "TWEAPON_TURRET", 2},      {57, "ENTUSE_SETAS_MISSION", 1024},
        {59, "TRGEV_HUD_MESSAGE", -1},       {166, "HUD_MSG_RESET", 4},      {169, "STAGE_FLAG_LOOP", 2},
        {171, "CULL_BACK", 2},               {181, "BLEND_ZERO", 1},         {267, "TA_ALPHAREPLICATE", 32},
        {286, "PRECACHE_LOOPABLE", 1},       {288, "PRECACHE_STREAMMING", 4}, {294, "SNDMAN_SND_CLASS_ENV", 5},
    };
    for (const tRow& r : constants) {
        // SCOPED_TRACE adds the row's name to any failure inside the loop.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(Var(r.at)->name, r.name);
        EXPECT_EQ(Var(r.at)->type, TYPE_INT);
        // ASSERT so values[0] is never read from a row whose count is wrong.
        ASSERT_EQ(Var(r.at)->count, 1);
        EXPECT_EQ(Var(r.at)->values[0], r.value);
    }
    const tRow variables[] = {{0, "Windowed", 0},   {43, "aidebug", 0},  {44, "ffOn", 0},
                              {49, "c_first", 0},   {51, "p_coll", 0},   {167, "mouseID", 0},
                              {168, "m_msgBoxXDim", 0}, {268, "iGlVar1", 0}, {277, "fGlVar5", 0},
                              {278, "soundVol", 0}, {285, "soundCls6", 0}};
    for (const tRow& r : variables)
        EXPECT_STREQ(Var(r.at)->name, r.name);
    const tRow functions[] = {{0, "ToggleFF", 0},         {4, "AddBulletType", 0}, {6, "SetWeaponOnDummy", 0},
                              {7, "ShouldApply", 0},      {9, "ApplyAll", 0},      {45, "AddVisualQuad", 0},
                              {80, "FadeIn", 0},          {81, "BeginShader", 0},  {109, "ScrCreateClass", 0},
                              {110, "exit", 0},           {111, "AddDebugString", 0}, {113, "ToggleSoundUse", 0}};
    for (const tRow& r : functions)
        EXPECT_STREQ(Fnc(r.at)->name, r.name);
}

TEST_F(ExportTablesTest, VariablesByHashReadTheEngineStorage)
{
    struct tRow {
        const char* name;
        int32_t type;
        float value;
    };
    // The expected values are what the engine storage holds once the fixture's setup has run; ints
    // are kept as floats in the row and cast back to compare.
    const tRow rows[] = {{"mouseSpd", F, 0.5f}, {"soundCls1", F, 0.35f}, {"soundCls2", F, 0.5f},
                         {"soundOn", F, 1.0f},  {"invMouse", I, 1},      {"mouseID", I, -1},
                         {"p_coll", I, 1},      {"ZFAR", F, 500.0f},     {"cthirdperson", I, 2}};
    for (const tRow& r : rows) {
        SCOPED_TRACE(r.name);
        int at = g_exportVarHash->Find(r.name);
        ASSERT_GE(at, 0);
        ASSERT_EQ(Var(at)->type, r.type);
        if (r.type == F)
            EXPECT_FLOAT_EQ(*static_cast<float*>(Var(at)->address), r.value);
        else
            EXPECT_EQ(*static_cast<int*>(Var(at)->address), static_cast<int>(r.value));
    }
    // The hashed row's address is the engine global itself, so scripts read and write the live
    // value.
    EXPECT_EQ(Var(g_exportVarHash->Find("soundCls1"))->address, &soundCls1);
    // Constants are reached by position only.
    for (const char* name : {"CULL_BACK", "BLEND_ZERO", "ENTUSE_SETAS_MISSION", "TWEAPON_PRIMARY"})
        EXPECT_EQ(g_exportVarHash->Find(name), -1) << name;
}

TEST_F(ExportTablesTest, SignaturesComeFromTheNatives)
{
    struct tRow {
        const char* name;
        int32_t ret;
        std::vector<int32_t> params;
    };
    const std::vector<tRow> rows = {
        {"FogParams", V, {F, F, I}},
        {"HUDPostMessage", I, {S, S, I, F, I, I}},
        {"CreateMenuBox", I, {S, I, I, I, F, F, F, F}},
        {"HUDAddStatic", I, {F, F, F, F, F, F, F, F, I}},
        {"AddBulletType", I, {I, S, F, F, F, F, F, F, I, I, S, S, S, S, S, S}},
        {"CreateNewHUD", I, {}},
        {"SetSpecular", V, {F, F, F, F}},
        {"ScrCreateClass", I, {S, I}},
        {"PrecacheSound", I, {S, I, I, F, F}},
        {"AddDebugString", V, {S}},
        {"FadeOut", V, {F, I, I, F}},
        {"AddVisualQuad", I, {F, F, F, F, F, F, I}},
    };
    for (const tRow& r : rows) {
        SCOPED_TRACE(r.name);
        int at = FncAt(r.name);
        ASSERT_GE(at, 0);
        EXPECT_EQ(Fnc(at)->type, r.ret);
        EXPECT_EQ(Params(Fnc(at)), r.params);
    }
    // Script names that differ from their natives.
    EXPECT_EQ(Fnc(FncAt("CreateMenuBox"))->address, NativeHandler<&cMenuBase::CreateMenuBoxText>());
    EXPECT_EQ(Fnc(FncAt("SetItemLink"))->address, NativeHandler<&cMenuBase::LinkToItem>());
    EXPECT_EQ(Fnc(FncAt("exit"))->address, NativeHandler<&ScrExit>());
}

TEST_F(ExportTablesTest, ARecordCallsItsNativeWithTheScriptWords)
{
    cLogCapture cap;
    char* text = strdup("Sounds\\engine.wav");
    float near = 1.5f, far = 20.0f;
    // Words in script order: the string's pointer, two ints, then the two floats' bits copied into
    // words 3 and 4. With no sound manager the native logs and gives -1.
    tWord args[5] = {PtrToWord(text), 2, PRECACHE_3D, 0, 0};
    std::memcpy(&args[3], &near, 4);
    std::memcpy(&args[4], &far, 4);
    tWord result = CallGlobalHandler(Fnc(FncAt("PrecacheSound"))->address, args);
    EXPECT_EQ(static_cast<int32_t>(result), -1);
    EXPECT_NE(cap.FileText().find("NULL manager ('Sounds\\engine.wav')"), std::string::npos);
    // The same words are reused; AddDebugString takes one string parameter, so only the path is
    // printed.
    CallGlobalHandler(Fnc(FncAt("AddDebugString"))->address, args);
    EXPECT_NE(cap.DebugText().find("Sounds\\engine.wav\n"), std::string::npos);
    // strdup made a heap copy for the pointer word, so it is freed here.
    free(text);
}

TEST(ExportNatives, DebugStringIsNotAFormatAndSoundsNeedAManager)
{
    cLogCapture cap;
    // The % sequences come out verbatim, so the text is printed as it is and not used as a format.
    AddDebugString("100% sure %s %n");
    EXPECT_NE(cap.DebugText().find("100% sure %s %n\n"), std::string::npos);
    // The script channel never reaches the log file.
    EXPECT_EQ(cap.FileText().find("100%"), std::string::npos);

    // A null name gives -1 before anything is logged, unlike the named call below.
    EXPECT_EQ(PrecacheSound(nullptr, 0, 0, 1.0f, 2.0f), -1);
    EXPECT_EQ(cap.FileText().find("Precaching"), std::string::npos);
    EXPECT_EQ(PrecacheSound("Sounds\\boom.wav", 0, PRECACHE_3D, 1.0f, 2.0f), -1);
    EXPECT_NE(cap.FileText().find("Precaching sound: NULL manager ('Sounds\\boom.wav') !\n"), std::string::npos);
}
