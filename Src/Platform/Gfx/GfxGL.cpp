// The device on OpenGL (compatibility profile) through SDL's GL context. Drawing goes to an
// off-screen back buffer of the presentation size, rows top first, which Present scales into
// the window. Each draw runs a small GLSL program generated from the states that shape it
// (vertex layout, lighting, fog, alpha test, the texture-stage cascade) and cached by that key;
// blending, depth, culling, fill mode and viewport are GL's own state.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Log.h"
#include "Platform/Gfx/Gfx.h"
#include "Platform/Gfx/GfxGLProgram.h"
#include "Platform/WindowSdl.h"

// Summed over every device and never reset here: each Present adds the wall time from its start
// until the window's buffers have swapped and the draw framebuffer is bound again, so a swap that
// waits for vertical sync counts too.
double g_gfxPresentSeconds = 0.0;

namespace {

// How one device format reaches GL: the internal format that storage gets, and the format and type
// of the client data that LockRect's staging buffer holds. For compressed formats, format and type
// stay 0 and bytes counts a whole 4x4 block.
struct tFormatGL {
    GLenum internal, format, type;
    int bytes;      // per pixel, or per 4x4 block when compressed
    bool compressed;
};

// Maps the colour and compressed formats a texture may have. Depth, index and 24-bit R8G8B8
// formats give false, which CreateTexture turns into GFXERR_INVALIDCALL and CheckDeviceFormat into
// GFXERR_NOTAVAILABLE.
bool FormatGL(uint32_t f, tFormatGL* out)
{
    switch (f) {
    // GL_BGRA with the reversed 8_8_8_8 type reads each pixel as one 32-bit word with alpha in the
    // top byte and blue in the bottom, so an ARGB word in memory uploads as it stands, whatever
    // the byte order.
    case GFXFMT_A8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false}; return true;
    // The RGB8 internal format drops the padding byte, so sampled alpha is 1 whatever the X byte
    // holds.
    case GFXFMT_X8R8G8B8: *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false}; return true;
    case GFXFMT_R5G6B5: *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false}; return true;
    case GFXFMT_X1R5G5B5: *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false}; return true;
    case GFXFMT_A1R5G5B5: *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false}; return true;
    case GFXFMT_A4R4G4B4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false}; return true;
    // 8 bytes per DXT1 block and 16 per DXT3 or DXT5 block drive LevelPitch and the zero fill in
    // the texture's constructor.
    case GFXFMT_DXT1: *out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true}; return true;
    case GFXFMT_DXT3: *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true}; return true;
    case GFXFMT_DXT5: *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true}; return true;
    default: return false;
    }
}

// The six depth formats, used to keep depth surfaces out of colour-only paths (render target,
// CopyRects, ReadPixels) and to choose a renderbuffer surface's usage.
bool IsDepthFormat(uint32_t f)
{
    return f == GFXFMT_D16 || f == GFXFMT_D24S8 || f == GFXFMT_D24X8 || f == GFXFMT_D32 || f == GFXFMT_D15S1 ||
           f == GFXFMT_D24X4S4;
}

// Only D16 keeps 16 bits. Every other depth format, D32 and D15S1 included, is stored as 24-bit
// depth with 8-bit stencil.
GLenum DepthInternal(uint32_t f)
{
    return f == GFXFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
}

class cDeviceGL;

// --- buffers -------------------------------------------------------------------------------

template <class Base>
class cBufferGL : public Base {
public:
    cBufferGL(cDeviceGL* device, uint32_t size, GLenum target);
    ~cBufferGL() override;
    // Issues no GL call: it returns a pointer into the shadow copy and widens the dirty range. A
    // 1000-byte buffer refuses Lock(900, 200), since 1100 > 1000, but Lock(900, 0) covers [900,
    // 1000). The 64-bit sum keeps a huge size from wrapping past the check.
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        if (offset > shadow.size() || (size && offset + (uint64_t)size > shadow.size()))
            return GFXERR_INVALIDCALL;
        uint32_t end = size ? offset + size : (uint32_t)shadow.size();
        // What earlier locks left to upload stays dirty whatever this lock writes.
        wasBegin = dirtyBegin;
        // Remembers the dirty range from before this lock, so UnlockWritten can take back the part
        // of this lock that was never written.
        wasEnd = dirtyEnd;
        lockBegin = offset;
        lockEnd = end;
        // The dirty range is one interval, the hull of every lock since the last upload. Locks of
        // [0, 16) and [992, 1000) on a 1000-byte buffer upload all 1000 bytes, which then takes
        // the new-storage path in Upload.
        dirtyBegin = std::min(dirtyBegin, offset);
        dirtyEnd = std::max(dirtyEnd, end);
        *data = shadow.data() + offset;
        return GFX_OK;
    }
    int32_t Unlock() override;
    // Rebuilds the dirty range as the range before the lock plus [lockBegin, lockBegin +
    // min(bytes, lock length)). Lock(0, 0) on 4096 bytes followed by UnlockWritten(512) leaves [0,
    // 512), a sub-range upload instead of new storage. bytes 0 adds nothing; after an Upload,
    // lockBegin == lockEnd and the range is left alone.
    int32_t UnlockWritten(uint32_t bytes) override
    {
        if (lockBegin < lockEnd) {
            // What earlier locks left, and of this lock only what was written.
            dirtyBegin = wasBegin;
            dirtyEnd = wasEnd;
            uint32_t end = lockBegin + std::min(bytes, lockEnd - lockBegin);
            if (end > lockBegin) {
                dirtyBegin = std::min(dirtyBegin, lockBegin);
                dirtyEnd = std::max(dirtyEnd, end);
            }
        }
        return Unlock();
    }
    uint32_t Size() const override { return (uint32_t)shadow.size(); }
    // Uploads what the locks touched.
    void Upload();

    // Counted: the constructor adds a reference and the destructor drops it, so the device
    // outlives each of its buffers.
    cDeviceGL* device;
    GLuint name = 0;
    GLenum target;
    // The CPU copy that Lock hands out, zero-filled at creation and fixed in size. Every upload
    // reads from it.
    std::vector<uint8_t> shadow;
    // UINT32_MAX and 0 make an empty range that the first lock's min and max replace outright;
    // begin >= end means nothing waits for upload.
    uint32_t dirtyBegin = UINT32_MAX, dirtyEnd = 0;
    // The last lock's range, and the dirty range before it.
    uint32_t lockBegin = 0, lockEnd = 0, wasBegin = UINT32_MAX, wasEnd = 0;
};

using cVertexBufferGL = cBufferGL<cGfxVertexBuffer>;
using cIndexBufferGL = cBufferGL<cGfxIndexBuffer>;

// --- textures and surfaces -----------------------------------------------------------------

class cTextureGL;

// A surface is either one mip level of a texture, which it keeps counted, or a renderbuffer that
// it owns and deletes with itself.
class cSurfaceGL : public cGfxSurface {
public:
    cSurfaceGL(cDeviceGL* device, cTextureGL* texture, uint32_t level);
    cSurfaceGL(cDeviceGL* device, GLuint renderbuffer, uint32_t format, uint32_t width, uint32_t height);
    ~cSurfaceGL() override;
    // The pool reads 0, GFXPOOL_DEFAULT, for every surface.
    int32_t GetDesc(tGfxSurfaceDesc* desc) override
    {
        *desc = {format, usage, 0, width, height};
        return GFX_OK;
    }
    int32_t ReadPixels(uint32_t* argb, uint32_t count) override;
    // Attaches the surface to the bound draw or read framebuffer.
    void Attach(GLenum framebuffer, GLenum attachment);

    // Not counted: a renderbuffer surface reaches its device only through this pointer, while a
    // texture level reaches it through its counted texture.
    cDeviceGL* device;
    cTextureGL* texture; // a reference, or null for a renderbuffer
    uint32_t level;
    // 0 for a texture level; otherwise the GL renderbuffer this surface deletes when released.
    GLuint renderbuffer;
    // A renderbuffer's usage follows from its format: a depth format gives GFXUSAGE_DEPTHSTENCIL,
    // any other GFXUSAGE_RENDERTARGET.
    uint32_t format, usage, width, height;
};

class cTextureGL : public cGfxTexture {
public:
    cTextureGL(cDeviceGL* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format);
    ~cTextureGL() override;
    uint32_t GetLevelCount() override { return levels; }
    // Each level halves both sides but stops at 1: a 256x64 texture's level 7 is 2x1, since 64 >>
    // 7 is 0.
    int32_t GetLevelDesc(uint32_t level, tGfxSurfaceDesc* desc) override
    {
        if (level >= levels)
            return GFXERR_INVALIDCALL;
        *desc = {format, usage, 0, std::max(1u, width >> level), std::max(1u, height >> level)};
        return GFX_OK;
    }
    int32_t GetSurfaceLevel(uint32_t level, cGfxSurface** surface) override;
    int32_t LockRect(uint32_t level, tGfxLockedRect* rect, uint32_t flags) override;
    int32_t UnlockRect(uint32_t level) override;

    // Counted, as for buffers.
    cDeviceGL* device;
    GLuint name = 0;
    uint32_t width, height, levels, usage, format;
    // Filled by FormatGL in the constructor; CreateTexture has already refused any format that
    // FormatGL cannot map.
    tFormatGL gl;
    // One staging buffer per level, sized by LockRect and freed by UnlockRect; an empty entry
    // means that level is not locked.
    std::vector<std::vector<uint8_t>> locked; // per level, while locked
    // Sampler state last given to GL.
    uint32_t sampler[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
};

// --- the device ----------------------------------------------------------------------------

enum { ATTR_POS, ATTR_NORMAL, ATTR_DIFFUSE, ATTR_SPECULAR, ATTR_TEX0 };

// Owns one reference each to the back buffer and the automatic depth buffer. target and depth hold
// further references of their own, so the back buffer usually has two.
class cDeviceGL : public cGfxDevice {
public:
    cDeviceGL(SDL_Window* window, SDL_GLContext context, const tGfxPresentParams& params, GLint textureUnits);
    ~cDeviceGL() override;
    // Returns 1 on success and 0 on failure, unlike the result codes of the other methods.
    int Build();
    // GL calls act on the current context, and another device or the caps probe may have made a
    // different one current, so each entry that touches GL calls this first. It skips the switch
    // when this context is already current.
    void MakeCurrent()
    {
        if (SDL_GL_GetCurrentContext() != context)
            SDL_GL_MakeCurrent(window, context);
    }

