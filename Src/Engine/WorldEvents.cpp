// The world's events reach the HUD, the screen effects and the sound manager here, above
// all three floors. Every hook looks its service up at the call, so none needs to exist yet.
#include "Engine/Services.h"
#include "Interface/HUD.h"
#include "Interface/HUDText.h"
#include "Interface/InterfaceFX.h"
#include "Mesh/TmpFX.h"
#include "Render/Font.h"
#include "Script/Runtime/ClassManager.h"
#include "Sound/SoundManager.h"
#include "World/EventHooks.h"

// Each hook tests its service (active HUD, screen effects, sound manager, class manager) when
// called and does nothing, or returns a neutral value, when it is absent.
void InitWorldEvents()
{
    g_eventHooks.hudMessage = [](const char* text) { cHUDBase::HUDAddMessage(text); };
    g_eventHooks.hudBigMessage = [](const char* text) { cHUDBase::HUDBigMessage(text, 1); };
    g_eventHooks.splashText = [](float x, float y, const char* text, float scale, int flags, int colour) {
        return cHUDBase::HUDAddSplashText(x, y, text, scale, flags, colour);
    };
    // -1 means there is no active HUD, apart from whatever ActiveHidden reports.
    g_eventHooks.hudHidden = [] { return g_activeHUD ? cHUDBase::ActiveHidden() : -1; };
    g_eventHooks.setHUDHidden = [](int hidden) {
        if (g_activeHUD)
            g_activeHUD->flags = hidden ? g_activeHUD->flags | 1u : g_activeHUD->flags & ~1u;
    };
    // Both items must be splash texts and distinct, so an item is never made to follow itself. The
    // one given second follows the one given first.
    g_eventHooks.linkSplash = [](int second, int first) {
        auto* a = dynamic_cast<cHUDSplashText*>(g_activeHUD ? g_activeHUD->GetItem(second) : nullptr);
        auto* b = dynamic_cast<cHUDSplashText*>(g_activeHUD ? g_activeHUD->GetItem(first) : nullptr);
        if (a && b && a != b)
            a->follows = b;
    };
    g_eventHooks.endSplash = [](int item) {
        if (auto* splash = dynamic_cast<cHUDSplashText*>(g_activeHUD ? g_activeHUD->GetItem(item) : nullptr)) {
            // Typing jumps to the text's full length, then lifetime is set to -1.
            splash->typed = splash->length;
            splash->lifetime = -1.0f;
        }
    };
    g_eventHooks.hudFontHeight = [] { return g_HUDFont ? g_HUDFont->height : 0.0f; };
    g_eventHooks.fadeOut = [](float duration, int keep, unsigned colour, float alpha) {
        if (g_interfaceFX)
            g_interfaceFX->FadeOut(duration, keep, colour, alpha);
    };
    g_eventHooks.fadeIn = [](float duration, int keep, unsigned colour, float alpha) {
        if (g_interfaceFX)
            g_interfaceFX->FadeIn(duration, keep, colour, alpha);
    };
    // The fade counts as running while the IFX_FADING flag is set; without screen effects it
    // reports 0.
    g_eventHooks.fadeRunning = [] { return g_interfaceFX && (g_interfaceFX->fxFlags & IFX_FADING) ? 1 : 0; };
    g_eventHooks.letterbox = [](int on) {
        if (!g_interfaceFX)
            return;
        if (on)
            g_interfaceFX->fxFlags |= IFX_LETTERBOX;
        else
            g_interfaceFX->fxFlags &= ~uint32_t(IFX_LETTERBOX);
    };
    g_eventHooks.createSound = [](const char* name, int soundClass, int flags) {
        return g_soundManager ? g_soundManager->CreateSound(name, soundClass, flags, 0) : -1;
    };
    g_eventHooks.playSoundAt = [](int sound, const tVector3& p) {
        const float position[3] = {p.x, p.y, p.z};
        if (g_soundManager)
            g_soundManager->PlaySound(sound, position);
    };
    g_eventHooks.tmpFXCount = [] { return g_tmpFXCount; };
    g_eventHooks.impactFX = [](const char* name, const tVector3& position, const tVector3& forward,
                               const tVector3& right, const tVector3& up) {
        // A null name or a missing class manager makes no effect at all.
        if (!name || !g_classManager)
            return;
        const int id = g_classManager->CreateInstance("cObjTmpFX", 1, 1);
        cObjRecord* r = id >= 0 ? g_classManager->GetObject(id) : nullptr;
        // If the instance fails, its record is missing, or its native object is not a cObjTmpFX,
        // nothing further happens.
        auto* fx = r ? dynamic_cast<cObjTmpFX*>(r->ResolveNative()) : nullptr;
        if (!fx)
            return;
        // The position and the three axes are stored before CreateFX, which is called last.
        fx->position = position;
        fx->forward = forward;
        fx->right = right;
        fx->up = up;
        fx->CreateFX(name);
    };
}
