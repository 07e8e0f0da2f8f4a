/*
 * Keeps a full-screen fade overlay and the letterbox bars. FadeIn and FadeOut set the flags and
 * the start time, Update moves time toward 0 or duration, and Draw turns time/duration into the
 * overlay's alpha. A fade-in counts down to 0 and then drops the overlay; a fade-out counts up and
 * leaves it on at full opacity. The static wrappers forward to the global instance when it exists.
 */
#include "Interface/InterfaceFX.h"

#include "Interface/VisualQuad.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"

cInterfaceFX* g_interfaceFX = nullptr;

namespace {

const float SHORTEST_FADE = 0.001f;
const float LETTERBOX_SHARE = 0.1f;

void Rectangle(float l, float t, float r, float b, uint32_t colour)
{
    const tPoint2 none{0.0f, 0.0f};
    g_render->DrawTriangle2D({l, t}, none, {r, t}, none, {r, b}, none, colour, 1.0f);
    g_render->DrawTriangle2D({l, t}, none, {r, b}, none, {l, b}, none, colour, 1.0f);
}

} // namespace

void cInterfaceFX::FadeIn(float d, int keepColor, uint32_t newColor, float newAlphaScale)
{
    // A duration at or below SHORTEST_FADE is ignored, and so is a second call while the same kind
    // of fade is running.
    if (d <= SHORTEST_FADE || ((fxFlags & IFX_FADING) && (fxFlags & IFX_FADEIN)))
        return;
    // Taking over a fade-out starts from the opacity it has reached.
    if ((fxFlags & IFX_FADEOUT) && time < duration)
        time = time / duration * d;
    else
        time = d;
    duration = d;
    if (!keepColor)
        color = newColor;
    alphaScale = newAlphaScale;
    fxFlags = (fxFlags & ~IFX_FADEOUT) | IFX_FADING | IFX_FADEIN | IFX_OVERLAY;
}

void cInterfaceFX::FadeOut(float d, int keepColor, uint32_t newColor, float newAlphaScale)
{
    if (d <= SHORTEST_FADE || ((fxFlags & IFX_FADING) && (fxFlags & IFX_FADEOUT)))
        return;
    // Mirrors FadeIn: an unfinished fade-in continues from its current opacity; otherwise the
    // fade-out starts fully transparent.
    if ((fxFlags & IFX_FADEIN) && time > 0.0f)
        time = time / duration * d;
    else
        time = 0.0f;
    duration = d;
    if (!keepColor)
        color = newColor;
    alphaScale = newAlphaScale;
    fxFlags = (fxFlags & ~IFX_FADEIN) | IFX_FADING | IFX_FADEOUT | IFX_OVERLAY;
}

void cInterfaceFX::StopFading(int keepOverlay)
{
    fxFlags &= ~(IFX_FADING | IFX_FADEIN | IFX_FADEOUT);
    if (!keepOverlay)
        fxFlags &= ~IFX_OVERLAY;
}

void cInterfaceFX::Update(float dt)
{
    if (!(fxFlags & IFX_FADING))
        return;
    if (fxFlags & IFX_FADEIN) {
        time -= dt;
        // !(time > 0) also ends the fade when time is NaN.
        if (!(time > 0.0f)) {
            time = 0.0f;
            StopFading(0);
        }
    } else {
        time += dt;
        if (time >= duration) {
            time = duration;
            // The overlay stays, covering the screen until a fade-in or StopFading(0).
            StopFading(1);
        }
    }
}

int cInterfaceFX::OverlayAlpha() const
{
    // A zero duration counts as fully opaque; alphaScale 0.5 at full opacity gives 127.
    float opacity = duration > 0.0f ? time / duration : 1.0f;
    opacity = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    return int(opacity * alphaScale * 255.0f);
}

void cInterfaceFX::Draw()
{
    if (!g_render)
        return;
    const float w = float(XRes), h = float(YRes);
    if (fxFlags & IFX_OVERLAY) {
        cPlainShader2D::Select();
        // The overlay's alpha byte comes only from OverlayAlpha; the colour's own alpha is
        // dropped.
        Rectangle(0.0f, 0.0f, w, h, (color & 0x00FFFFFFu) | (uint32_t(OverlayAlpha() & 0xFF) << 24));
        g_render->Flush2D();
    }
    if (fxFlags & IFX_LETTERBOX) {
        cPlainShader2D::Select();
        // Each bar is LETTERBOX_SHARE of the screen height: 72 pixels on a 720-line screen, at the
        // top and at the bottom.
        const float bar = h * LETTERBOX_SHARE;
        Rectangle(0.0f, 0.0f, w, bar, 0xFF000000u);
        Rectangle(0.0f, h - bar, w, h, 0xFF000000u);
        g_render->Flush2D();
    }
}

// The int colour is reinterpreted as ARGB. Before g_interfaceFX is set, the call does nothing.
void cInterfaceFX::s_FadeOut(float duration, int keepColor, int color, float alphaScale)
{
    if (g_interfaceFX)
        g_interfaceFX->FadeOut(duration, keepColor, uint32_t(color), alphaScale);
}

void cInterfaceFX::s_FadeIn(float duration, int keepColor, int color, float alphaScale)
{
    if (g_interfaceFX)
        g_interfaceFX->FadeIn(duration, keepColor, uint32_t(color), alphaScale);
}