    // Reports GFX_OK on every call: this device has no lost state to report.
    int32_t TestCooperativeLevel() override { return GFX_OK; }
    int32_t Reset(tGfxPresentParams* params) override;
    int32_t Present() override;
    int32_t GetDeviceCaps(tGfxCaps* caps) override;
    // Ref stores null and returns GFXERR_NOTAVAILABLE when there is no such surface, as for
    // GetDepthStencilSurface when no automatic depth buffer was asked for.
    int32_t GetBackBuffer(cGfxSurface** surface) override { return Ref(backBuffer, surface); }
    int32_t GetRenderTarget(cGfxSurface** surface) override { return Ref(target, surface); }
    int32_t GetDepthStencilSurface(cGfxSurface** surface) override { return Ref(depth, surface); }
    int32_t SetRenderTarget(cGfxSurface* target, cGfxSurface* depth) override;
    int32_t CopyRects(cGfxSurface* source, cGfxSurface* destination) override;
    // Draws go to GL as they are issued, so a scene needs no begin or end here.
    int32_t BeginScene() override { return GFX_OK; }
    int32_t EndScene() override { return GFX_OK; }
    int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    int32_t SetTransform(int which, const float matrix[16]) override;
    int32_t GetTransform(int which, float matrix[16]) override;
    int32_t SetViewport(const tGfxViewport* viewport) override;
    int32_t GetViewport(tGfxViewport* viewport) override
    {
        *viewport = vp;
        return GFX_OK;
    }
    // Material values are only uniforms, compared at each draw, so a new material leaves the
    // cached program in place.
    int32_t SetMaterial(const tGfxMaterial* material) override
    {
        this->material = *material;
        return GFX_OK;
    }
    int32_t SetLight(uint32_t index, const tGfxLight* light) override;
    int32_t LightEnable(uint32_t index, int enable) override;
    int32_t SetClipPlane(uint32_t index, const float plane[4]) override;
    int32_t SetRenderState(int state, uint32_t value) override;
    int32_t GetRenderState(int state, uint32_t* value) override;
    int32_t SetTexture(uint32_t stage, cGfxTexture* texture) override;
    int32_t SetTextureStageState(uint32_t stage, int type, uint32_t value) override;
    int32_t GetTextureStageState(uint32_t stage, int type, uint32_t* value) override;
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool,
                               cGfxVertexBuffer** buffer) override;
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool,
                              cGfxIndexBuffer** buffer) override;
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, int pool,
                          cGfxTexture** texture) override;
    int32_t SetStreamSource(uint32_t stream, cGfxVertexBuffer* buffer, uint32_t stride) override;
    int32_t SetIndices(cGfxIndexBuffer* buffer, uint32_t baseVertex) override;
    // The vertex format is part of the program key; setting the same format again keeps the last
    // program.
    int32_t SetVertexShader(uint32_t fvf) override
    {
        if (this->fvf != fvf) {
            this->fvf = fvf;
            keyChanged = true;
        }
        return GFX_OK;
    }
    // Only 0 is accepted, meaning the texture-stage cascade; any handle fails.
    int32_t SetPixelShader(uint32_t handle) override { return handle ? GFXERR_INVALIDCALL : GFX_OK; }
    int32_t DrawPrimitive(int type, uint32_t startVertex, uint32_t count) override;
    int32_t DrawIndexedPrimitive(int type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t count) override;
    int32_t DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride) override;

    SDL_Window* window;
    SDL_GLContext context;

private:
    // Each successful get adds a reference that the caller must release.
    static int32_t Ref(cSurfaceGL* s, cGfxSurface** out)
    {
        *out = s;
        if (!s)
            return GFXERR_NOTAVAILABLE;
        s->AddRef();
        return GFX_OK;
    }
    void DefaultStates();
    int32_t MakeBackBuffer();
    void BindTarget();
    void ApplyViewport();
    // Everything a draw needs; false when it cannot draw.
    bool Prepare(GLuint vbo, const uint8_t* base, uint32_t stride);
    void ApplyFixedState();
    void ApplySamplers(const tProgramKey& key);
    tProgramGL* ProgramFor(const tProgramKey& key);

    // A copy of the caller's parameters; MakeBackBuffer raises a zero width or height to 1 here.
    tGfxPresentParams params;
    // GL_MAX_TEXTURE_IMAGE_UNITS of this context; the caps report it clamped to GFX_MAX_STAGES.
    GLint textureUnits;
    cSurfaceGL* backBuffer = nullptr;
    cSurfaceGL* depthBuffer = nullptr;
    cSurfaceGL* target = nullptr; // referenced
    cSurfaceGL* depth = nullptr;  // referenced
    // fboMain holds the back buffer and the automatic depth buffer; fboTarget is re-attached for
    // any other pair; fboRead and fboDraw serve only CopyRects' blit.
    GLuint fboMain = 0, fboTarget = 0, fboRead = 0, fboDraw = 0;
    // Receives DrawPrimitiveUP's vertices, replaced whole at each such draw.
    GLuint streamVbo = 0;
    // Bound once in Build and kept, so the attribute pointers and the element buffer in it persist
    // between draws, which is what the layout cache relies on.
    GLuint vao = 0;
    // One sampler per stage, so a texture bound in two stages keeps each stage's filters and
    // addressing (0 where GL has no sampler objects: the texture's own parameters then).
    GLuint samplers[GFX_MAX_STAGES] = {};
    // The first six words of ApplySamplers' per-stage wish list (filters, wrap U and V, border
    // colour, most detailed level) last sent to that stage's sampler; set to all ones in Build so
    // the first draw sends everything.
    uint32_t samplerState[GFX_MAX_STAGES][6];
    // Indexed directly by render-state number; SetRenderState refuses anything at or above
    // GFXRS_COUNT.
    uint32_t rs[GFXRS_COUNT];
    uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT];
    // One reference held per stage, dropped by SetTexture, by DefaultStates on Reset, and so on.
    cTextureGL* textures[GFX_MAX_STAGES] = {};
    // Sent to the shader as given, with transpose false.
    float world[16], view[16], proj[16];
    tGfxViewport vp;
    tGfxMaterial material;
    // Only light 0 exists, and it must be directional.
    tGfxLight light0;
    int light0Enabled = 0;
    float clipPlanes[GFX_MAX_CLIPPLANES][4];
    // Not counted: a buffer must stay alive while it is bound as the stream. DrawPrimitiveUP and
    // Reset clear this.
    cVertexBufferGL* stream = nullptr;
    uint32_t streamStride = 0;
    cIndexBufferGL* indices = nullptr;
    uint32_t baseVertex = 0;
    uint32_t fvf = 0;
    // Each program is owned here and deleted with the device; a key is built once and kept for the
    // device's life.
    std::unordered_map<tProgramKey, tProgramGL*, tProgramKeyHash> programs;

    // What was last given to GL, so a draw sends only what changed (GL checks much of it again,
    // but each call still costs its dispatch and often a state validation). ~0 stands for unknown.
    struct tApplied {
        GLuint program;
        uint32_t blend, srcBlend, dstBlend, blendEquation;
        uint32_t depthTest, depthFunc, depthMask;
        uint32_t cull, frontFace, polygonMode, colourMask, clipEnables;
        // The texture unit glActiveTexture last selected, so binds that follow go to the right
        // unit.
        uint32_t activeUnit;
        GLuint texture[GFX_MAX_STAGES], sampler[GFX_MAX_STAGES];
        // The vertex layout of the one vertex array: buffer, offset of the first vertex, stride, format.
        GLuint layoutBuffer;
        uintptr_t layoutBase;
        uint32_t layoutStride, layoutFvf;
        // The element buffer bound into the single vertex array.
        GLuint elements;
    } applied;
    // Setting every byte to 0xFF makes each field ~0, including layoutBase, so no Change test
    // matches and the next draw sends all fixed state.
    void ForgetApplied() { std::memset(&applied, 0xFF, sizeof applied); }
    // The program of the last draw stays while no state of its key changed.
    bool keyChanged = true;
    // The key of lastProgram. ApplySamplers takes its stage count from here.
    tProgramKey lastKey;
    tProgramGL* lastProgram = nullptr;
    // Switches units only when needed; every path that binds a texture goes through here or
    // BindForUpload, so the cached unit stays true.
    void SelectUnit(uint32_t unit)
    {
        if (applied.activeUnit != unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            applied.activeUnit = unit;
        }
    }

public:
    // Texture uploads bind on unit 0; a deleted texture or buffer leaves GL's bindings.
    void BindForUpload(GLuint texture)
    {
        // Records the upload binding as stage 0's texture, so the next draw rebinds stage 0 if
        // that stage needs another texture.
        SelectUnit(0);
        glBindTexture(GL_TEXTURE_2D, texture);
        applied.texture[0] = texture;
    }
    // GL drops a deleted texture from its bindings, which leave it as 0; matching that keeps a
    // later texture that reuses the name from being skipped as already bound.
    void ForgetTexture(GLuint texture)
    {
        for (GLuint& t : applied.texture)
            if (t == texture)
                t = 0;
    }
    // Marks the layout or element binding unknown rather than 0, so the next draw binds and points
    // the attributes again even if a new buffer gets the same name.
    void ForgetBuffer(GLuint buffer)
    {
        if (applied.layoutBuffer == buffer)
            applied.layoutBuffer = ~0u;
        if (applied.elements == buffer)
            applied.elements = ~0u;
    }
};

// --- buffers -------------------------------------------------------------------------------

template <class Base>
cBufferGL<Base>::cBufferGL(cDeviceGL* d, uint32_t size, GLenum t) : device(d), target(t), shadow(size)
{
    // Vertex and index buffers alike are bound to GL_ARRAY_BUFFER for allocation and upload. That
    // binding is not part of the vertex array, so it leaves the array's element buffer and
    // attribute pointers as they were. GL storage starts unset while the shadow starts as zeros.
    device->AddRef();
    device->MakeCurrent();
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
}

template <class Base>
cBufferGL<Base>::~cBufferGL()
{
    // ForgetBuffer comes after the delete so the cache agrees with GL's bindings; Release comes
    // last because it may destroy the device.
    device->MakeCurrent();
    glDeleteBuffers(1, &name);
    device->ForgetBuffer(name);
    device->Release();
}

template <class Base>
int32_t cBufferGL<Base>::Unlock()
{
    // Sends the dirty range now, so a draw that follows finds nothing left to upload.
    Upload();
    return GFX_OK;
}

