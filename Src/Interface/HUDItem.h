// The HUD item base as far as texts and gauges need it: one visual at a screen position, a flag
// word, a lifetime and two links into the interface data.
#pragma once
#include "Interface/Visual.h"

#include <cstdint>

class cHUDItem {
public:
    cHUDItem() = default;
    virtual ~cHUDItem() {}
    cHUDItem(const cHUDItem&) = delete;
    cHUDItem& operator=(const cHUDItem&) = delete;

    virtual void Draw();
    virtual void InitialSetup() {}
    virtual void Update(float dt);
    virtual void SetParam1(float) {}
    virtual void SetParam2(int, int, int, int) {}
    virtual void SetAnimParam(int kind, float a, float b, float c);
    virtual void SetAnimFlags(int f);
    virtual void SetParam3(float p);
    virtual void SetColor(uint32_t argb);
    virtual void SetText(const char*) {}

    uint32_t flags = 0;
    float lifetime = 0.0f;
    float maxLifetime = 0.0f;
    cVisual* visual = nullptr; // the keeper owns it
    cHUDItem* parent = nullptr;
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    int shaderID = -1;
    int sounds[2] = {-1, -1};
    const float* valuePtr = nullptr;
    const float* maxPtr = nullptr;
};

// What the items ask of the HUD that holds them; the HUD fills these in. Null: no message box is
// shown, the HUD is not hidden, no sound plays.
struct tHUDItemHooks {
    cVisual* (*messageVisual)(); // the visual of the active HUD's message box
    int (*hudHidden)();
    void (*playSound)(int which);
};
extern tHUDItemHooks g_HUDItemHooks;

enum { HUD_SOUND_NEWMESSAGE = 2 };
