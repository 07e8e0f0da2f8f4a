// Shader script projects compiled and run by the shader manager's own machine, beside the
// game's machine.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

#include "RenderFixture.h"

#include "Core/Log.h"
#include "Engine/Scripter.h"
#include "Engine/Services.h"
#include "Render/Texture.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/VMachine.h"
#include "Support/DataTree.h"
#include "Support/LogCapture.h"

namespace {

// The declarations as the engine writes them, without the game's classes.
const std::string& Declarations()
{
    // Built on the first call and kept in a static, so every later call returns the same bytes
    // without writing the file again.
    static std::string bytes;
    if (bytes.empty()) {
        cDataTree dir("shaderdecl");
        cWorkDir here(dir.Path());
        // The Scripts directory must exist before WriteDeclarationFile writes into it; if it
        // already exists mkdir fails and the failure is ignored.
        mkdir("Scripts", 0777);
        RegisterNativeClasses(nullptr);
        WriteDeclarationFile(nullptr, "Scripts\\linker.slk");
        // The file is written through a backslash path and read back through a forward-slash one.
        bytes = ReadWholeFile("Scripts/linker.slk");
    }
    return bytes;
}

// A machine on which the function of one name fails.
class cFailingMachine : public cVMachine {
public:
    // The ".shp" extension matches the shader project files that Project writes.
    cFailingMachine() : cVMachine(128, 128, ".shd", ".shp") {}
    // Only a function named "Broken" returns 0 without running; every other index, and an index
    // with no function info, is forwarded with its variadic arguments to ExecuteList, so it
    // behaves like the base machine.
    int Execute(int index, ...) override
    {
        cFncClass* f = GetFncInfo(index);
        if (f && f->name && std::string(f->name) == "Broken")
            return 0;
        va_list list;
        va_start(list, index);
        int result = ExecuteList(index, list);
        va_end(list);
        return result;
    }
};

class ShaderScripts : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        // Every test's data tree gets the same declaration file that Declarations produced.
        ASSERT_FALSE(Declarations().empty());
        data.File("Scripts/linker.slk", Declarations());
    }
    // Order matters: the natives are registered, then the file system is rooted at the data tree,
    // then the scripter loads the linker file from it.
    void Boot()
    {
        RegisterNativeClasses(nullptr);
        InitFileSystem(data.Path().c_str());
        ASSERT_EQ(InitScripter(nullptr, "Scripts\\linker.slk"), 1);
        // Set only after the scripter started; a failed assertion above leaves it false, so
        // TearDown does not shut down what never started.
        booted = true;
    }
    void TearDown() override
    {
        // The natives' current shader and stage are cleared so the next test starts with neither
        // one open.
        g_curShader = nullptr;
        g_curStage = nullptr;
        RenderFixture::TearDown();
        if (booted) {
            DoneScripter();
            DoneFileSystem();
        }
    }
    void Project(const std::string& source)
    {
        // The project lists one script, Shaders\test.scr, and Project writes the given source as
        // that script.
        data.File("Shaders/shaders.shp", "Shaders\\test.scr\n");
        data.File("Shaders/test.scr", source);
    }
    cDataTree data{"shaderscripts"};
    cLogCapture log;
    bool booted = false;
};