template <class Base>
void cBufferGL<Base>::Upload()
{
    // Called by Unlock and again by every draw that uses the buffer; with nothing dirty it makes
    // no GL call.
    if (dirtyBegin >= dirtyEnd)
        return;
    device->MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, name);
    // A whole new content gets new storage: the draws still queued keep reading the old one
    // instead of waiting for it.
    if (dirtyBegin == 0 && dirtyEnd == shadow.size())
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)shadow.size(), shadow.data(), GL_DYNAMIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, dirtyBegin, dirtyEnd - dirtyBegin, shadow.data() + dirtyBegin);
    // Clearing the lock range stops a later UnlockWritten without a lock from rebuilding a range
    // that has already been sent.
    dirtyBegin = UINT32_MAX;
    dirtyEnd = 0;
    lockBegin = lockEnd = 0;
}

// --- surfaces and textures -----------------------------------------------------------------

cSurfaceGL::cSurfaceGL(cDeviceGL* d, cTextureGL* t, uint32_t l)
    : device(d), texture(t), level(l), renderbuffer(0), format(t->format), usage(t->usage),
      width(std::max(1u, t->width >> l)), height(std::max(1u, t->height >> l))
{
    // The surface keeps its texture alive, and with it the device, for as long as the surface
    // lives.
    texture->AddRef();
}

// Takes over a renderbuffer name that the caller has already given storage; the destructor deletes
// it.
cSurfaceGL::cSurfaceGL(cDeviceGL* d, GLuint rb, uint32_t f, uint32_t w, uint32_t h)
    : device(d), texture(nullptr), level(0), renderbuffer(rb), format(f),
      usage(IsDepthFormat(f) ? GFXUSAGE_DEPTHSTENCIL : GFXUSAGE_RENDERTARGET), width(w), height(h)
{
}

cSurfaceGL::~cSurfaceGL()
{
    // A texture level gives back its texture reference; a renderbuffer surface deletes its GL name
    // in the device's context.
    if (texture) {
        texture->Release();
    } else {
        device->MakeCurrent();
        glDeleteRenderbuffers(1, &renderbuffer);
    }
}

int32_t cSurfaceGL::ReadPixels(uint32_t* argb, uint32_t count)
{
    // The count must equal width times height exactly: a 640x480 surface needs 307200 words. Depth
    // surfaces cannot be read this way.
    if (!argb || count != width * height || IsDepthFormat(format))
        return GFXERR_INVALIDCALL;
    device->MakeCurrent();
    // The previous read binding is restored afterwards, so a draw or blit that follows finds the
    // framebuffer it expects.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // Rows of 32-bit pixels need no padding at either alignment.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row 0 in GL holds the picture's top row here, so the words come out top row first with no
    // flip; BGRA with the reversed type writes each pixel as one ARGB word.
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)previous);
    glDeleteFramebuffers(1, &fbo);
    return GFX_OK;
}

// The caller binds the framebuffer first; this attaches the texture level or the renderbuffer,
// whichever the surface is.
void cSurfaceGL::Attach(GLenum framebuffer, GLenum attachment)
{
    if (texture)
        glFramebufferTexture2D(framebuffer, attachment, GL_TEXTURE_2D, texture->name, (GLint)level);
    else
        glFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, renderbuffer);
}

