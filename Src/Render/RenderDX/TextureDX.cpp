#include "Render/RenderDX/TextureDX.h"

#include "Render/RenderSettings.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/NotThereYet.h"
#include "Platform/Gfx/Gfx.h"
#include "Render/RenderDX/RenderDX.h"

cTextureDX::~cTextureDX()
{
    if (surface)
        surface->Release();
    surface = nullptr;
    if (texture)
        texture->Release();
    texture = nullptr;
}

int cTextureDX::LoadTexture(const char* fileName)
{
    NotThereYet(LOG_RENDER, "cTextureDX::LoadTexture");
    return 0;
}

int cTextureDX::MakeRenderTarget()
{
    TRACE_BEGIN("cTextureDX::MakeRenderTarget");
    uint32_t format = cRenderDX::GetBBFormat();
    width = XRes;
    height = YRes;
    g_log.Print(LOG_RENDER, "Creating render target! \n");
    cGfxDevice* device = g_render ? g_render->GetDevice() : nullptr;
    int32_t hr = device ? device->CreateTexture((uint32_t)width, (uint32_t)height, 1, GFXUSAGE_RENDERTARGET, format,
                                                GFXPOOL_DEFAULT, &texture)
                        : GFXERR_INVALIDCALL;
    if (!GfxFailed(hr)) {
        texture->GetSurfaceLevel(0, &surface);
        flags &= ~TEXTURE_NOT_LOADED;
        return 1;
    }
    texture = nullptr;
    if (hr == GFXERR_OUTOFMEMORY)
        g_log.Print(LOG_RENDER, "Error: Out of memory ! \n");
    else if (hr == GFXERR_OUTOFVIDEOMEMORY)
        g_log.Print(LOG_RENDER, "Error: Out Of video memory ! \n");
    else if (hr == GFXERR_INVALIDCALL)
        g_log.Print(LOG_RENDER, "Error: Invalid call ! \n");
    else
        g_log.Print(LOG_RENDER, "Error: Unknown error ! \n");
    g_log.Print(LOG_RENDER, "Unable to create render target ! \n");
    r_useRenderTarget = 0;
    return 0;
    TRACE_END;
    return 0;
}

void cTextureDX::UnloadTexture()
{
    if (texture)
        texture->Release();
    texture = nullptr;
    flags = TEXTURE_NOT_LOADED;
}
