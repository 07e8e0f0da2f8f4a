// Shaders applied to the recording device: the state sequence, the material cache, stage
// animation and lazy texture loading.
#include "RenderFixture.h"

#include "Core/Timer.h"
#include "Render/Texture.h"

namespace {

// Fixture applying shaders built by the natives to the recording device and returning the calls
// made.
class ShaderApply : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        // Stage animation reads g_shaderTime, so every test starts from time 0.
        g_shaderTime = 0.0f;
    }
    void TearDown() override
    {
        // The natives leave g_curShader and g_curStage set; they are cleared before the fixture
        // tears down.
        g_curShader = nullptr;
        g_curStage = nullptr;
        RenderFixture::TearDown();
    }
    // A shader built by the natives, as the scripts build them.
    cShader* Build(const char* name, int stages)
    {
        // BeginShader opens a shader and makes it g_curShader; each AddStage and EndStage pair
        // adds an empty stage and closes it, so natives called after Build act on the shader
        // itself.
        cShaderManager::BeginShader(name);
        for (int i = 0; i < stages; ++i) {
            cShaderManager::AddStage();
            cShaderManager::EndStage();
        }
        return g_curShader;
    }
    std::string Apply(cShader* shader)
    {
        // Mark records where the device's call record stands, so Since returns only the calls this
        // SetShader made, as one space-separated string.
        size_t mark = Mark();
        EXPECT_EQ(shader->SetShader(), 1);
        return gfx->Since(mark);
    }
};

TEST_F(ShaderApply, WritesEveryStateInOrderAndTheMaterialOnce)
{
    cShader* s = Build("a", 1);
    cShaderManager::EnableAlphaTest();
    cShaderManager::SetAlphaRef(200);
    cShaderManager::EnableAlphaBlend();
    cShaderManager::SrcBlend(5);
    cShaderManager::DstBlend(6);
    cShaderManager::SetSpecular(1.0f, 0.0f, 0.0f, 0.0f); // alpha only: no specular lighting
    EXPECT_EQ(s->specularPacked, 0xFF000000u);
    // The expected string pins the exact order of the calls, so moving any state write breaks this
    // test even when the values stay the same.
    EXPECT_EQ(Apply(s), "SetRenderState(22,2) SetRenderState(23,2) SetRenderState(14,1) "
                        "SetRenderState(15,1) SetRenderState(24,200) SetRenderState(25,5) "
                        "SetRenderState(27,1) SetRenderState(171,1) SetRenderState(19,5) SetRenderState(20,6) "
                        "SetRenderState(137,1) SetRenderState(141,1) SetRenderState(145,1) SetRenderState(28,0) "
                        "SetRenderState(29,0) SetMaterial(1,1,1,1,1,1,1,1,0,0,0,1,0,0,0,0,0) "
                        "SetTextureStageState(0,1,4) SetTextureStageState(0,2,2) SetTextureStageState(0,3,1) "
                        "SetTextureStageState(0,4,2) SetTextureStageState(0,5,0) SetTextureStageState(0,6,1) "
                        "SetTextureStageState(0,11,0) SetTextureStageState(0,15,0) SetTextureStageState(0,17,1) "
                        "SetTextureStageState(0,16,1) SetTextureStageState(0,18,0) SetTextureStageState(0,20,0) "
                        "SetTextureStageState(0,13,1) SetTextureStageState(0,14,1) SetTextureStageState(1,1,1)");

    // Shader "b" gets the same material values as "a", so the material cached from the previous
    // SetShader matches and SetMaterial is skipped.
    cShader* same = Build("b", 0);
    cShaderManager::SetSpecular(1.0f, 0.0f, 0.0f, 0.0f);
    std::string second = Apply(same);
    EXPECT_EQ(second.find("SetMaterial"), std::string::npos) << "an identical material is not set again";
    EXPECT_NE(second.find("SetRenderState(15,0) SetRenderState(27,0) SetRenderState(137,1)"), std::string::npos);
    // With no stages, stage 0 itself is switched off.
    EXPECT_NE(second.find("SetTextureStageState(0,1,1)"), std::string::npos) << "no stages: stage 0 disabled";

    // A changed specular colour makes the material differ from the cached one, so SetMaterial is
    // written again, after the two render states quoted.
    cShaderManager::SetSpecular(0.0f, 1.0f, 0.0f, 0.0f);
    std::string third = Apply(same);
    EXPECT_NE(third.find("SetRenderState(29,1) SetRenderState(146,0) SetMaterial"), std::string::npos) << third;
}