// levels arrives already limited by CreateTexture. GL_TEXTURE_MAX_LEVEL = levels - 1 makes a
// shorter-than-full chain complete, so mipmap filters still sample it.
cTextureGL::cTextureGL(cDeviceGL* d, uint32_t w, uint32_t h, uint32_t l, uint32_t u, uint32_t f)
    : device(d), width(w), height(h), levels(l), usage(u), format(f)
{
    device->AddRef();
    // The result is not checked: CreateTexture has already checked the format.
    FormatGL(format, &gl);
    locked.resize(levels);
    device->MakeCurrent();
    glGenTextures(1, &name);
    // Binds through the device so its cache of unit 0 stays true.
    device->BindForUpload(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    for (uint32_t i = 0; i < levels; ++i) {
        GLsizei lw = (GLsizei)std::max(1u, w >> i), lh = (GLsizei)std::max(1u, h >> i);
        if (gl.compressed) {
            // A DXT1 100x60 level takes 25 x 15 blocks of 8 bytes, which is 3000 bytes, uploaded
            // as zeros so each level starts with defined storage.
            GLsizei bytes = ((lw + 3) / 4) * ((lh + 3) / 4) * gl.bytes;
            std::vector<uint8_t> zero(bytes);
            glCompressedTexImage2D(GL_TEXTURE_2D, (GLint)i, gl.internal, lw, lh, 0, bytes, zero.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, (GLint)i, (GLint)gl.internal, lw, lh, 0, gl.format, gl.type, nullptr);
        }
    }
}

// The texture goes before the device reference is dropped, since the GL name belongs to the
// device's context.
cTextureGL::~cTextureGL()
{
    device->MakeCurrent();
    glDeleteTextures(1, &name);
    device->ForgetTexture(name);
    device->Release();
}

// Makes a new surface on every call; the caller holds its one reference and the surface holds one
// on this texture.
int32_t cTextureGL::GetSurfaceLevel(uint32_t level, cGfxSurface** surface)
{
    if (level >= levels)
        return GFXERR_INVALIDCALL;
    *surface = new cSurfaceGL(device, this, level);
    return GFX_OK;
}

// Bytes per row, or per row of 4x4 blocks: A8R8G8B8 at width 100 gives 400, and DXT5 at width 100
// gives 25 blocks x 16 bytes, also 400.
static uint32_t LevelPitch(const tFormatGL& gl, uint32_t width)
{
    return gl.compressed ? ((width + 3) / 4) * gl.bytes : width * gl.bytes;
}

// Height 60 gives 60 rows uncompressed, or 15 block rows compressed.
static uint32_t LevelRows(const tFormatGL& gl, uint32_t height)
{
    return gl.compressed ? (height + 3) / 4 : height;
}

// Render targets cannot be locked. The staging buffer is zeroed at each lock, so old content is
// not read back: whatever the caller leaves unwritten uploads as zeros. The flags are not
// consulted, and a second lock before unlocking drops the first one's data.
int32_t cTextureGL::LockRect(uint32_t level, tGfxLockedRect* rect, uint32_t flags)
{
    if (level >= levels || (usage & GFXUSAGE_RENDERTARGET))
        return GFXERR_INVALIDCALL;
    uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    locked[level].assign((size_t)LevelPitch(gl, w) * LevelRows(gl, h), 0);
    rect->pitch = (int32_t)LevelPitch(gl, w);
    rect->bits = locked[level].data();
    return GFX_OK;
}

// Fails when the level was not locked. The pitch is tight, so alignment 1 and row length 0 are
// needed: an R5G6B5 row of width 3 is 6 bytes, which alignment 4 would read as 8.
int32_t cTextureGL::UnlockRect(uint32_t level)
{
    if (level >= levels || locked[level].empty())
        return GFXERR_INVALIDCALL;
    uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    device->MakeCurrent();
    device->BindForUpload(name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (gl.compressed)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, (GLsizei)w, (GLsizei)h, gl.internal,
                                  (GLsizei)locked[level].size(), locked[level].data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, (GLsizei)w, (GLsizei)h, gl.format, gl.type,
                        locked[level].data());
    // Swapping with an empty vector frees the staging memory, where clear would keep its capacity;
    // the empty entry also marks the level as unlocked.
    std::vector<uint8_t>().swap(locked[level]);
    return GFX_OK;
}

// --- device --------------------------------------------------------------------------------

void Identity(float m[16])
{
    // Ones on the diagonal, elements 0, 5, 10 and 15 of the 16 floats.
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Render states are 32-bit words, so float states such as fog start and end travel as their bit
// pattern; memcpy copies the bits without breaking aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

cDeviceGL::cDeviceGL(SDL_Window* w, SDL_GLContext c, const tGfxPresentParams& p, GLint units)
    : window(w), context(c), params(p), textureUnits(units)
{
    // The context needs its window and the video system until the last resource is released.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    WndSdlRetain(window);
    // Nothing has been given to GL yet, so every cached value starts unknown. DefaultStates makes
    // no GL call, which lets it run before Build.
    ForgetApplied();
    DefaultStates();
}

// The teardown order matters: programs and surfaces need the context current to delete their GL
// names, so the context itself goes last, then the window reference and the video subsystem count
// taken in the constructor.
cDeviceGL::~cDeviceGL()
{
    MakeCurrent();
    for (auto& p : programs) {
        glDeleteProgram(p.second->program);
        delete p.second;
    }
    // Surfaces reference the device only through it: their GL names go here.
    if (target)
        target->Release();
    if (depth)
        depth->Release();
    if (backBuffer)
        backBuffer->Release();
    if (depthBuffer)
        depthBuffer->Release();
    GLuint fbos[4] = {fboMain, fboTarget, fboRead, fboDraw};
    glDeleteFramebuffers(4, fbos);
    glDeleteBuffers(1, &streamVbo);
    glDeleteVertexArrays(1, &vao);
    // Samplers exist only when Build could create them; samplers[0] is nonzero exactly then.
    if (samplers[0])
        glDeleteSamplers(GFX_MAX_STAGES, samplers);
    // The context is made not current before it is deleted.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    WndSetPictureSize(window, 0, 0);
    WndSdlRelease(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void cDeviceGL::DefaultStates()
{
    // Sets only the cached copies and makes no GL call; the next draw rebuilds the key
    // (keyChanged) and applies the fixed state.
    std::memset(rs, 0, sizeof rs);
    // Depth testing starts on only when an automatic depth buffer was asked for.
    rs[GFXRS_ZENABLE] = params.enableAutoDepthStencil ? 1 : 0;
    rs[GFXRS_FILLMODE] = GFXFILL_SOLID;
    rs[GFXRS_SHADEMODE] = 2;
    rs[GFXRS_ZWRITEENABLE] = 1;
    rs[GFXRS_LASTPIXEL] = 1;
    rs[GFXRS_SRCBLEND] = GFXBLEND_ONE;
    rs[GFXRS_DESTBLEND] = GFXBLEND_ZERO;
    rs[GFXRS_CULLMODE] = GFXCULL_CCW;
    rs[GFXRS_ZFUNC] = GFXCMP_LESSEQUAL;
    rs[GFXRS_ALPHAFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_FOGSTART] = FloatBits(0.0f);
    rs[GFXRS_FOGEND] = FloatBits(1.0f);
    rs[GFXRS_FOGDENSITY] = FloatBits(1.0f);
    // Opaque white.
    rs[GFXRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[GFXRS_CLIPPING] = 1;
    rs[GFXRS_LIGHTING] = 1;
    rs[GFXRS_COLORVERTEX] = 1;
    rs[GFXRS_LOCALVIEWER] = 1;
    rs[GFXRS_DIFFUSEMATERIALSOURCE] = GFXMCS_COLOR1;
    rs[GFXRS_SPECULARMATERIALSOURCE] = GFXMCS_COLOR2;
    rs[GFXRS_COLORWRITEENABLE] = 0xF;
    rs[GFXRS_BLENDOP] = GFXBLENDOP_ADD;
    for (uint32_t s = 0; s < GFX_MAX_STAGES; ++s) {
        std::memset(tss[s], 0, sizeof tss[s]);
        // Stage 0 multiplies the texture by the current colour and takes alpha from the texture;
        // every later stage starts disabled, so the cascade ends after stage 0.
        tss[s][GFXTSS_COLOROP] = s == 0 ? GFXTOP_MODULATE : GFXTOP_DISABLE;
        tss[s][GFXTSS_ALPHAOP] = s == 0 ? GFXTOP_SELECTARG1 : GFXTOP_DISABLE;
        tss[s][GFXTSS_COLORARG1] = GFXTA_TEXTURE;
        tss[s][GFXTSS_COLORARG2] = GFXTA_CURRENT;
        tss[s][GFXTSS_ALPHAARG1] = GFXTA_TEXTURE;
        tss[s][GFXTSS_ALPHAARG2] = GFXTA_CURRENT;
        tss[s][GFXTSS_COLORARG0] = GFXTA_CURRENT;
        tss[s][GFXTSS_ALPHAARG0] = GFXTA_CURRENT;
        tss[s][GFXTSS_RESULTARG] = GFXTA_CURRENT;
        // Stage s reads texture coordinate set s.
        tss[s][GFXTSS_TEXCOORDINDEX] = s;
        tss[s][GFXTSS_ADDRESSU] = tss[s][GFXTSS_ADDRESSV] = tss[s][GFXTSS_ADDRESSW] = GFXTADDRESS_WRAP;
        tss[s][GFXTSS_MAGFILTER] = tss[s][GFXTSS_MINFILTER] = GFXTEXF_POINT;
        tss[s][GFXTSS_MIPFILTER] = GFXTEXF_NONE;
        tss[s][GFXTSS_MAXANISOTROPY] = 1;
    }
    // On Reset this drops the references the stages held.
    for (cTextureGL*& t : textures) {
        if (t)
            t->Release();
        t = nullptr;
    }
    Identity(world);
    Identity(view);
    Identity(proj);
    std::memset(&material, 0, sizeof material);
    std::memset(&light0, 0, sizeof light0);
    light0.type = GFXLIGHT_DIRECTIONAL;
    light0.diffuse = {1, 1, 1, 0};
    light0.direction[2] = 1.0f;
    light0Enabled = 0;
    std::memset(clipPlanes, 0, sizeof clipPlanes);
    // The viewport covers the whole back buffer named in the parameters; MakeBackBuffer's
    // SetRenderTarget sets it again from the real surface.
    vp = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    keyChanged = true;
}

// Called by Build and by Reset. Any earlier pair is released first; target and depth may still
// hold references to them until SetRenderTarget replaces those.
int32_t cDeviceGL::MakeBackBuffer()
{
    MakeCurrent();
    if (backBuffer)
        backBuffer->Release();
    if (depthBuffer)
        depthBuffer->Release();
    backBuffer = depthBuffer = nullptr;
    // A zero size becomes 1 and is written back into params, so Present and the caller of Reset
    // see the size in use.
    uint32_t w = std::max(1u, params.backBufferWidth), h = std::max(1u, params.backBufferHeight);
    params.backBufferWidth = w;
    params.backBufferHeight = h;
    // Only R5G6B5 stays 16-bit; any other format, X8R8G8B8 included, makes an A8R8G8B8 surface,
    // and GetDesc reports that format.
    uint32_t format = params.backBufferFormat == GFXFMT_R5G6B5 ? GFXFMT_R5G6B5 : GFXFMT_A8R8G8B8;
    // Both names are made together; the second is deleted at once when no depth buffer is wanted.
    GLuint rb[2] = {0, 0};
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, format == GFXFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8, (GLsizei)w, (GLsizei)h);
    backBuffer = new cSurfaceGL(this, rb[0], format, w, h);
    if (params.enableAutoDepthStencil) {
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthInternal(params.autoDepthStencilFormat), (GLsizei)w, (GLsizei)h);
        depthBuffer = new cSurfaceGL(this, rb[1], params.autoDepthStencilFormat, w, h);
    } else {
        glDeleteRenderbuffers(1, &rb[1]);
    }
    // fboMain is reused across resets. Its depth attachment is cleared first so that, with no
    // automatic depth buffer, the framebuffer ends up with none.
    glBindFramebuffer(GL_FRAMEBUFFER, fboMain);
    backBuffer->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // D16 has no stencil, so it attaches as depth only; other depth formats are stored with
    // stencil and attach as depth-stencil.
    if (depthBuffer)
        depthBuffer->Attach(GL_FRAMEBUFFER, params.autoDepthStencilFormat == GFXFMT_D16 ? GL_DEPTH_ATTACHMENT
                                                                                           : GL_DEPTH_STENCIL_ATTACHMENT);
    // An incomplete framebuffer fails Build, or leaves Reset returning GFXERR_NOTAVAILABLE with
    // the old target still bound.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        g_log.Print(LOG_RENDER, "GL: the back buffer is incomplete\n");
        return GFXERR_NOTAVAILABLE;
    }
    // Takes its own references to the new pair, binds fboMain and sets the viewport to the whole
    // back buffer.
    SetRenderTarget(backBuffer, depthBuffer);
    // Passes the back buffer's size to the window code; the destructor passes 0 by 0.
    WndSetPictureSize(window, (int)w, (int)h);
    return GFX_OK;
}

// The framebuffers must exist before MakeBackBuffer attaches to fboMain. The vertex array is bound
// here once for the device's life.
int cDeviceGL::Build()
{
    MakeCurrent();
    glGenFramebuffers(1, &fboMain);
    glGenFramebuffers(1, &fboTarget);
    glGenFramebuffers(1, &fboRead);
    glGenFramebuffers(1, &fboDraw);
    glGenBuffers(1, &streamVbo);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // epoxy gives the version as ten times the major number plus the minor one, so 33 means 3.3.
    // Without sampler objects, samplers stays all 0 and ApplySamplers sets texture parameters
    // instead.
    if (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_sampler_objects")) {
        glGenSamplers(GFX_MAX_STAGES, samplers);
        std::memset(samplerState, 0xFF, sizeof samplerState);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Full screen uses the desktop's own mode with no mode switch; the back buffer is scaled into
    // it at Present.
    if (params.windowed == 0)
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Sync to the display only for GFXSWAPEFFECT_COPY_VSYNC; the presentation interval is not
    // consulted.
    SDL_GL_SetSwapInterval(params.swapEffect == GFXSWAPEFFECT_COPY_VSYNC ? 1 : 0);
    return !GfxFailed(MakeBackBuffer());
}

// The context, programs and GL cache survive a reset; the states, stage textures, stream and
// indices return to their defaults.
int32_t cDeviceGL::Reset(tGfxPresentParams* p)
{
    if (!p)
        return GFXERR_INVALIDCALL;
    params = *p;
    MakeCurrent();
    SDL_SetWindowFullscreen(window, params.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_GL_SetSwapInterval(params.swapEffect == GFXSWAPEFFECT_COPY_VSYNC ? 1 : 0);
    // A reset returns every state to its default, as the device it stands for does.
    DefaultStates();
    stream = nullptr;
    indices = nullptr;
    int32_t hr = MakeBackBuffer();
    *p = params;
    return hr;
}

int32_t cDeviceGL::Present()
{
    const auto start = std::chrono::steady_clock::now();
    MakeCurrent();
    int ww = 0, wh = 0;
    // The drawable size is in pixels, which on a high-density display can exceed the window's size
    // in points.
    SDL_GL_GetDrawableSize(window, &ww, &wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fboMain);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The clear for the bars honours the colour mask and the scissor test, so both are opened and
    // the cache updated to match.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    applied.colourMask = 0xF;
    // The picture keeps its aspect: a 4:3 mode on a wide desktop gets black bars at the sides.
    const tWndRect r = WndFitPicture((int)params.backBufferWidth, (int)params.backBufferHeight, ww, wh);
    // Clears only when the picture leaves part of the drawable uncovered, so the bars come out
    // black.
    if (r.w != ww || r.h != wh) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Rows are kept top first: the window's are bottom first. Unscaled, every pixel takes its
    // texel whole, which the nearest filter gives for less.
    const bool unscaled = r.w == (int)params.backBufferWidth && r.h == (int)params.backBufferHeight;
    // The destination's y bounds are swapped to flip the rows: with wh 1080, r.y 0 and r.h 1080,
    // source row 0 (the top) lands at window y 1080, the window's top.
    glBlitFramebuffer(0, 0, (GLint)params.backBufferWidth, (GLint)params.backBufferHeight, r.x, wh - r.y, r.x + r.w,
                      wh - r.y - r.h, GL_COLOR_BUFFER_BIT, unscaled ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    // Present bound the window's framebuffer for drawing; this puts the current target back for
    // the next draw.
    BindTarget();
    g_gfxPresentSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return GFX_OK;
}

// The texture size is queried from this context, where the system's caps report a fixed 2048.
int32_t cDeviceGL::GetDeviceCaps(tGfxCaps* caps)
{
    std::memset(caps, 0, sizeof *caps);
    caps->deviceType = GFXDEVTYPE_HAL;
    caps->caps2 = GFXCAPS2_CANRENDERWINDOWED;
    caps->devCaps = GFXDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->maxSimultaneousTextures = (uint32_t)std::min<GLint>(textureUnits, GFX_MAX_STAGES);
    caps->maxTextureBlendStages = GFX_MAX_STAGES;
    caps->maxUserClipPlanes = GFX_MAX_CLIPPLANES;
    GLint size = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    caps->maxTextureWidth = caps->maxTextureHeight = (uint32_t)size;
    return GFX_OK;
}

// The back buffer with its own depth buffer uses fboMain as attached. Any other pair is attached
// to fboTarget anew each time; both kinds of depth attachment are cleared first, since the
// previous one may have been a renderbuffer or a texture.
void cDeviceGL::BindTarget()
{
    if (target == backBuffer && depth == depthBuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, fboMain);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fboTarget);
    target->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth)
        depth->Attach(GL_FRAMEBUFFER, depth->format == GFXFMT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT);
}

// A null target keeps the current one but still replaces the depth: SetRenderTarget(nullptr,
// nullptr) turns depth off. New references come before the old ones are released, so passing the
// surfaces already bound cannot drop them to 0.
int32_t cDeviceGL::SetRenderTarget(cGfxSurface* t, cGfxSurface* d)
{
    cSurfaceGL* newTarget = t ? static_cast<cSurfaceGL*>(t) : target;
    cSurfaceGL* newDepth = static_cast<cSurfaceGL*>(d);
    if (!newTarget || IsDepthFormat(newTarget->format) || (newDepth && !IsDepthFormat(newDepth->format)))
        return GFXERR_INVALIDCALL;
    MakeCurrent();
    newTarget->AddRef();
    if (newDepth)
        newDepth->AddRef();
    if (target)
        target->Release();
    if (depth)
        depth->Release();
    target = newTarget;
    depth = newDepth;
    BindTarget();
    // The viewport returns to the whole target even when the target is unchanged.
    vp = {0, 0, target->width, target->height, 0.0f, 1.0f};
    ApplyViewport();
    return GFX_OK;
}

// GL row 0 holds the top row, so the blit copies from the top-left corner: an 800x600 source onto
// a 640x480 destination copies the top-left 640x480. GL converts between colour formats during the
// blit.
int32_t cDeviceGL::CopyRects(cGfxSurface* s, cGfxSurface* d)
{
    cSurfaceGL* source = static_cast<cSurfaceGL*>(s);
    cSurfaceGL* destination = static_cast<cSurfaceGL*>(d);
    if (!source || !destination || IsDepthFormat(source->format) || IsDepthFormat(destination->format))
        return GFXERR_INVALIDCALL;
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fboRead);
    source->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fboDraw);
    destination->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    GLint w = (GLint)std::min(source->width, destination->width);
    GLint h = (GLint)std::min(source->height, destination->height);
    // The blit honours the scissor test, so it is switched off.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    applied.colourMask = 0xF;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit left fboRead and fboDraw bound; this binds the current target for both reading and
    // drawing again.
    BindTarget();
    return GFX_OK;
}

void cDeviceGL::ApplyViewport()
{
    // vp.y goes to GL as it stands; with rows stored top first it measures from the top row.
    glViewport((GLint)vp.x, (GLint)vp.y, (GLsizei)vp.width, (GLsizei)vp.height);
    glDepthRange(vp.minZ, vp.maxZ);
}

// An ARGB clear colour 0x80FF0000 becomes red 1, green 0, blue 0 and alpha 128/255. Depth is
// cleared only with a depth surface bound, and stencil only when that surface is not D16. The
// colour and depth masks are opened so the clear reaches every bit, and the cache records them.
int32_t cDeviceGL::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    MakeCurrent();
    GLbitfield mask = 0;
    if (flags & GFXCLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        applied.colourMask = 0xF;
        glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                     (colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & GFXCLEAR_ZBUFFER) && depth) {
        glDepthMask(GL_TRUE);
        applied.depthMask = 1;
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & GFXCLEAR_STENCIL) && depth && depth->format != GFXFMT_D16) {
        glStencilMask(0xFF);
        glClearStencil((GLint)stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Only the viewport is cleared.
    glEnable(GL_SCISSOR_TEST);
    glScissor((GLint)vp.x, (GLint)vp.y, (GLsizei)vp.width, (GLsizei)vp.height);
    if (mask)
        glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    return GFX_OK;
}

// Only world, view and projection exist. Matrices reach the shader as uniforms compared at each
// draw, so setting one leaves the program key alone.
int32_t cDeviceGL::SetTransform(int which, const float m[16])
{
    float* dest = which == GFXTS_WORLD ? world : which == GFXTS_VIEW ? view : which == GFXTS_PROJECTION ? proj : nullptr;
    if (!dest)
        return GFXERR_INVALIDCALL;
    std::memcpy(dest, m, 16 * sizeof(float));
    return GFX_OK;
}

int32_t cDeviceGL::GetTransform(int which, float m[16])
{
    const float* src = which == GFXTS_WORLD ? world : which == GFXTS_VIEW ? view : which == GFXTS_PROJECTION ? proj : nullptr;
    if (!src)
        return GFXERR_INVALIDCALL;
    std::memcpy(m, src, 16 * sizeof(float));
    return GFX_OK;
}

int32_t cDeviceGL::SetViewport(const tGfxViewport* v)
{
    // The viewport must be non-empty and lie inside the target: on 640x480, x 600 with width 100
    // reaches 700 and fails. The 64-bit sums keep huge values from wrapping past the check.
    if (!v || !target || v->width == 0 || v->height == 0 || (uint64_t)v->x + v->width > target->width ||
        (uint64_t)v->y + v->height > target->height)
        return GFXERR_INVALIDCALL;
    vp = *v;
    MakeCurrent();
    ApplyViewport();
    return GFX_OK;
}

int32_t cDeviceGL::SetLight(uint32_t index, const tGfxLight* light)
{
    // Only light 0 is ever used.
    if (index != 0 || !light || light->type != GFXLIGHT_DIRECTIONAL)
        return GFXERR_INVALIDCALL;
    light0 = *light;
    return GFX_OK;
}

// Whether light 0 is on is part of the program key, so only a real change sets keyChanged.
int32_t cDeviceGL::LightEnable(uint32_t index, int enable)
{
    if (index != 0)
        return GFXERR_INVALIDCALL;
    if (light0Enabled != (enable ? 1 : 0))
        keyChanged = true;
    light0Enabled = enable ? 1 : 0;
    return GFX_OK;
}

int32_t cDeviceGL::SetClipPlane(uint32_t index, const float plane[4])
{
    if (index >= GFX_MAX_CLIPPLANES)
        return GFXERR_INVALIDCALL;
    std::memcpy(clipPlanes[index], plane, 4 * sizeof(float));
    return GFX_OK;
}

// Any change marks the key stale, even for states that end as uniforms or GL state such as fog
// colour; the next draw then rebuilds the key and finds the same program in the map.
int32_t cDeviceGL::SetRenderState(int state, uint32_t value)
{
    if (state < 0 || state >= GFXRS_COUNT)
        return GFXERR_INVALIDCALL;
    if (rs[state] != value) {
        rs[state] = value;
        keyChanged = true;
    }
    return GFX_OK;
}

int32_t cDeviceGL::GetRenderState(int state, uint32_t* value)
{
    if (state < 0 || state >= GFXRS_COUNT)
        return GFXERR_INVALIDCALL;
    *value = rs[state];
    return GFX_OK;
}

// The key records which stages have a texture, not which texture, so keyChanged is set only when a
// stage goes from empty to filled or back.
int32_t cDeviceGL::SetTexture(uint32_t stage, cGfxTexture* texture)
{
    if (stage >= GFX_MAX_STAGES)
        return GFXERR_INVALIDCALL;
    cTextureGL* t = static_cast<cTextureGL*>(texture);
    if (t)
        t->AddRef();
    if (!textures[stage] != !t)
        keyChanged = true;
    if (textures[stage])
        textures[stage]->Release();
    textures[stage] = t;
    return GFX_OK;
}

// Sampler states such as filters also mark the key stale, though ApplySamplers reads them directly
// from tss.
int32_t cDeviceGL::SetTextureStageState(uint32_t stage, int type, uint32_t value)
{
    if (stage >= GFX_MAX_STAGES || type < 0 || type >= GFXTSS_COUNT)
        return GFXERR_INVALIDCALL;
    if (tss[stage][type] != value) {
        tss[stage][type] = value;
        keyChanged = true;
    }
    return GFX_OK;
}

int32_t cDeviceGL::GetTextureStageState(uint32_t stage, int type, uint32_t* value)
{
    if (stage >= GFX_MAX_STAGES || type < 0 || type >= GFXTSS_COUNT)
        return GFXERR_INVALIDCALL;
    *value = tss[stage][type];
    return GFX_OK;
}

int32_t cDeviceGL::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool,
                                      cGfxVertexBuffer** buffer)
{
    // Lengths from 1 byte to 2^30 bytes are accepted; usage, format and pool are not consulted,
    // and every buffer gets a shadow copy and a GL buffer.
    if (length == 0 || length > (1u << 30))
        return GFXERR_INVALIDCALL;
    *buffer = new cVertexBufferGL(this, length, GL_ARRAY_BUFFER);
    return GFX_OK;
}

