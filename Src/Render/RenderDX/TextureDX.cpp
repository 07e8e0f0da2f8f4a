/*
 * Loads image files from the file manager into device textures, builds screen-sized render-target
 * textures, and releases them. LoadTexture reads the whole file into memory and has the graphics
 * library decode it, asking for a 16- or 32-bit format by TBPP unless the name marks it as DDS,
 * and then records the size of its top level. MakeRenderTarget creates a one-level texture of XRes
 * by YRes in the back-buffer format and keeps that level's surface. On failure it turns
 * r_useRenderTarget off. The destructor and UnloadTexture release the device objects.
 */
#include "Render/RenderDX/TextureDX.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Render/RenderSettings.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Platform/Gfx/Gfx.h"
#include "Platform/Gfx/GfxImage.h"
#include "Render/RenderDX/RenderDX.h"

cTextureDX::~cTextureDX()
{
    // The surface comes from the texture's level 0 and is released before the texture.
    if (surface)
        surface->Release();
    surface = nullptr;
    if (texture)
        texture->Release();
    texture = nullptr;
}

int cTextureDX::LoadTexture(const char* fileName)
{
    TRACE_BEGIN("cTextureDX::LoadTexture");
    if (!fileName)
        return 0;
    std::unique_ptr<cFile> file(g_fileManager ? g_fileManager->Open(fileName) : nullptr);
    if (!file) {
        g_log.Print(LOG_RENDER, "Texture not found: '%s'\n", fileName);
        return 0;
    }
    g_log.Print(LOG_RENDER, "Loading texture: '%s'\n", fileName);
    const char* extension = std::strchr(fileName, '.');
    int size = file->GetSize();
    // The buffer is one byte longer than the file, and at least one byte even for an empty file.
    std::vector<uint8_t> bytes(size > 0 ? (size_t)size + 1 : 1);
    if (size < 0 || file->Read(bytes.data(), size) < size) {
        file->Close();
        return 0;
    }
    file->Close();
    // Only a name whose first '.' starts exactly ".dds" keeps the file's own format.
    uint32_t requested = TBPP == 16 ? GFXFMT_A4R4G4B4 : GFXFMT_A8R8G8B8;
    bool dds = extension && std::strcmp(extension, ".dds") == 0;
    if (dds)
        requested = GFXFMT_UNKNOWN;
    cGfxDevice* device = g_render ? g_render->GetDevice() : nullptr;
    const char* reason = "";
    // On failure the texture pointer is cleared and the library's reason is logged with the file
    // name.
    if (GfxFailed(GfxCreateTextureFromFileInMemory(device, bytes.data(), (uint32_t)size, requested, &texture,
                                                   &reason))) {
        texture = nullptr;
        g_log.Print(LOG_RENDER, "Unable to load texture ! \n");
        g_log.Print(LOG_RENDER, "(%s: %s)\n", fileName, reason);
        return 0;
    }
    tGfxSurfaceDesc desc;
    if (GfxFailed(texture->GetLevelDesc(0, &desc))) {
        g_log.Print(LOG_RENDER, "Unable to get texture description! \n");
        texture->Release();
        texture = nullptr;
        return 0;
    }
    // The reported size is that of mip level 0.
    width = (int32_t)desc.width;
    height = (int32_t)desc.height;
    // A format mismatch only produces a warning, and the load still succeeds.
    if (desc.format != requested && !dds)
        g_log.Print(LOG_RENDER, "WARNING: Texture format differs from the requested one! \n");
    return 1;
    TRACE_END;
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
    // A missing device is handled like an invalid call.
    int32_t hr = device ? device->CreateTexture((uint32_t)width, (uint32_t)height, 1, GFXUSAGE_RENDERTARGET, format,
                                                GFXPOOL_DEFAULT, &texture)
                        : GFXERR_INVALIDCALL;
    if (!GfxFailed(hr)) {
        texture->GetSurfaceLevel(0, &surface);
        // Clears only the TEXTURE_NOT_LOADED bit and keeps other flag bits.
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
    // After this, cRenderDX::CreateTargets no longer tries to create a target.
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
    // Flags are replaced with TEXTURE_NOT_LOADED alone, which drops every other bit.
    flags = TEXTURE_NOT_LOADED;
}
