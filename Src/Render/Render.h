// The renderer interface: everything outside the renderer draws through g_render.
#pragma once

class cRender {
public:
    virtual ~cRender();

    // Paint handling while no frame runs; the window procedure calls it on every paint message.
    virtual void UnReadyPaint() {}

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

// Deletes the renderer and clears g_render.
void DoneRender();