TEST_F(ShaderApply, StageAfterTheLastIsDisabledAndFogFollowsTheRenderer)
{
    cShader* three = Build("three", 3);
    EXPECT_EQ(three->stageCount, 3);
    std::string calls = Apply(three);
    // With three stages, stage 3 (the one after the last) is disabled and stage 4 is never
    // touched.
    EXPECT_NE(calls.find("SetTextureStageState(3,1,1)"), std::string::npos);
    EXPECT_EQ(calls.find("SetTextureStageState(4,"), std::string::npos);
    // Three stages are the most this test can add: the fourth AddStage adds nothing and leaves
    // g_curStage null.
    cShaderManager::AddStage(); // a fourth is refused and closes the stage
    EXPECT_EQ(three->stageCount, 3);
    EXPECT_EQ(g_curStage, nullptr);

    // With the renderer's fog on, SetShader writes state 28 as 1; after the shader's DisableFog it
    // writes 0 although the renderer's fog is still on.
    render->EnableFog(1);
    EXPECT_NE(Apply(three).find("SetRenderState(28,1)"), std::string::npos);
    cShaderManager::DisableFog();
    EXPECT_NE(Apply(three).find("SetRenderState(28,0)"), std::string::npos);
    // Fog is turned back off so it does not stay on past this test.
    render->EnableFog(0);
}

TEST_F(ShaderApply, AnimationFrames)
{
    cShaderManager::BeginShader("anim");
    cShaderManager::AddStage();
    for (const char* t : {"f0.tga", "f1.tga", "f2.tga", "f3.tga"})
        cShaderManager::AddTexture(t);
    // Speed 10 with four textures gives 0.1 s per frame, so one loop lasts 0.4 s.
    cShaderManager::SetAnimSpeed(10);
    cStage* stage = g_curStage;
    // Looping, 0.15 s gives frame 1 and 0.45 s wraps to 0.05 s, frame 0; not looping, 0.45 s is
    // past the end, so the last frame 3 is held and FINISHED is set; a negative time gives frame
    // 0.
    struct {
        int flags;
        float time;
        int frame;
        bool finished;
    } cases[] = {
        {STAGE_LOOP, 0.0f, 0, false},  {STAGE_LOOP, 0.15f, 1, false}, {STAGE_LOOP, 0.35f, 3, false},
        {STAGE_LOOP, 0.45f, 0, false}, {0, 0.25f, 2, false},          {0, 0.45f, 3, true},
        {0, -1.0f, 0, false},
    };
    for (const auto& c : cases) {
        stage->flags = (uint16_t)(STAGE_ANIMATED | c.flags);
        g_shaderTime = c.time;
        // The frame is worked out at most once per value of g_frameCounter, so each case moves the
        // counter on.
        ++g_frameCounter;
        g_curShader->SetShader();
        EXPECT_EQ(stage->currentFrame, c.frame) << c.time << " flags " << c.flags;
        EXPECT_EQ((stage->flags & STAGE_FINISHED) != 0, c.finished) << c.time;
    }
    // At most once per frame.
    g_shaderTime = 0.15f;
    g_curShader->SetShader();
    EXPECT_EQ(stage->currentFrame, 0);

    // A negative speed never reads the list at a negative index.
    cShaderManager::SetAnimSpeed(-10);
    stage->flags = STAGE_ANIMATED;
    g_shaderTime = 0.3f;
    ++g_frameCounter;
    g_curShader->SetShader();
    EXPECT_EQ(stage->currentFrame, 0);
}

TEST_F(ShaderApply, OneTextureNeverAnimatesAndTexturesLoadOncePerUnload)
{
    cShaderManager::BeginShader("one");
    cShaderManager::AddStage();
    cShaderManager::AddTexture("missing.tga");
    cShaderManager::SetAnimSpeed(10);
    // With one texture, SetAnimSpeed sets no animation flag and leaves the frame time at 0.
    EXPECT_EQ(g_curStage->flags, STAGE_FINISHED) << "one texture: the speed changes nothing";
    EXPECT_EQ(g_curStage->frameTime, 0.0f);
    // AddTexture only registers the name; the texture starts with TEXTURE_NOT_LOADED set.
    cTexture* texture = g_shaderManager->GetTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->flags, (uint32_t)TEXTURE_NOT_LOADED) << "made, not loaded";
    // SetShader tries the load; the flag is cleared even though missing.tga cannot load, so later
    // calls do not try again.
    g_curShader->SetShader();
    EXPECT_EQ(texture->flags & TEXTURE_NOT_LOADED, 0u) << "a failed load is not tried again";
    // UnloadTextures sets the flag back, so the next SetShader loads the texture again.
    g_shaderManager->UnloadTextures();
    EXPECT_EQ(texture->flags, (uint32_t)TEXTURE_NOT_LOADED);
}

TEST_F(ShaderApply, AlphaReferenceReachesTheDeviceAsAByte)
{
    cShader* s = Build("ref", 0);
    cShaderManager::EnableAlphaTest();
    // 0x1FF is 511; only its low byte, 0xFF = 255, reaches the device.
    for (int ref : {128, 255, 0x1FF}) {
        cShaderManager::SetAlphaRef(ref);
        EXPECT_NE(Apply(s).find("SetRenderState(24," + std::to_string(ref & 0xFF) + ")"), std::string::npos) << ref;
    }
}

} // namespace