TEST_F(ShaderScripts, AProjectBuildsItsShaders)
{
    Project(R"(
void Helper(int n) { BeginShader("never"); }
void First()
{
    BeginShader("Glass");
    SetDiffuse(300, -5, 128, 255);
    EnableAlphaTest();
    SetAlphaRef(200);
    AddStage();
    AddTexture("tex a.tga");
    SetProps(TSS_COLOROP, OP_ADD);
    SetProps(TSS_ADDRESSU, TAR_CLAMP);
    SetProps(7, 3);
    SetProps(TSS_COLOROP, 99);
    SrcBlend(-4);
    SetCulling(CULL_FRONT);
    EndStage();
    EndShader();
    BeginShader("Glass");
    AddStage();
    AddTexture("tex a.tga");
    AddTexture("tex b.tga");
    SetAnimSpeed(4);
    AddFlag(STAGE_FLAG_LOOP);
    EndStage();
}
void Second()
{
    BeginShader("Last");
    SetEmisive(2.0, 0.5, -1.0, 0.25);
    SetFlags(0);
}
)");
    data.File("Scripts/game.prs", "Scripts\\game.scr\n");
    data.File("Scripts/game.scr", "int Answer() { return 42; }\n");
    Boot();
    // The game's own project is loaded before the shaders so the test can check afterwards that
    // the shader machine left it unchanged.
    ASSERT_EQ(g_scriptVM->SmartLoadPrj("Scripts\\game.prs", CHUNKS_DEFAULT), 1);
    ASSERT_EQ(g_shaderManager->LoadShaders("shaders\\shaders.shp"), 1) << log.DebugText();

    // Three shaders result: Glass, a second Glass and Last; Helper takes a parameter and is not
    // run.
    EXPECT_EQ(g_shaderManager->GetShaderCount(), 3);
    // With two shaders of one name, the lookup returns the first, index 0.
    EXPECT_EQ(g_shaderManager->GetShaderID("Glass"), 0) << "the first of two alike";
    EXPECT_EQ(g_shaderManager->GetShaderID("Last"), 2);
    EXPECT_EQ(g_shaderManager->GetShaderID("never"), -1) << "a function with parameters is not run";
    EXPECT_EQ(g_shaderManager->GetShaderID(nullptr), -1);
    EXPECT_EQ(g_shaderManager->GetShader(-1), nullptr);
    EXPECT_EQ(g_shaderManager->GetShader(3), nullptr);

    cShader* glass = g_shaderManager->GetShader(0);
    // SetDiffuse(300, -5, 128, 255) holds each component to 0..255 and packs them as FF, 00, 80
    // and FF in argument order.
    EXPECT_EQ(glass->diffuse, 0xFF0080FFu);
    // Only the low byte of alphaRef is compared.
    EXPECT_EQ((uint8_t)glass->alphaRef, 200);
    EXPECT_EQ(glass->culling, 3u);
    // SrcBlend(-4) is refused and logged (checked below), so srcBlend stays 2.
    EXPECT_EQ(glass->srcBlend, 2u) << "an unknown blend factor is refused";
    cStage* stage = glass->stages[0];
    EXPECT_EQ(stage->colorOp, 7u);
    // The script never sets alphaOp, yet the stage holds 2.
    EXPECT_EQ(stage->alphaOp, 2u);
    EXPECT_EQ(stage->addressU, 3u);
    // SetProps(TSS_COLOROP, 99) is refused with this message, and colorOp keeps the value 7 set
    // before it.
    EXPECT_NE(log.FileText().find("SetProps: value 99 out of range for state 1"), std::string::npos);
    EXPECT_NE(log.FileText().find("SrcBlend: value -4 out of range"), std::string::npos);

    // "tex a.tga" and "tex b.tga" are two textures; the second stage shares the first's.
    EXPECT_EQ(g_shaderManager->GetTextureCount(), 2);
    // The second Glass shader's stage holds both textures, the first of them shared with the first
    // Glass shader.
    cStage* anim = g_shaderManager->GetShader(1)->stages[0];
    ASSERT_EQ(anim->TextureCount(), 2);
    EXPECT_EQ(anim->TextureAt(0), stage->TextureAt(0));
    EXPECT_NE(anim->TextureAt(1), anim->TextureAt(0));
    // With two textures, SetAnimSpeed(4) and AddFlag(STAGE_FLAG_LOOP) leave these three flags set.
    EXPECT_EQ(anim->flags, STAGE_ANIMATED | STAGE_LOOP | STAGE_FINISHED);
    // Speed 4 gives 1/4 = 0.25 s per frame; two frames make a 0.5 s length.
    EXPECT_FLOAT_EQ(anim->frameTime, 0.25f);
    EXPECT_FLOAT_EQ(anim->length, 0.5f);
    EXPECT_STREQ(g_shaderManager->GetTexture(1)->name, "tex b.tga");

    cShader* last = g_shaderManager->GetShader(2);
    // SetEmisive(2.0, 0.5, -1.0, 0.25) holds each component to 0..1 and packs them as FF, 7F, 00
    // and 3F in argument order; emissive[2] keeps the held 0.0.
    EXPECT_EQ(last->emissivePacked, 0xFF7F003Fu);
    EXPECT_EQ(last->emissive[2], 0.0f);
    EXPECT_EQ(last->stageCount, 0);
    // The three flags above add up to 7; Last has no stage, so its SetFlags(0) reaches none.
    EXPECT_EQ(anim->flags, 7) << "no stage open: SetFlags changes nothing";

    // The game's machine is untouched by the shader machine beside it.
    EXPECT_EQ(g_scriptVM->GetFunctionIndex("First"), -1);
    // Execute returns 1 on success, and the result slot holds Answer's 42.
    EXPECT_EQ(g_scriptVM->Execute("Answer", -1), 1);
    EXPECT_EQ((int)g_scriptVM->GetResult()[0], 42);
}

