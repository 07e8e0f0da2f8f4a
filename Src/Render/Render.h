// The renderer interface: everything outside the renderer draws through g_render.
#pragma once
#include <cstdint>

// A screen point in pixels, or a texture coordinate.
struct tPoint2 {
    float x, y;
};

class cRender {
public:
    virtual ~cRender();

    // Paint handling while no frame runs; the window procedure calls it on every paint message.
    virtual void UnReadyPaint() {}

    // Draws the batched 2D triangles; call it before changing shader2D.
    virtual void Flush2D() {}
    // Adds one screen-space triangle to the 2D batch with the current 2D shader.
    virtual void DrawTriangle2D(const tPoint2& p0, const tPoint2& t0, const tPoint2& p1, const tPoint2& t1,
                                const tPoint2& p2, const tPoint2& t2, uint32_t colour, float rhw) {}

    // The shader of the 2D batch; callers read and set it directly.
    int shader2D;

    // 0 until the device has been (re)started; the message pump runs frames only while it is 1.
    int ready;

    // Script natives (RenderScript.cpp).
    static void ShouldApply();
    static void s_EnableFog(int);
    static void s_FogParams(float, float, int);

protected:
    cRender();
};

extern cRender* g_render;

// A new renderer on the device, or null when it cannot be made.
cRender* CreateRenderDX();

// Deletes the renderer and clears g_render.
void DoneRender();
