// Frames, clearing, clip planes, the world transform, light, fog, the viewport and the factories.
#include <cstring>

#include "Render/RenderSettings.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/PProcess.h"
#include "Render/RenderDX/CameraDX.h"
#include "Render/RenderDX/GlowDX.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/RenderDX/TextureDX.h"
#include "Render/Shader.h"

static const tMatrix4 s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

static uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

static tGfxColourValue ColourValue(uint32_t argb)
{
    const float k = 1.0f / 255.0f;
    return {((argb >> 16) & 0xFF) * k, ((argb >> 8) & 0xFF) * k, (argb & 0xFF) * k, 1.0f};
}

// Returns 0 when there is no device or when the device check or BeginScene fails, storing the
// failing code in lastError. Returns 1 both when a scene was begun and when the device is lost or
// was just reset; in those two cases no scene is begun and no camera view is applied.
int cRenderDX::StartFrame()
{
    TRACE_BEGIN("cRenderDX::StartFrame");
    if (!device)
        return 0;
    int32_t hr = device->TestCooperativeLevel();
    if (hr == GFXERR_DEVICELOST)
        return 1;
    if (hr == GFXERR_DEVICENOTRESET) {
        // In windowed mode the adapter's desktop display mode is read again and the back-buffer
        // format recomputed before the reset.
        if (windowed) {
            D3DAdapterInfo* adapter = adapters->Get(adapterIdx);
            if (adapter)
                gfx->GetAdapterDisplayMode(adapterIdx, &adapter->desktop);
            presentParams.backBufferFormat = GetBBFormat();
        }
        // A failed reset is tried again next frame: the device still reports not-reset.
        Resize3DEnvironment();
        return 1;
    }
    if (GfxFailed(hr)) {
        lastError = hr;
        return 0;
    }
    // Only depth is cleared at frame start; the colour target is cleared through Clear.
    device->Clear(GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
    hr = device->BeginScene();
    if (GfxFailed(hr)) {
        g_log.Print(LOG_RENDER, "Failed beginning scene\n");
        lastError = hr;
        return 0;
    }
    // The camera's view is applied only after BeginScene has succeeded.
    if (currentCamera)
        currentCamera->ApplyView();
    return 1;
    TRACE_END;
    return 0;
}

// When rdrawcam is set and a camera exists, draws that camera's frustum as red lines before the
// base end-of-frame work, then ends the scene and presents. Always returns 1.
int cRenderDX::EndFrame()
{
    TRACE_BEGIN("cRenderDX::EndFrame");
    if (rdrawcam && currentCamera) {
        const cCamera* c = currentCamera;
        // The identity world matrix makes the frustum corners be drawn as world-space points;
        // SetWorldMat also flushes the batches collected under the previous matrix.
        SetWorldMat(s_identity);
        const uint32_t red = 0xFFFF0000;
        const tVector3 nearCorners[4] = {c->nearTopLeft, c->nearTopRight, c->nearBottomRight, c->nearBottomLeft};
        // By similar triangles the far rectangle is the near one scaled by zFar/zNear. For
        // example, zNear 1, zFar 100 and nearHalfWidth 0.5 give a far half-width of 50. A zNear of
        // 0 gives k = 0, which collapses the far rectangle onto its centre point.
        float k = c->zNear != 0.0f ? c->zFar / c->zNear : 0.0f;
        tVector3 centre = Vec3Add(c->eye, Vec3Scale(c->direction, c->zFar));
        tVector3 r = Vec3Scale(c->right, c->nearHalfWidth * k);
        tVector3 u = Vec3Scale(c->up, c->nearHalfHeight * k);
        // Far corners follow the near corners' order (top-left, top-right, bottom-right,
        // bottom-left), so the same index pairs matching corners.
        const tVector3 farCorners[4] = {Vec3Add(Vec3Sub(centre, r), u), Vec3Add(Vec3Add(centre, r), u),
                                        Vec3Sub(Vec3Add(centre, r), u), Vec3Sub(Vec3Sub(centre, r), u)};
        // Each pass draws one near edge, one far edge and one connecting edge: 12 lines in all.
        for (int i = 0; i < 4; ++i) {
            DrawLine3D(nearCorners[i], nearCorners[(i + 1) % 4], red, red);
            DrawLine3D(farCorners[i], farCorners[(i + 1) % 4], red, red);
            DrawLine3D(nearCorners[i], farCorners[i], red, red);
        }
        // Lines are batched, so they are submitted before the base EndFrame and EndScene.
        FlushLines3D();
    }
    cRender::EndFrame();
    if (device) {
        device->EndScene();
        device->Present();
    }
    TRACE_END;
    return 1;
}

// The colour target is always cleared. Depth is cleared to 1.0 only when withDepth is nonzero, and
// stencil is cleared to 0.
void cRenderDX::Clear(uint32_t colour, int withDepth)
{
    if (device)
        device->Clear(GFXCLEAR_TARGET | (withDepth ? GFXCLEAR_ZBUFFER : 0), colour, 1.0f, 0);
}

void cRenderDX::ClearZBuffer()
{
    if (device)
        device->Clear(GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// clipPlaneMask keeps one bit per enabled plane, and the whole mask is written each time. For
// example, setting planes 0 and 2 leaves mask 5.
void cRenderDX::SetClipPlane(int index, const float plane[4])
{
    if (index < 0 || index >= GFX_MAX_CLIPPLANES || !device)
        return;
    device->SetClipPlane((uint32_t)index, plane);
    clipPlaneMask |= 1u << index;
    device->SetRenderState(GFXRS_CLIPPLANEENABLE, clipPlaneMask);
}

// Only this plane's bit is cleared; the plane equation stays on the device but is disabled.
void cRenderDX::ClrClipPlane(int index)
{
    if (index < 0 || index >= GFX_MAX_CLIPPLANES || !device)
        return;
    clipPlaneMask &= ~(1u << index);
    device->SetRenderState(GFXRS_CLIPPLANEENABLE, clipPlaneMask);
}

void cRenderDX::SetWorldMat(const tMatrix4& matrix)
{
    // The world batches are drawn with the matrix they were collected under.
    FlushAll(0);
    cRender::SetWorldMat(matrix);
    if (device)
        device->SetTransform(GFXTS_WORLD, &matrix.m[0][0]);
}

// Unlike SetWorldMat, this does not call FlushAll before changing the matrix.
void cRenderDX::ForceWorldMat(const tMatrix4& matrix)
{
    cRender::ForceWorldMat(matrix);
    if (device)
        device->SetTransform(GFXTS_WORLD, &matrix.m[0][0]);
}

// The light values are stored before the device check, so they are kept even when there is no
// device.
void cRenderDX::SetGlobalLight(uint32_t diffuse, uint32_t specular, uint32_t ambient, const tVector3& direction)
{
    TRACE_BEGIN("cRenderDX::SetGlobalLight");
    lightDiffuse = diffuse;
    lightSpecular = specular;
    lightAmbient = ambient;
    lightDirection = direction;
    if (!device)
        return;
    tGfxLight light;
    // Zeroing leaves every field not set below (position, the other attenuation terms, cone
    // angles) at 0.
    std::memset(&light, 0, sizeof light);
    light.type = GFXLIGHT_DIRECTIONAL;
    light.diffuse = ColourValue(diffuse);
    light.specular = ColourValue(specular);
    light.ambient = ColourValue(ambient);
    light.direction[0] = direction.x;
    light.direction[1] = direction.y;
    light.direction[2] = direction.z;
    light.range = 2000.0f;
    light.falloff = 1.0f;
    light.attenuation0 = 1.0f;
    // If SetLight fails, the light is not enabled.
    if (GfxFailed(device->SetLight(0, &light))) {
        g_log.Print(LOG_RENDER, "Error setting light\n");
        return;
    }
    if (GfxFailed(device->LightEnable(0, 1)))
        g_log.Print(LOG_RENDER, "Error enabling light\n");
    TRACE_END;
}

void cRenderDX::SetAmbientLight(uint32_t colour)
{
    ambientColour = colour;
    if (device)
        device->SetRenderState(GFXRS_AMBIENT, colour);
}

// Fog is always linear vertex fog, and the mode is written even when fog is being turned off.
// cShaderDX::SetShader also reads fogEnabled, together with each shader's own fog flag.
void cRenderDX::EnableFog(int on)
{
    fogEnabled = on;
    if (!device)
        return;
    device->SetRenderState(GFXRS_FOGENABLE, (uint32_t)on);
    device->SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_LINEAR);
}

void cRenderDX::SetFogColor(uint32_t colour)
{
    fogColour = colour;
    if (device)
        device->SetRenderState(GFXRS_FOGCOLOR, colour);
}

void cRenderDX::SetFogRange(float start, float end)
{
    fogStart = start;
    fogEnd = end;
    if (!device)
        return;
    // Float render states travel as their bit pattern; for example, 100.0f is sent as 0x42C80000.
    device->SetRenderState(GFXRS_FOGSTART, FloatBits(start));
    device->SetRenderState(GFXRS_FOGEND, FloatBits(end));
}

// width and height are stored even when no camera exists. The viewport and projection are reset
// only on the current camera.
void cRenderDX::Resize(int w, int h, int x, int y)
{
    TRACE_BEGIN("cRenderDX::Resize");
    width = w;
    height = h;
    if (!currentCamera)
        return;
    currentCamera->SetViewportParams(x, y, w, h);
    // 0.61086524 is 35 degrees in radians. The aspect ratio is width over height, for example
    // 800x600 gives 1.333, and a zero height falls back to 1.
    currentCamera->SetProjParams(0.61086524f, h != 0 ? (float)w / (float)h : 1.0f, ZNEAR, ZFAR, 0);
    TRACE_END;
}

// Returns -1 without a device; otherwise returns the index that cameras.Append gives. out is
// optional.
int cRenderDX::CreateCamera(cCamera** out)
{
    TRACE_BEGIN("cRenderDX::CreateCamera");
    if (!device)
        return -1;
    cCameraDX* camera = new cCameraDX;
    camera->SetDevice(device);
    if (out)
        *out = camera;
    return cameras.Append(camera);
    TRACE_END;
    return -1;
}

// Only names the texture; no file is read here.
cTexture* cRenderDX::CreateTexture(const char* name)
{
    cTextureDX* texture = new cTextureDX;
    texture->SetTextureName(name);
    return texture;
}

cShader* cRenderDX::CreateShader()
{
    return new cShaderDX;
}

// Only kind 1 is built: a glow effect registered with AddPProcess and also returned. Any other
// kind yields nullptr.
cPProcess* cRenderDX::CreatePProcess(int kind)
{
    if (kind != 1)
        return nullptr;
    cGlowDX* glow = new cGlowDX(this);
    AddPProcess(glow);
    return glow;
}

// Returns 1 without work when a target already exists or r_useRenderTarget is 0. If
// MakeRenderTarget fails, it sets r_useRenderTarget to 0 while renderTarget stays set, so later
// calls return 1 at the first check.
int cRenderDX::CreateTargets()
{
    TRACE_BEGIN("cRenderDX::CreateTargets");
    if (renderTarget || !r_useRenderTarget)
        return 1;
    renderTarget = CreateTexture("RT");
    if (!renderTarget)
        return 0;
    renderTarget->MakeRenderTarget();
    return 1;
    TRACE_END;
    return 0;
}