TEST_F(ShaderScripts, AFailingFunctionStopsTheRunAndKeepsEarlierShaders)
{
    Project(R"(
void A() { BeginShader("A"); }
void Broken() { BeginShader("B"); }
void C() { BeginShader("C"); }
)");
    Boot();
    // The machine made during Boot is replaced before LoadShaders runs, so "Broken" fails.
    delete g_shaderManager->machine;
    g_shaderManager->machine = new cFailingMachine;
    // A runs and makes shader A, Broken fails and LoadShaders returns 0, C never runs, and A is
    // kept.
    EXPECT_EQ(g_shaderManager->LoadShaders("shaders\\shaders.shp"), 0);
    EXPECT_EQ(g_shaderManager->GetShaderCount(), 1);
    EXPECT_EQ(g_shaderManager->GetShaderID("A"), 0);
    // A null project path and a project that is not there also return 0.
    EXPECT_EQ(g_shaderManager->LoadShaders(nullptr), 0);
    EXPECT_EQ(g_shaderManager->LoadShaders("shaders\\none.shp"), 0);
}

TEST_F(ShaderScripts, TheGamesShaderProjectLoads)
{
    // The project the data folder ships.
    for (const char* f : {"shaders.shp", "base.scr", "game.scr"})
        data.File(std::string("Shaders/") + f, ReadWholeFile(std::string(ZD_SOURCE_DIR "/Data/Shaders/") + f));
    Boot();
    LoadShaders("shaders\\shaders.shp");
    // The names the engine and the game look up, and those the shipped scripts and meshes name.
    for (const char* name : {"FontNormal", "FontBold", "ConsoleShader", "LineShader", "ShaderT", "SIGLA", "LSDEMOS",
                             "LSM", "LS", "LSANIM", "Level1", "Trail", "MenuShader", "HUDShader", "SkyFront",
                             "SkyBack", "SkyLeft", "SkyRight", "SkyUp", "SkyDown", "LensShader", "Hull", "Glass",
                             "Crate", "Rock", "Glow", "EngineGlow", "Exhaust", "Explosion", "Smoke"})
        EXPECT_GE(g_shaderManager->GetShaderID(name), 0) << name << "\n" << log.DebugText();
    // Every texture they name is in the data folder the build assembles, spelt as it lies there.
    for (int i = 0; i < g_shaderManager->GetTextureCount(); ++i) {
        // Shader scripts spell texture paths with backslashes; they are turned into slashes to
        // stat the file under the build's Data directory.
        std::string name = g_shaderManager->GetTexture(i)->name;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        struct stat st;
        EXPECT_EQ(stat((ZD_BINARY_DIR "/Data/" + name).c_str(), &st), 0) << name;
    }
}

} // namespace
