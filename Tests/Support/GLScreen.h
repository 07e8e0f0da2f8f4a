// A renderer on the real GL device in a window of its own, for tests that read back what reaches
// the screen. Skips the test without a display (Xvfb with Mesa does).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/FileManager.h"

#include "Engine/Config.h"
#include "Platform/Window.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/ShaderManager.h"

// The configuration variables a test changes, put back afterwards.
struct tSavedConfig {
    int windowed = Windowed, vsync = VSync, svsync = sVSync, xres = XRes, yres = YRes, bpp = BPP, zbpp = ZBPP,
        mode = renderMode, useRT = r_useRenderTarget, glow = r_glowEnabled, chg = setupChg, cam = rdrawcam;
    ~tSavedConfig()
    {
        Windowed = windowed;
        VSync = vsync;
        sVSync = svsync;
        XRes = xres;
        YRes = yres;
        BPP = bpp;
        ZBPP = zbpp;
        renderMode = mode;
        r_useRenderTarget = useRT;
        r_glowEnabled = glow;
        setupChg = chg;
        rdrawcam = cam;
    }
};

// A shader that draws flat and unlit, as the HUD's and lines' shaders do; with blend, by the
// vertex alpha.
class cFlatShader : public cShader {
public:
    explicit cFlatShader(bool blend = false) : blend(blend) {}
    int SetShader() override;
    bool blend;
};

// Blending on, by the alpha of the diffuse colour.
void BlendByDiffuseAlpha(cGfxDevice* d);

// Lit with the global light, back faces culled, in one material.
class cLitShader : public cShader {
public:
    cLitShader(tGfxColourValue diffuse, tGfxColourValue ambient) : diffuse(diffuse), ambient(ambient) {}
    int SetShader() override;
    tGfxColourValue diffuse, ambient;
};

class cGLScreenTest : public ::testing::Test {
protected:
    // The mode is 640x480x32; a window of another size is scaled by present.
    cGLScreenTest(int windowWidth = 640, int windowHeight = 480) : width(windowWidth), height(windowHeight) {}
    void SetUp() override;
    void TearDown() override;

    // The renderer started on the window with a blending flat shader for 2D and textured 2D; the
    // shader's ID, or -1 after a failure is reported.
    int StartFlat2D();
    // The renderer started on the window over a data folder, mounted in files (and made the
    // file manager), with the shaders under their names and the global light from above; 0
    // after a failure is reported.
    int StartOnData(cFileManager& files, const char* folder,
                    const std::vector<std::pair<const char*, cShader*>>& shaders);
    // The back buffer after EndFrame, one ARGB word a pixel.
    std::vector<uint32_t> Read(cGfxSurface* back) const;
    // For looking at: the pixels as a picture.
    static void WritePng(const char* path, const std::vector<uint32_t>& pixels, int w, int h);
    // One frame cleared to black, drawn by draw with the 2D batch flushed; its pixels, or none
    // when the frame could not start or end.
    std::vector<uint32_t> DrawFrame2D(void (*draw)());

    tSavedConfig saved;
    tWndHandle window = 0;
    cRenderDX* render = nullptr;

private:
    int width, height;
};
