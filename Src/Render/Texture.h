// A named image that shader stages draw with; loaded at first use.
#pragma once
#include <cstdint>

class cGfxSurface;

enum { TEXTURE_NOT_LOADED = 1 };

class cTexture {
public:
    cTexture() {}
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;
    virtual ~cTexture() { delete[] name; }
    virtual void SetTag(int t) { tag = t; }
    virtual int GetTag() { return tag; }
    virtual int LoadTexture(const char* fileName) { return 0; }
    virtual int MakeRenderTarget()
    {
        flags &= ~TEXTURE_NOT_LOADED;
        return 1;
    }
    virtual void UnloadTexture() {}
    void SetTextureName(const char* newName);
    // The first use loads the image, once per unload: a failed load is not tried again.
    void LoadOnUse()
    {
        if (!(flags & TEXTURE_NOT_LOADED))
            return;
        LoadTexture(name);
        flags &= ~TEXTURE_NOT_LOADED;
    }

    char* name = nullptr;
    int32_t tag = 0;
    cGfxSurface* surface = nullptr; // level 0 of a screen copy
    uint32_t flags = TEXTURE_NOT_LOADED;
    int32_t width = 0, height = 0;
};
