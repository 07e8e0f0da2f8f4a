// Screen fades: a coloured overlay over the whole screen whose opacity runs over time, and the
// letterbox bars of camera sequences.
#pragma once
#include <cstdint>

enum : uint32_t {
    IFX_FADING = 0x1,
    IFX_FADEIN = 0x2,
    IFX_FADEOUT = 0x4,
    IFX_OVERLAY = 0x8,
    IFX_LETTERBOX = 0x10, // switched by the camera, never by the fades
};

class cInterfaceFX {
public:
    cInterfaceFX() = default;
    virtual ~cInterfaceFX() {}
    cInterfaceFX(const cInterfaceFX&) = delete;
    cInterfaceFX& operator=(const cInterfaceFX&) = delete;

    virtual void Update(float dt);
    virtual void Draw();

    // The colour's alpha byte is not used; alphaScale scales the overlay's full opacity.
    void FadeIn(float duration, int keepColor, uint32_t color, float alphaScale);
    void FadeOut(float duration, int keepColor, uint32_t color, float alphaScale);
    void StopFading(int keepOverlay);
    // The overlay's alpha byte as it would be drawn now.
    int OverlayAlpha() const;

    static void s_FadeOut(float duration, int keepColor, int color, float alphaScale);
    static void s_FadeIn(float duration, int keepColor, int color, float alphaScale);

    uint32_t color = 0xFF000000;
    uint32_t fxFlags = 0;
    float alphaScale = 1.0f;
    float time = 1.0f;
    float duration = 1.0f;
};

extern cInterfaceFX* g_interfaceFX;
