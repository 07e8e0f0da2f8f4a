// A texture on the device.
#pragma once
#include "Render/Texture.h"

class cGfxTexture;

class cTextureDX : public cTexture {
public:
    ~cTextureDX() override;
    int LoadTexture(const char* fileName) override;
    // A screen-sized texture that receives copies of the back buffer.
    int MakeRenderTarget() override;
    void UnloadTexture() override;

    cGfxTexture* texture = nullptr;
};