int32_t cDeviceGL::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool,
                                     cGfxIndexBuffer** buffer)
{
    // Only 16-bit indices, matching the GL_UNSIGNED_SHORT that DrawIndexedPrimitive draws with.
    if (length == 0 || length > (1u << 30) || format != GFXFMT_INDEX16)
        return GFXERR_INVALIDCALL;
    *buffer = new cIndexBufferGL(this, length, GL_ELEMENT_ARRAY_BUFFER);
    return GFX_OK;
}

int32_t cDeviceGL::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                 int pool, cGfxTexture** texture)
{
    tFormatGL gl;
    GLint maxSize = 2048;
    MakeCurrent();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The size limit is queried from the context, so it matches what GL will allocate.
    if (!FormatGL(format, &gl) || width == 0 || height == 0 || width > (uint32_t)maxSize ||
        height > (uint32_t)maxSize)
        return GFXERR_INVALIDCALL;
    // Compressed textures cannot be render targets, and they need the S3TC extension.
    if (gl.compressed && ((usage & GFXUSAGE_RENDERTARGET) || !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")))
        return GFXERR_NOTAVAILABLE;
    // full counts the levels down to 1x1: 256x64 stops at full = 9, when both 256 >> 9 and 64 >> 9
    // are 0. levels 0 or above 9 becomes 9.
    uint32_t full = 1;
    while ((width >> full) || (height >> full))
        ++full;
    if (levels == 0 || levels > full)
        levels = full;
    *texture = new cTextureGL(this, width, height, levels, usage, format);
    return GFX_OK;
}

int32_t cDeviceGL::SetStreamSource(uint32_t s, cGfxVertexBuffer* buffer, uint32_t stride)
{
    // Only stream 0. A null buffer or stride 0 is accepted here, but DrawPrimitive then fails.
    if (s != 0)
        return GFXERR_INVALIDCALL;
    stream = static_cast<cVertexBufferGL*>(buffer);
    streamStride = stride;
    return GFX_OK;
}

int32_t cDeviceGL::SetIndices(cGfxIndexBuffer* buffer, uint32_t base)
{
    // The base vertex is applied at draw time as an offset on the attribute pointers.
    indices = static_cast<cIndexBufferGL*>(buffer);
    baseVertex = base;
    return GFX_OK;
}

GLenum CompareGL(uint32_t f)
{
    // Indexed by the device's compare value, so GFXCMP_LESSEQUAL (4) gives GL_LEQUAL; 0 and values
    // above 8 give GL_ALWAYS.
    static const GLenum table[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f < 9 ? table[f] : GL_ALWAYS;
}

GLenum BlendGL(uint32_t b)
{
    // Entry 0 is padding. The two "both" entries are replaced in ApplyFixedState; values above 13
    // give GL_ONE.
    static const GLenum table[14] = {GL_ONE,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA};
    return b < 14 ? table[b] : GL_ONE;
}

// Sets the cached value and says whether it changed.
template <class T>
bool Change(T& cached, T value)
{
    if (cached == value)
        return false;
    cached = value;
    return true;
}

void Enable(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Each piece of GL state is sent only when it differs from the cache. Blend factors and the blend
// equation are looked at only while blending is on, since GL ignores them otherwise.
void cDeviceGL::ApplyFixedState()
{
    tApplied& a = applied;
    const bool blend = rs[GFXRS_ALPHABLENDENABLE] != 0;
    if (Change(a.blend, (uint32_t)blend))
        Enable(GL_BLEND, blend);
    if (blend) {
        GLenum src = BlendGL(rs[GFXRS_SRCBLEND]), dst = BlendGL(rs[GFXRS_DESTBLEND]);
        // The "both" factors set the destination from the source.
        if (rs[GFXRS_SRCBLEND] == GFXBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[GFXRS_SRCBLEND] == GFXBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        // Both caches take their new value before the test.
        const bool srcChanged = Change(a.srcBlend, (uint32_t)src);
        const bool dstChanged = Change(a.dstBlend, (uint32_t)dst);
        if (srcChanged || dstChanged)
            glBlendFunc(src, dst);
        // Indexed by GFXRS_BLENDOP; 0 and values above 5 add.
        static const GLenum ops[6] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                      GL_MIN, GL_MAX};
        GLenum op = rs[GFXRS_BLENDOP] < 6 ? ops[rs[GFXRS_BLENDOP]] : GL_FUNC_ADD;
        if (Change(a.blendEquation, (uint32_t)op))
            glBlendEquation(op);
    }
    // Depth testing and writing need a depth surface bound; with none, both stay off whatever the
    // render states say.
    const bool depthTest = rs[GFXRS_ZENABLE] && depth;
    if (Change(a.depthTest, (uint32_t)depthTest))
        Enable(GL_DEPTH_TEST, depthTest);
    if (depthTest && Change(a.depthFunc, (uint32_t)CompareGL(rs[GFXRS_ZFUNC])))
        glDepthFunc(CompareGL(rs[GFXRS_ZFUNC]));
    const bool depthMask = rs[GFXRS_ZWRITEENABLE] && depth;
    if (Change(a.depthMask, (uint32_t)depthMask))
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
    // Screen rows run top first here, so the device's clockwise is GL's counter-clockwise.
    const uint32_t cull = rs[GFXRS_CULLMODE] == GFXCULL_CW || rs[GFXRS_CULLMODE] == GFXCULL_CCW;
    if (Change(a.cull, cull)) {
        Enable(GL_CULL_FACE, cull != 0);
        if (cull)
            glCullFace(GL_BACK);
    }
    if (cull) {
        GLenum front = rs[GFXRS_CULLMODE] == GFXCULL_CW ? GL_CW : GL_CCW;
        if (Change(a.frontFace, (uint32_t)front))
            glFrontFace(front);
    }
    // GFXFILL_SOLID, and any unknown value, fills.
    GLenum polygon = rs[GFXRS_FILLMODE] == GFXFILL_POINT       ? GL_POINT
                     : rs[GFXRS_FILLMODE] == GFXFILL_WIREFRAME ? GL_LINE
                                                               : GL_FILL;
    if (Change(a.polygonMode, (uint32_t)polygon))
        glPolygonMode(GL_FRONT_AND_BACK, polygon);
    // Bit 0 writes red, bit 1 green, bit 2 blue and bit 3 alpha.
    uint32_t cw = rs[GFXRS_COLORWRITEENABLE] & 0xF;
    if (Change(a.colourMask, cw))
        glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    // Only planes whose bit changed are switched, or all six when the cache is unknown: going from
    // 0b000011 to 0b000110 switches planes 0 and 2.
    uint32_t clip = rs[GFXRS_CLIPPLANEENABLE] & ((1u << GFX_MAX_CLIPPLANES) - 1);
    uint32_t was = a.clipEnables;
    if (Change(a.clipEnables, clip))
        for (int i = 0; i < GFX_MAX_CLIPPLANES; ++i)
            if (was == ~0u || ((was ^ clip) & (1u << i)))
                Enable(GL_CLIP_DISTANCE0 + i, (clip & (1u << i)) != 0);
}

// Only stages below the key's stage count are touched; units above it keep whatever they last had
// bound.
void cDeviceGL::ApplySamplers(const tProgramKey& key)
{
    for (int s = 0; s < key.stageCount; ++s) {
        cTextureGL* t = textures[s];
        if (Change(applied.texture[s], t ? t->name : 0)) {
            SelectUnit((uint32_t)s);
            glBindTexture(GL_TEXTURE_2D, t ? t->name : 0);
        }
        if (!t)
            continue;
        const uint32_t* st = tss[s];
        // A single-level texture ignores the mip filter. MINFILTER LINEAR with MIPFILTER LINEAR on
        // a 9-level texture gives GL_LINEAR_MIPMAP_LINEAR.
        uint32_t mip = t->levels > 1 ? st[GFXTSS_MIPFILTER] : GFXTEXF_NONE;
        // Anisotropic counts as linear; GFXTSS_MAXANISOTROPY is not sent.
        uint32_t minLinear = st[GFXTSS_MINFILTER] >= GFXTEXF_LINEAR;
        GLint minFilter = mip == GFXTEXF_NONE ? (minLinear ? GL_LINEAR : GL_NEAREST)
                          : mip == GFXTEXF_POINT ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                 : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
        GLint magFilter = st[GFXTSS_MAGFILTER] >= GFXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        // WRAP, and any unknown value, repeats.
        auto wrap = [](uint32_t a) -> GLint {
            switch (a) {
            case GFXTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case GFXTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case GFXTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            case GFXTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
            default: return GL_REPEAT;
            }
        };
        // Word 4 is the border colour, word 5 the most detailed level, capped at the last level,
        // and words 6 and 7 are padding. Wrapping along W is not included.
        const uint32_t want[8] = {(uint32_t)minFilter, (uint32_t)magFilter, (uint32_t)wrap(st[GFXTSS_ADDRESSU]),
                                  (uint32_t)wrap(st[GFXTSS_ADDRESSV]), st[GFXTSS_BORDERCOLOR],
                                  std::min(st[GFXTSS_MAXMIPLEVEL], t->levels - 1), 0, 0};
        uint32_t b = st[GFXTSS_BORDERCOLOR];
        const float border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                                 (b >> 24) / 255.0f};
        // The same parameters on the stage's sampler or, without samplers, on the texture.
        auto set = [&](auto parameteri, auto parameterfv, GLuint object) {
            parameteri(object, GL_TEXTURE_MIN_FILTER, minFilter);
            parameteri(object, GL_TEXTURE_MAG_FILTER, magFilter);
            parameteri(object, GL_TEXTURE_WRAP_S, (GLint)want[2]);
            parameteri(object, GL_TEXTURE_WRAP_T, (GLint)want[3]);
            parameterfv(object, GL_TEXTURE_BORDER_COLOR, border);
        };
        // Each stage has its own sampler, so the same texture in two stages keeps separate
        // settings. Only the first six words are compared and copied.
        if (samplers[s]) {
            if (Change(applied.sampler[s], samplers[s]))
                glBindSampler((GLuint)s, samplers[s]);
            if (std::memcmp(want, samplerState[s], sizeof samplerState[s]) != 0) {
                std::memcpy(samplerState[s], want, sizeof samplerState[s]);
                set(glSamplerParameteri, glSamplerParameterfv, samplers[s]);
                // The most detailed level used.
                glSamplerParameterf(samplers[s], GL_TEXTURE_MIN_LOD, (float)want[5]);
            }
            continue;
        }
        // Without samplers the cache lives on the texture, since the parameters are texture state:
        // one texture in two stages with different settings is set again at each draw.
        if (std::memcmp(want, t->sampler, sizeof want) == 0)
            continue;
        std::memcpy(t->sampler, want, sizeof want);
        SelectUnit((uint32_t)s);
        set(glTexParameteri, glTexParameterfv, GL_TEXTURE_2D);
        // BASE_LEVEL stands in for the sampler path's MIN_LOD: with GFXTSS_MAXMIPLEVEL 2, levels 0
        // and 1 are skipped.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, (GLint)want[5]);
    }
}

// Whatever BuildProgramGL returns is stored, a failed one included, so a key that fails is not
// built again on later draws; Prepare refuses to draw with it.
tProgramGL* cDeviceGL::ProgramFor(const tProgramKey& key)
{
    auto it = programs.find(key);
    if (it != programs.end())
        return it->second;
    tProgramGL* program = BuildProgramGL(key);
    // Building leaves the new program in use.
    applied.program = ~0u;
    programs[key] = program;
    return program;
}

// Whether a uniform needs sending: the program has it and it has not this value yet (or none yet).
template <class T>
bool Send(GLint location, bool all, T& last, const T& value)
{
    // Bytes are compared with memcmp, so 0.0 and -0.0 count as different values.
    if (location < 0 || (!all && std::memcmp(&last, &value, sizeof value) == 0))
        return false;
    std::memcpy(&last, &value, sizeof value);
    return true;
}

void SendColour(GLint location, bool all, uint32_t& last, uint32_t c)
{
    // Converts an ARGB word into a vector of red, green, blue and alpha from 0 to 1.
    if (Send(location, all, last, c))
        glUniform4f(location, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                    (c >> 24) / 255.0f);
}

void SendColourValue(GLint location, bool all, tGfxColourValue& last, const tGfxColourValue& c)
{
    if (Send(location, all, last, c))
        glUniform4f(location, c.r, c.g, c.b, c.a);
}

// Order: program for the key, GL fixed state, samplers, uniforms, then the vertex layout; a
// missing program stops the draw before any of the rest.
bool cDeviceGL::Prepare(GLuint vbo, const uint8_t* base, uint32_t stride)
{
    if (keyChanged || !lastProgram) {
        // One bit per stage that holds a texture: textures in stages 0 and 2 give 0b101.
        uint32_t textureMask = 0;
        for (int s = 0; s < GFX_MAX_STAGES; ++s)
            textureMask |= textures[s] ? 1u << s : 0;
        MakeProgramKey(fvf, rs, tss, light0Enabled, textureMask, &lastKey);
        lastProgram = ProgramFor(lastKey);
        keyChanged = false;
    }
    tProgramGL* program = lastProgram;
    if (!program || !program->program)
        return false;
    if (Change(applied.program, program->program))
        glUseProgram(program->program);
    ApplyFixedState();
    ApplySamplers(lastKey);

    tProgramGL& p = *program;
    tUniformValues& last = p.last;
    // Uniform values belong to the program object, so each program keeps its own last values, and
    // its first use sends all of them.
    const bool all = !p.uniformsSet;
    p.uniformsSet = true;
    typedef float tMatrix[16];
    if (Send<tMatrix>(p.world, all, last.world, world))
        glUniformMatrix4fv(p.world, 1, GL_FALSE, world);
    if (Send<tMatrix>(p.view, all, last.view, view))
        glUniformMatrix4fv(p.view, 1, GL_FALSE, view);
    if (Send<tMatrix>(p.proj, all, last.proj, proj))
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, proj);
    typedef float tVec4[4];
    const tVec4 screen = {(float)vp.x, (float)vp.y, (float)vp.width, (float)vp.height};
    if (Send<tVec4>(p.screen, all, last.screen, screen))
        glUniform4fv(p.screen, 1, screen);
    for (int i = 0; i < GFX_MAX_CLIPPLANES; ++i)
        if (Send<tVec4>(p.clip[i], all, last.clip[i], clipPlanes[i]))
            glUniform4fv(p.clip[i], 1, clipPlanes[i]);
    SendColourValue(p.matDiffuse, all, last.matDiffuse, material.diffuse);
    SendColourValue(p.matAmbient, all, last.matAmbient, material.ambient);
    SendColourValue(p.matSpecular, all, last.matSpecular, material.specular);
    SendColourValue(p.matEmissive, all, last.matEmissive, material.emissive);
    if (Send(p.matPower, all, last.matPower, material.power))
        glUniform1f(p.matPower, material.power);
    SendColour(p.ambient, all, last.ambient, rs[GFXRS_AMBIENT]);
    typedef float tVec3[3];
    if (Send<tVec3>(p.lightDir, all, last.lightDir, light0.direction))
        glUniform3fv(p.lightDir, 1, light0.direction);
    SendColourValue(p.lightDiffuse, all, last.lightDiffuse, light0.diffuse);
    SendColourValue(p.lightSpecular, all, last.lightSpecular, light0.specular);
    SendColourValue(p.lightAmbient, all, last.lightAmbient, light0.ambient);
    typedef float tVec2[2];
    // Fog start and end come out of their render-state bits as floats; density is not sent here.
    const tVec2 fog = {BitsFloat(rs[GFXRS_FOGSTART]), BitsFloat(rs[GFXRS_FOGEND])};
    if (Send<tVec2>(p.fog, all, last.fog, fog))
        glUniform2fv(p.fog, 1, fog);
    SendColour(p.fogColour, all, last.fogColour, rs[GFXRS_FOGCOLOR]);
    SendColour(p.tfactor, all, last.tfactor, rs[GFXRS_TEXTUREFACTOR]);
    // Only the low 8 bits of the alpha reference count, sent as an integer from 0 to 255.
    const uint32_t alphaRef = rs[GFXRS_ALPHAREF] & 0xFF;
    if (Send(p.alphaRef, all, last.alphaRef, alphaRef))
        glUniform1i(p.alphaRef, (GLint)alphaRef);

    // The vertex layout: position, normal, point size, diffuse, specular, texture coordinates;
    // the same buffer, offset, stride and format as the last draw's keep it. Every cache takes its
    // new value, so none of the tests may cut the others short.
    bool layoutChanged = Change(applied.layoutBuffer, vbo);
    layoutChanged |= Change(applied.layoutBase, (uintptr_t)base);
    layoutChanged |= Change(applied.layoutStride, stride);
    layoutChanged |= Change(applied.layoutFvf, fvf);
    if (!layoutChanged)
        return true;
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Offsets build up in the same order and sizes as GfxFvfSize.
    uint32_t offset = 0;
    // With a bound buffer, base is null and the pointers are byte offsets into it.
    auto at = [&](uint32_t off) { return (const void*)((uintptr_t)base + off); };
    // Pre-transformed positions carry four floats, x, y, z and rhw; others carry three.
    bool rhw = (fvf & GFXFVF_POSITION_MASK) == GFXFVF_XYZRHW;
    glEnableVertexAttribArray(ATTR_POS);
    glVertexAttribPointer(ATTR_POS, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, at(offset));
    offset += rhw ? 16 : 12;
    auto attribute = [&](int index, bool present, GLint size, GLenum type, GLboolean norm, uint32_t bytes) {
        if (!present) {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, norm, (GLsizei)stride, at(offset));
        offset += bytes;
    };
    attribute(ATTR_NORMAL, (fvf & GFXFVF_NORMAL) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    // Point size takes its 4 bytes but feeds no attribute.
    if (fvf & GFXFVF_PSIZE)
        offset += 4;
    // GL_BGRA as the size with normalised bytes reads the memory bytes B, G, R, A as a vector of
    // red, green, blue and alpha, so the ARGB word 0xFF336699 gives red 0x33/255.
    attribute(ATTR_DIFFUSE, (fvf & GFXFVF_DIFFUSE) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    attribute(ATTR_SPECULAR, (fvf & GFXFVF_SPECULAR) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    uint32_t texCount = (fvf & GFXFVF_TEXCOUNT_MASK) >> GFXFVF_TEXCOUNT_SHIFT;
    // Every set holds two floats; the attributes of all eight sets are enabled or disabled, so
    // sets left over from an earlier layout are switched off.
    for (uint32_t t = 0; t < 8; ++t)
        attribute(ATTR_TEX0 + (int)t, t < texCount, 2, GL_FLOAT, GL_FALSE, 8);
    return true;
}

// Turns a primitive count into a vertex count: 10 triangles take 30 vertices as a list and 12 as a
// strip or fan. An unknown type gives 0 vertices, which makes the draw fail.
GLenum ModeGL(int type, uint32_t count, uint32_t* vertices)
{
    switch (type) {
    case GFXPT_POINTLIST: *vertices = count; return GL_POINTS;
    case GFXPT_LINELIST: *vertices = 2 * count; return GL_LINES;
    case GFXPT_LINESTRIP: *vertices = count + 1; return GL_LINE_STRIP;
    case GFXPT_TRIANGLELIST: *vertices = 3 * count; return GL_TRIANGLES;
    case GFXPT_TRIANGLESTRIP: *vertices = count + 2; return GL_TRIANGLE_STRIP;
    case GFXPT_TRIANGLEFAN: *vertices = count + 2; return GL_TRIANGLE_FAN;
    default: *vertices = 0; return GL_POINTS;
    }
}

int32_t cDeviceGL::DrawPrimitive(int type, uint32_t startVertex, uint32_t count)
{
    uint32_t n;
    GLenum mode = ModeGL(type, count, &n);
    if (!stream || !streamStride || !n)
        return GFXERR_INVALIDCALL;
    // The last vertex must lie inside the buffer: with 1000 bytes and stride 20 there are 50
    // vertices, so start 40 with 4 listed triangles (12 vertices) needs 52 and fails.
    if ((uint64_t)(startVertex + (uint64_t)n) * streamStride > stream->Size())
        return GFXERR_INVALIDCALL;
    MakeCurrent();
    stream->Upload();
    // A null base makes the attribute pointers byte offsets into the stream's buffer.
    if (!Prepare(stream->name, nullptr, streamStride))
        return GFXERR_INVALIDCALL;
    glDrawArrays(mode, (GLint)startVertex, (GLsizei)n);
    return GFX_OK;
}

int32_t cDeviceGL::DrawIndexedPrimitive(int type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                        uint32_t count)
{
    uint32_t n;
    GLenum mode = ModeGL(type, count, &n);
    if (!stream || !streamStride || !indices || !n)
        return GFXERR_INVALIDCALL;
    // Indices are 2 bytes each: a 600-byte buffer holds 300, so start 290 with 5 listed triangles
    // (15 indices) needs 305 and fails.
    if ((uint64_t)(startIndex + (uint64_t)n) * 2 > indices->Size())
        return GFXERR_INVALIDCALL;
    MakeCurrent();
    stream->Upload();
    indices->Upload();
    // The base vertex moves the attribute pointers.
    if (!Prepare(stream->name, reinterpret_cast<const uint8_t*>((uintptr_t)baseVertex * streamStride), streamStride))
        return GFXERR_INVALIDCALL;
    // The element binding lives in the single vertex array, so it stays bound between draws and is
    // sent only when the buffer changes.
    if (Change(applied.elements, indices->name))
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
    // The last argument is a byte offset into the bound element buffer: startIndex 10 starts at
    // byte 20.
    glDrawElements(mode, (GLsizei)n, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>((uintptr_t)startIndex * 2));
    return GFX_OK;
}

int32_t cDeviceGL::DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride)
{
    uint32_t n;
    GLenum mode = ModeGL(type, count, &n);
    if (!vertices || !stride || !n)
        return GFXERR_INVALIDCALL;
    MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
    // Each call gives the buffer new storage holding exactly n times stride bytes, so earlier
    // draws still queued keep their own data.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)n * stride, vertices, GL_STREAM_DRAW);
    if (!Prepare(streamVbo, nullptr, stride))
        return GFXERR_INVALIDCALL;
    glDrawArrays(mode, 0, (GLsizei)n);
    // Drawing from memory leaves no stream bound.
    stream = nullptr;
    return GFX_OK;
}

// --- the system ----------------------------------------------------------------------------

class cSystemGL : public cGfxSystem {
public:
    cSystemGL();
    // Balances the video-subsystem count that GfxCreateSystemGL took for this system.
    ~cSystemGL() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    // One adapter, SDL's display 0.
    uint32_t GetAdapterCount() override { return 1; }
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, tGfxAdapterIdentifier* id) override;
    int32_t GetAdapterDisplayMode(uint32_t adapter, tGfxDisplayMode* mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter) override { return adapter == 0 ? (uint32_t)modes.size() : 0; }
    int32_t EnumAdapterModes(uint32_t adapter, uint32_t index, tGfxDisplayMode* mode) override
    {
        if (adapter != 0 || index >= modes.size())
            return GFXERR_INVALIDCALL;
        *mode = modes[index];
        return GFX_OK;
    }
    int32_t GetDeviceCaps(uint32_t adapter, int deviceType, tGfxCaps* caps) override;
    int32_t CheckDeviceType(uint32_t adapter, int deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                            int windowed) override
    {
        // Only the display format is checked; the back buffer format and windowed flag are not
        // consulted.
        bool colour = displayFormat == GFXFMT_X8R8G8B8 || displayFormat == GFXFMT_A8R8G8B8 ||
                      displayFormat == GFXFMT_R5G6B5;
        return adapter == 0 && deviceType == GFXDEVTYPE_HAL && colour ? GFX_OK : GFXERR_NOTAVAILABLE;
    }
    int32_t CheckDeviceFormat(uint32_t adapter, int deviceType, uint32_t adapterFormat, uint32_t usage,
                              int resourceType, uint32_t format) override
    {
        // Only D16 and D24S8 are offered as depth formats, though a device maps any depth format
        // it is given.
        if (usage & GFXUSAGE_DEPTHSTENCIL)
            return format == GFXFMT_D16 || format == GFXFMT_D24S8 ? GFX_OK : GFXERR_NOTAVAILABLE;
        tFormatGL gl;
        // Any format FormatGL maps is reported as available; the S3TC extension is checked later,
        // by CreateTexture.
        return FormatGL(format, &gl) ? GFX_OK : GFXERR_NOTAVAILABLE;
    }
    // 16-bit depth goes with 16-bit colour, 24-bit depth and stencil with 32-bit.
    int32_t CheckDepthStencilMatch(uint32_t adapter, int deviceType, uint32_t adapterFormat, uint32_t renderTargetFormat,
                                   uint32_t depthFormat) override
    {
        // 32-bit colour goes with D24S8 only and anything else with D16 only: R5G6B5 with D24S8 is
        // refused.
        bool deep = renderTargetFormat == GFXFMT_X8R8G8B8 || renderTargetFormat == GFXFMT_A8R8G8B8;
        return depthFormat == (deep ? GFXFMT_D24S8 : GFXFMT_D16) ? GFX_OK : GFXERR_NOTAVAILABLE;
    }
    int32_t CreateDevice(uint32_t adapter, int deviceType, tWndHandle window, uint32_t behaviour,
                         tGfxPresentParams* params, cGfxDevice** device) override;

    std::vector<tGfxDisplayMode> modes;
    // Kept when SDL cannot report the desktop mode.
    tGfxDisplayMode desktop = {640, 480, 0, GFXFMT_X8R8G8B8};
    // -1 until GetDeviceCaps has probed a context.
    GLint textureUnits = -1;
};

// 16 bits per pixel or fewer counts as R5G6B5; anything deeper, 24-bit included, as X8R8G8B8.
uint32_t FormatOfSdl(Uint32 sdlFormat)
{
    return SDL_BITSPERPIXEL(sdlFormat) <= 16 ? GFXFMT_R5G6B5 : GFXFMT_X8R8G8B8;
}

cSystemGL::cSystemGL()
{
    SDL_DisplayMode d;
    if (SDL_GetDesktopDisplayMode(0, &d) == 0)
        desktop = {(uint32_t)d.w, (uint32_t)d.h, (uint32_t)d.refresh_rate, FormatOfSdl(d.format)};
    int count = SDL_GetNumDisplayModes(0);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            continue;
        // The display's own modes come first, with their refresh rates.
        modes.push_back({(uint32_t)m.w, (uint32_t)m.h, (uint32_t)m.refresh_rate, FormatOfSdl(m.format)});
        sizes.push_back({(uint32_t)m.w, (uint32_t)m.h});
    }
    // The back buffer is scaled into the window at present, so the usual sizes up to the desktop's
    // are offered even where the display lists only its own.
    static const uint32_t common[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                         {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1600, 900},
                                         {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};
    // Only sizes within the desktop on both sides: on 1920x1080, 1600x1200, 1920x1200 and
    // 2560x1440 are left out.
    for (const auto& c : common)
        if (c[0] <= desktop.width && c[1] <= desktop.height)
            sizes.push_back({c[0], c[1]});
    // Every size also in 32 and in 16 bits: the game must start where the display has only one depth.
    for (const auto& s : sizes) {
        // Each size listed so far goes in twice more, with refresh 0, once per depth; a size from
        // the display list can therefore appear more than once.
        modes.push_back({s.first, s.second, 0, GFXFMT_X8R8G8B8});
        modes.push_back({s.first, s.second, 0, GFXFMT_R5G6B5});
    }
}

int32_t cSystemGL::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, tGfxAdapterIdentifier* id)
{
    if (adapter != 0)
        return GFXERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    // The flags are not consulted; snprintf cuts both strings to fit their 512-byte fields.
    std::snprintf(id->driver, sizeof id->driver, "OpenGL (%s)", SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "");
    std::snprintf(id->description, sizeof id->description, "%s", SDL_GetDisplayName(0) ? SDL_GetDisplayName(0) : "display 0");
    return GFX_OK;
}

int32_t cSystemGL::GetAdapterDisplayMode(uint32_t adapter, tGfxDisplayMode* mode)
{
    if (adapter != 0)
        return GFXERR_INVALIDCALL;
    *mode = desktop;
    return GFX_OK;
}

// Must run before each SDL_GL_CreateContext. The window's own framebuffer gets no depth or
// stencil, since drawing goes to fboMain and the window only receives Present's blit.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

int32_t cSystemGL::GetDeviceCaps(uint32_t adapter, int deviceType, tGfxCaps* caps)
{
    // The caps are cleared and the device type filled in even when the call fails.
    std::memset(caps, 0, sizeof *caps);
    caps->deviceType = deviceType;
    if (adapter != 0 || deviceType != GFXDEVTYPE_HAL)
        return GFXERR_NOTAVAILABLE;
    if (textureUnits < 0) {
        // The units are a property of the GL: ask a throw-away context once.
        textureUnits = 1;
        SetContextAttributes();
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        // Creating the probe context makes it current, so the previous context and window are
        // saved here and made current again afterwards.
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext context = probe ? SDL_GL_CreateContext(probe) : nullptr;
        if (context) {
            glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
            SDL_GL_DeleteContext(context);
        }
        if (probe)
            SDL_DestroyWindow(probe);
        if (previous)
            SDL_GL_MakeCurrent(previousWindow, previous);
    }
    caps->caps2 = GFXCAPS2_CANRENDERWINDOWED;
    caps->devCaps = GFXDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->maxSimultaneousTextures = (uint32_t)std::min<GLint>(textureUnits, GFX_MAX_STAGES);
    caps->maxTextureBlendStages = GFX_MAX_STAGES;
    caps->maxUserClipPlanes = GFX_MAX_CLIPPLANES;
    // A fixed value here; the device's own GetDeviceCaps asks its context.
    caps->maxTextureWidth = caps->maxTextureHeight = 2048;
    return GFX_OK;
}

int32_t cSystemGL::CreateDevice(uint32_t adapter, int deviceType, tWndHandle window, uint32_t behaviour,
                                tGfxPresentParams* params, cGfxDevice** out)
{
    *out = nullptr;
    // The window in the parameters takes precedence over the argument; the window must have been
    // created for OpenGL. The behaviour flags are not consulted.
    SDL_Window* sdl = WndSdlWindow(params && params->deviceWindow ? params->deviceWindow : window);
    if (adapter != 0 || deviceType != GFXDEVTYPE_HAL || !params || !sdl ||
        !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return GFXERR_INVALIDCALL;
    SetContextAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) {
        g_log.Print(LOG_RENDER, "GL: no context: %s\n", SDL_GetError());
        return GFXERR_NOTAVAILABLE;
    }
    // The context must be current for epoxy to report its version and for GL queries.
    SDL_GL_MakeCurrent(sdl, context);
    // Below 3.0 is refused: a 2.1 context reports 21 and is logged as 2.1.
    if (epoxy_gl_version() < 30) {
        g_log.Print(LOG_RENDER, "GL: version %d.%d is too old\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        SDL_GL_DeleteContext(context);
        return GFXERR_NOTAVAILABLE;
    }
    g_log.Print(LOG_RENDER, "GL: %s, %s\n", (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // From here the device owns the context, and its destructor deletes it.
    cDeviceGL* device = new cDeviceGL(sdl, context, *params, units);
    if (!device->Build()) {
        // Releasing the only reference runs the destructor, which frees whatever Build made and
        // the context.
        device->Release();
        return GFXERR_NOTAVAILABLE;
    }
    *out = device;
    return GFX_OK;
}

} // namespace

cGfxSystem* GfxCreateSystemGL()
{
    // Each system takes its own count on the video subsystem, and each device takes another, so
    // the subsystem stays up until the last of them is gone.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_log.Print(LOG_RENDER, "GL: no display: %s\n", SDL_GetError());
        return nullptr;
    }
    return new cSystemGL;
}

// XYZ with a normal, diffuse colour and two texture sets takes 12 + 12 + 4 + 16 = 44 bytes; XYZRHW
// with diffuse and one set takes 16 + 4 + 8 = 28.
uint32_t GfxFvfSize(uint32_t fvf)
{
    uint32_t size = (fvf & GFXFVF_POSITION_MASK) == GFXFVF_XYZRHW ? 16 : 12;
    if (fvf & GFXFVF_NORMAL)
        size += 12;
    if (fvf & GFXFVF_PSIZE)
        size += 4;
    if (fvf & GFXFVF_DIFFUSE)
        size += 4;
    if (fvf & GFXFVF_SPECULAR)
        size += 4;
    return size + 8 * ((fvf & GFXFVF_TEXCOUNT_MASK) >> GFXFVF_TEXCOUNT_SHIFT);
}
