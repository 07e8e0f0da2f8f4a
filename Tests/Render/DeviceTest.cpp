// Adapters and modes, device creation and reset, new settings, the frame, light, fog and clip planes.
#include <cstring>

#include "RenderFixture.h"
#include "Render/Camera.h"
#include "Render/PProcess.h"
#include "Render/RenderSettings.h"
#include "Support/LogCapture.h"

namespace {

class Device : public RenderFixture {
protected:
    // Reads one mode row as text through FillModeText with a 32-byte buffer; a refused row reads
    // as "none".
    std::string Row(int i)
    {
        char text[32];
        int length = sizeof text;
        if (!render->FillModeText(i, text, &length))
            return "none";
        return text;
    }
    std::string Rows()
    {
        std::string s;
        // Joins every available row with single spaces, giving one string to compare with the
        // expected order.
        for (int i = 0; i < render->GetAvailableModes(); ++i)
            s += (i ? " " : "") + Row(i);
        return s;
    }
};

TEST_F(Device, ModesAreFilteredDeduplicatedAndOrdered)
{
    // Of these nine modes five rows should remain: the 639-wide and 399-high modes are dropped as
    // too small, R8G8B8 is not used, and the two 800x600 refresh rates merge into one row.
    gfx->modes = {
        {800, 600, 60, GFXFMT_X8R8G8B8}, {800, 600, 75, GFXFMT_X8R8G8B8}, // two refresh rates: one row
        {640, 480, 60, GFXFMT_R5G6B5},   {640, 480, 60, GFXFMT_X1R5G5B5},
        {639, 480, 60, GFXFMT_X8R8G8B8}, {640, 399, 60, GFXFMT_X8R8G8B8}, // too small
        {1024, 768, 60, GFXFMT_R8G8B8},                                   // a format not used
        {640, 480, 60, GFXFMT_X8R8G8B8}, {1024, 768, 60, GFXFMT_X8R8G8B8},
    };
    gfx->depthFor[GFXFMT_X8R8G8B8] = {GFXFMT_D24S8, GFXFMT_D16};
    gfx->depthFor[GFXFMT_R5G6B5] = {GFXFMT_D16};
    gfx->depthFor[GFXFMT_X1R5G5B5] = {GFXFMT_D16};
    gfx->AddRef();
    ASSERT_EQ(render->Init(0, 0), 1);
    EXPECT_EQ(Rows(), "640x480x16 640x480x16 640x480x32 800x600x32 1024x768x32");
    D3DDeviceInfo* info = render->adapters->Get(0)->devices.Get(0);
    EXPECT_EQ(info->modes[0].format, (uint32_t)GFXFMT_X1R5G5B5) << "16-bit formats sort first, X1R5G5B5 before R5G6B5";
    EXPECT_EQ(info->modes[2].depthFormat, (uint32_t)GFXFMT_D24S8) << "the first working depth format";
    EXPECT_EQ(info->modes[2].behaviour, (uint32_t)GFXCREATE_HARDWARE_VERTEXPROCESSING);
    // The single expected device per adapter is the hardware one, since the recording system never
    // confirms a format for the reference device.
    EXPECT_EQ(render->adapters->Get(0)->devices.Count(), 1) << "the reference device never confirms a format";
}

TEST_F(Device, SelectCases)
{
    gfx->modes = {{640, 480, 60, GFXFMT_R5G6B5}, {640, 480, 60, GFXFMT_X1R5G5B5}, {640, 480, 60, GFXFMT_X8R8G8B8}};
    gfx->depthFor[GFXFMT_X8R8G8B8] = {GFXFMT_D24S8, GFXFMT_D16};
    gfx->depthFor[GFXFMT_R5G6B5] = {GFXFMT_D16};
    gfx->depthFor[GFXFMT_X1R5G5B5] = {GFXFMT_D16};
    gfx->caps.maxSimultaneousTextures = 4;
    gfx->AddRef();
    ASSERT_EQ(render->Init(0, 0), 1);
    const struct {
        int windowed, bpp, zbpp, found, row;
    } cases[] = {
        {1, 16, 32, 1, 0}, // windowed ignores the depth; X1R5G5B5 sorts first
        {0, 16, 16, 1, 0},
        {0, 32, 16, 0, -1}, // D24S8 comes first for 32-bit colour although D16 would work
        {0, 32, 24, 1, 2},
        {1, 24, 16, 0, -1},
    };
    for (const auto& c : cases) {
        // Select reads the configuration from these globals; renderMode starts at -7 so that a
        // failed selection can be seen to leave it untouched.
        Windowed = c.windowed;
        XRes = 640;
        YRes = 480;
        BPP = c.bpp;
        ZBPP = c.zbpp;
        renderMode = -7;
        // For a 32-bit mode the first working depth format is D24S8, so asking for 16-bit depth
        // finds nothing, and no 24-bit colour mode exists at all.
        EXPECT_EQ(render->Select(), c.found) << c.windowed << " " << c.bpp << " " << c.zbpp;
        if (c.found) {
            EXPECT_EQ(renderMode, c.row);
            EXPECT_EQ(render->modeIndex, c.row);
            EXPECT_EQ(render->maxTextureStages, 4);
        } else {
            EXPECT_EQ(renderMode, -7) << "nothing changes";
        }
    }
}

// With no modes given, the recording system offers only its defaults, so a 1280x1024x32 request
// cannot be met and SelectVideoMode logs an autoconfigure and falls back to 640x480 with 16-bit
// colour and depth.
TEST_F(Device, DefaultConfigurationFallsBackToAWorkingMode)
{
    gfx->AddRef();
    ASSERT_EQ(render->Init(0, 0), 1);
    Windowed = 0;
    XRes = 1280;
    YRes = 1024;
    BPP = 32;
    ZBPP = 32;
    cLogCapture log;
    EXPECT_EQ(SelectVideoMode(render), 1);
    EXPECT_EQ(XRes, 640);
    EXPECT_EQ(BPP, 16);
    EXPECT_EQ(ZBPP, 16);
    EXPECT_NE(log.FileText().find("Trying to autoconfigure"), std::string::npos);
    EXPECT_EQ(render->Restart(), 1);
}

TEST_F(Device, FailuresAtStartUp)
{
    // Message boxes are off so that the failing Init only logs its error instead of waiting on a
    // dialog.
    GfxSetMessageBoxesOff(1);
    cLogCapture log;
    gfx->modes.clear();
    gfx->AddRef();
    EXPECT_EQ(render->Init(0, 0), 0);
    // An empty mode list fails Init with one error code and a log line, while a system factory
    // that returns null fails with another.
    EXPECT_EQ(render->lastError, (int32_t)0x82000003);
    EXPECT_NE(log.FileText().find("Could not find any compatible Direct3D\ndevices."), std::string::npos);

    cRenderDX none([]() -> cGfxSystem* { return nullptr; });
    EXPECT_EQ(none.Init(0, 0), 0);
    EXPECT_EQ(none.lastError, (int32_t)0x82000001);
    // Without a device, creating a camera gives -1 and no post process is made.
    EXPECT_EQ(none.CreateCamera(), -1) << "no device yet";
    EXPECT_EQ(none.CreatePProcess(2), nullptr);
}

TEST_F(Device, RestartCreatesDeviceBatchesAndTheDefaultCamera)
{
    Start();
    EXPECT_EQ(gfx->Count("CreateDevice(0,1,0,0x44,640,480)"), 1) << "hardware processing, multithreaded";
    // Restart creates four vertex and index buffer pairs of one size and one vertex buffer of
    // another, before the default camera 0 is made current.
    EXPECT_EQ(gfx->Count("CreateVertexBuffer(26520,8,0x142,1)"), 4);
    EXPECT_EQ(gfx->Count("CreateIndexBuffer(2210,8,101,1)"), 4);
    EXPECT_EQ(gfx->Count("CreateVertexBuffer(30940,8,0x144,1)"), 1);
    EXPECT_EQ(render->ready, 1);
    EXPECT_EQ(render->defaultCamera, 0);
    ASSERT_NE(render->GetCurCamera(), nullptr);
    EXPECT_EQ(render->GetCurCamera()->direction.z, 1.0f);
    EXPECT_EQ(render->width, 640);
    // The swap effect follows VSync, and the screen copy texture is made only when
    // r_useRenderTarget is set.
    EXPECT_EQ(render->presentParams.swapEffect, (uint32_t)(VSync ? GFXSWAPEFFECT_COPY_VSYNC : GFXSWAPEFFECT_COPY));
    EXPECT_EQ(gfx->Count("CreateTexture(640,480,1,1,23,0)"), r_useRenderTarget ? 1 : 0) << "the screen copy";
}

TEST_F(Device, FailedDeviceOrBatchLeavesNotReady)
{
    gfx->AddRef();
    ASSERT_EQ(render->Init(0, 0), 1);
    ASSERT_EQ(render->Select(), 1);
    // Each Fail here hits a single call: a failed CreateDevice or CreateVertexBuffer leaves no
    // device and ready at 0, and the third Restart, with nothing failing, succeeds.
    gfx->Fail("CreateDevice");
    EXPECT_EQ(render->Restart(), 0);
    EXPECT_EQ(render->GetDevice(), nullptr);
    gfx->Fail("CreateVertexBuffer");
    EXPECT_EQ(render->Restart(), 0);
    EXPECT_EQ(render->GetDevice(), nullptr);
    EXPECT_EQ(render->ready, 0);
    EXPECT_EQ(render->Restart(), 1);
}

TEST_F(Device, NewSettingsOnAFailedResetKeepsRecordsAndDeviceInStep)
{
    Start();
    cRecordingGfx* g = gfx;
    tGfxPresentParams before = render->presentParams;
    int row800 = -1;
    for (int i = 0; i < render->GetAvailableModes(); ++i)
        if (Row(i) == "800x600x16")
            row800 = i;
    ASSERT_GE(row800, 0);
    // Flipping the requested VSync makes a change of settings visible in VSync once a reset
    // succeeds.
    sVSync = !VSync;
    int vsync = VSync;
    g->Fail("Reset");
    size_t mark = Mark();
    render->NewSettings(row800, 1);
    // The failed reset to 800x600 is followed by a reset back to 640x480, and VSync, the present
    // parameters byte for byte and XRes all return to their old values, with a camera made again.
    EXPECT_EQ(g->Since(mark, "Reset"), "Reset(800,600) Reset(640,480)") << "the old settings go back on the device";
    EXPECT_EQ(VSync, vsync);
    EXPECT_EQ(0, std::memcmp(&before, &render->presentParams, sizeof before));
    EXPECT_EQ(XRes, 640);
    EXPECT_NE(render->GetCurCamera(), nullptr);

    mark = Mark();
    render->NewSettings(row800, 1);
    // With no failure the new mode applies in one reset, VSync takes the requested value and
    // setupChg is cleared; asking again for the mode in use makes no device call.
    EXPECT_EQ(g->Since(mark, "Reset"), "Reset(800,600)");
    EXPECT_EQ(XRes, 800);
    EXPECT_EQ(render->modeIndex, row800);
    EXPECT_EQ(VSync, sVSync);
    EXPECT_EQ(setupChg, 0);
    mark = Mark();
    render->NewSettings(row800, 1);
    EXPECT_EQ(g->Since(mark), "") << "the settings in use: nothing";
}

TEST_F(Device, NewSettingsPutsLightAndFogBack)
{
    Start();
    render->SetAmbientLight(0xFF7D665C);
    render->SetGlobalLight(0xFFB9B4A2, 0xFFFFFFFF, 0xFF7D665C, {0, -1, 0});
    render->EnableFog(1);
    render->SetFogColor(0xFF102030);
    render->SetFogRange(10.0f, 20.0f);
    size_t mark = Mark();
    render->NewSettings(render->GetAvailableModes() - 1, 1);
    // The recorded values are the test's own inputs: ambient 0xFF7D665C is 4286408284, fog colour
    // 0xFF102030 is 4279246896, and the fog range 10 and 20 appear as the float bit patterns
    // 1092616192 and 1101004800.
    EXPECT_EQ(gfx->Since(mark, "SetRenderState|LightEnable"),
              "SetRenderState(139,4286408284) LightEnable(0,1) SetRenderState(28,1) SetRenderState(140,3) "
              "SetRenderState(34,4279246896) SetRenderState(36,1092616192) SetRenderState(37,1101004800)");
}

TEST_F(Device, FillModeTextIsAlwaysTerminated)
{
    Start();
    int last = render->GetAvailableModes() - 1;
    char text[8];
    std::memset(text, 'x', sizeof text);
    int length = 4;
    // With room for 4 characters, the last row "1024x768x32" is cut to "102" plus its terminator
    // and the length stays 4; a null buffer or an index outside 0 to count-1 is refused.
    EXPECT_EQ(render->FillModeText(last, text, &length), 1);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(text, "102");
    length = sizeof text;
    EXPECT_EQ(render->FillModeText(last, nullptr, &length), 0);
    EXPECT_EQ(render->FillModeText(last + 1, text, &length), 0);
    EXPECT_EQ(render->FillModeText(-1, text, &length), 0);
}

TEST_F(Device, FrameClearsBeginsAppliesTheViewAndPresents)
{
    Start();
    size_t mark = Mark();
    EXPECT_EQ(render->StartFrame(), 1);
    EXPECT_EQ(render->EndFrame(), 1);
    // The filter keeps the frame's own calls: the check, a clear, BeginScene, the view transform,
    // EndScene and Present, in that order; the first 60 characters cover exactly the first three
    // calls.
    std::string calls = gfx->Since(mark, "TestCooperativeLevel|Clear|BeginScene|SetTransform(2|EndScene|Present");
    EXPECT_EQ(calls.substr(0, 60), "TestCooperativeLevel() Clear(2,0x00000000,1,0) BeginScene() ");
    EXPECT_NE(calls.find("SetTransform(2,"), std::string::npos);
    EXPECT_EQ(calls.substr(calls.size() - 20), "EndScene() Present()");
}

TEST_F(Device, CameraDebugSwitchDrawsTheViewPyramid)
{
    Start();
    render->lineShader = g_shaderManager->AddShader(new cNamedShader(gfx, "L"), "L");
    // With rdrawcam set, EndFrame draws the camera's view pyramid as 12 lines with the line
    // shader.
    rdrawcam = 1;
    render->StartFrame();
    size_t mark = Mark();
    render->EndFrame();
    EXPECT_EQ(gfx->Since(mark, "Shader|DrawPrimitive"), "Shader L DrawPrimitive(2,0,12)");
    const float* v = reinterpret_cast<const float*>(gfx->draws.back().vertices.data());
    const cCamera* c = render->GetCurCamera();
    EXPECT_FLOAT_EQ(v[0], c->nearTopLeft.x) << "the near ring starts at the top-left corner";
    EXPECT_FLOAT_EQ(v[10], c->zFar) << "the far ring lies at the far distance";
}

TEST_F(Device, LostDeviceSkipsFramesUntilItCanBeReset)
{
    Start();
    // While the device is lost, StartFrame still returns 1 but begins no scene; once it can be
    // reset, that frame only resets and rebuilds the cameras, and the next one begins a scene.
    gfx->Fail("TestCooperativeLevel", GFXERR_DEVICELOST, 2);
    size_t mark = Mark();
    EXPECT_EQ(render->StartFrame(), 1);
    EXPECT_EQ(render->StartFrame(), 1);
    EXPECT_EQ(gfx->Count("BeginScene"), 0);
    gfx->Fail("TestCooperativeLevel", GFXERR_DEVICENOTRESET, 1);
    EXPECT_EQ(render->StartFrame(), 1);
    EXPECT_EQ(gfx->Since(mark, "Reset|BeginScene"), "Reset(640,480)");
    EXPECT_NE(render->GetCurCamera(), nullptr) << "the volatile resources came back";
    EXPECT_EQ(render->StartFrame(), 1);
    EXPECT_EQ(gfx->Count("BeginScene"), 1);
    gfx->Fail("TestCooperativeLevel", GFXERR_FAIL, 1);
    // Any other failure of the cooperative check makes StartFrame return 0 and keeps the error in
    // lastError.
    EXPECT_EQ(render->StartFrame(), 0);
    EXPECT_EQ(render->lastError, GFXERR_FAIL);
}

TEST_F(Device, ClipPlaneMasks)
{
    Start();
    const float plane[4] = {0, 1, 0, -2};
    size_t mark = Mark();
    render->SetClipPlane(0, plane);
    render->SetClipPlane(2, plane);
    render->ClrClipPlane(0);
    render->ClrClipPlane(2);
    // The mask holds one bit per plane: plane 0 gives 1, adding plane 2 gives 5, clearing 0 leaves
    // 4 and clearing 2 leaves 0.
    EXPECT_EQ(gfx->Since(mark, "SetRenderState(152"),
              "SetRenderState(152,1) SetRenderState(152,5) SetRenderState(152,4) SetRenderState(152,0)");
    EXPECT_EQ(gfx->Count("SetClipPlane(0,0,1,0,-2)"), 1);
    // Indices 6 and -1 are ignored, so the mask stays 0.
    render->SetClipPlane(6, plane);
    render->SetClipPlane(-1, plane);
    EXPECT_EQ(render->clipPlaneMask, 0u);
}

TEST_F(Device, GlobalLightIsDirectionalWithTheGivenColours)
{
    Start();
    size_t mark = Mark();
    render->SetGlobalLight(0xFF336699, 0xFFFFFFFF, 0xFF000000, {1, 2, 3});
    // The diffuse colour 0xFF336699 becomes 0.2, 0.4, 0.6 and 1, each byte divided by 255 (0x33 is
    // 51, 51 / 255 = 0.2); a failed SetLight only logs.
    EXPECT_EQ(gfx->Since(mark), "SetLight(0,3,0.2,0.4,0.6,1,1,0,1,2,3,2000,1,1,0) LightEnable(0,1)");
    cLogCapture log;
    gfx->Fail("SetLight");
    render->SetGlobalLight(0xFF336699, 0xFFFFFFFF, 0xFF000000, {1, 2, 3});
    EXPECT_NE(log.FileText().find("Error setting light\n"), std::string::npos);
}

TEST_F(Device, CamerasAndPostProcesses)
{
    EXPECT_EQ(render->CreateCamera(), -1) << "before Restart";
    Start();
    cCamera* second = nullptr;
    EXPECT_EQ(render->CreateCamera(&second), 1);
    ASSERT_NE(second, nullptr);
    render->SelectCamera(1);
    EXPECT_EQ(render->GetCurCamera(), second);
    // Selecting index 5, which has no camera, keeps the current one; deleting the current camera
    // clears it, and deleting index 3 does nothing.
    render->SelectCamera(5);
    EXPECT_EQ(render->GetCurCamera(), second);
    render->DeleteCamera(1); // freed; it was current
    EXPECT_EQ(render->GetCurCamera(), nullptr);
    EXPECT_EQ(render->GetCamera(1), nullptr);
    render->DeleteCamera(3);
    render->SelectCamera(0);
    EXPECT_NE(render->GetCurCamera(), nullptr);
    // ResetVB drops the current camera, so no pointer to a freed camera stays current.
    render->ResetVB();
    EXPECT_EQ(render->GetCurCamera(), nullptr) << "no pointer to a deleted camera";

    // No post process list exists until AddPProcess; adding null and removing one never added both
    // leave a single entry.
    EXPECT_EQ(render->CreatePProcess(2), nullptr);
    EXPECT_EQ(render->postProcesses, nullptr);
    cPProcess a, b;
    render->AddPProcess(&a);
    render->AddPProcess(nullptr);
    render->RemPProcess(&b);
    EXPECT_EQ(render->postProcesses->Count(), 1);
    render->RemPProcess(&a);
    EXPECT_EQ(render->postProcesses->Count(), 0);
}

TEST_F(Device, Natives)
{
    cLogCapture log;
    r_glowEnabled = 2;
    // ToggleBloom takes r_glowEnabled from 2 to 1, then to 0, logging each state.
    ToggleBloom();
    EXPECT_EQ(r_glowEnabled, 1);
    ToggleBloom();
    EXPECT_EQ(r_glowEnabled, 0);
    EXPECT_NE(log.FileText().find("Bloom ON !\n"), std::string::npos);
    EXPECT_NE(log.FileText().find("Bloom OFF !\n"), std::string::npos);
    Start();
    Windowed = render->windowed;
    renderMode = render->modeIndex;
    VSync = sVSync;
    // ShouldApply sets setupChg only when the configured mode differs from the one in use.
    cRender::ShouldApply();
    EXPECT_EQ(setupChg, 0);
    renderMode = render->modeIndex + 1;
    cRender::ShouldApply();
    EXPECT_EQ(setupChg, 1);
}

} // namespace
