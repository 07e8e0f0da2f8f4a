// The glow post-process: the parts of the frame brighter than a threshold, amplified, blurred at
// reduced size in two directions and added back onto the back buffer.
#pragma once
#include <cstdint>

#include "Platform/Gfx/Gfx.h"
#include "Render/PProcess.h"

class cRenderDX;

enum { GLOW_MAX_SIZE = 4, GLOW_MAX_TAPS = 2 * GLOW_MAX_SIZE + 1 };

// One draw of a blur direction: taps firstTap .. firstTap + taps - 1 on stages 0 .. taps - 1.
struct tBlurPass {
    int firstTap;
    int taps;
    // The vertices' colour: the weight of the first tap in red, green and blue, the weight the
    // next tap gets in alpha.
    uint32_t diffuse;
    // Alpha operation of stages 1 .. taps - 1 (stage 0 selects the diffuse alpha).
    uint32_t alphaOp[GFX_MAX_STAGES];
};

// The passes of one blur direction on a device that samples `stages` textures at once. The size
// is the blur's half-width, clamped to 0..4. Returns the number of passes.
int PlanBlurPasses(int stages, int size, tBlurPass passes[GLOW_MAX_TAPS]);

// Tap k's offset in destination pixels: 0, -1, +1, -2, +2, ...
int BlurTapOffset(int tap);

struct tGlowCoords {
    float uMin, vMin, uMax, vMax;
};

// Coordinates of a quad that reads a x b texels of an e x f texture into c x d pixels: the first
// pixel samples texel coordinate 1 and the last a - 1 (b - 1), so a halving pass with bilinear
// filtering averages 2 x 2 texels. c and d must be at least 2.
tGlowCoords GlowTexCoords(int a, int b, int c, int d, int e, int f);

// A tunable as a colour of four equal channels, v x 255 truncated; v is held to 0..1.
uint32_t GlowColour(float v);

class cGlowDX : public cPProcess {
public:
    // Makes its targets at once.
    explicit cGlowDX(cRenderDX* render);
    ~cGlowDX() override;
    cGlowDX(const cGlowDX&) = delete;
    cGlowDX& operator=(const cGlowDX&) = delete;

    void Process() override;
    void DestroyPlatformData() override;
    void Restore() override;

    // Half size, and half width by quarter height.
    cGfxTexture* targetA = nullptr;
    cGfxSurface* surfaceA = nullptr;
    cGfxTexture* targetB = nullptr;
    cGfxSurface* surfaceB = nullptr;
    // The renderer's screen copy "RT": the texture is borrowed, the surface reference is ours.
    cGfxTexture* screenCopy = nullptr;
    cGfxSurface* screenSurface = nullptr;
    // The screen size the targets were made for.
    int width = 0, height = 0;

private:
    void BlurBackBuffer(cGfxDevice* device, uint32_t threshold, int size);
    void BlurSubtract(cGfxDevice* device, uint32_t threshold);
    void BlurAxis(cGfxDevice* device, cGfxTexture* source, int a, int b, int e, int f, cGfxSurface* destination, int c,
                  int d, int axisX, int axisY, int size);

    cRenderDX* render;
};
