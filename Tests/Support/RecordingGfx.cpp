/*
 * Fakes the graphics API for tests. cRecordingGfx acts as the adapter and answers mode and format
 * queries from its modes, colourFormats and depthFor tables. CreateDevice returns a
 * cRecordingDevice, which passes each state call's text to Record and stores each draw, with
 * copies of its vertex and index bytes, in draws. Every recorded call takes its result from
 * Outcome, so a test can use Fail to make a named call fail a set number of times. Buffers and
 * textures hold real memory, so locks give writable bytes. Count and Since filter the calls list
 * by prefix.
 */
#include "Support/RecordingGfx.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The format attribute makes the compiler check each call's arguments against its printf format.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts any output longer than 511 characters to fit the buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Float(float f)
{
    return Text("%g", f);
}

// One counter serves all buffers and textures, so names such as vb1, ib2 and tex3 are unique
// across kinds within a run.
int s_nextId = 1;

// Gives a vertex or index buffer real memory of the requested length and a unique name, so draws
// can copy the bytes that were written through Lock.
template <class Base>
class cRecBuffer : public Base {
public:
    cRecBuffer(cRecordingGfx* g, const char* prefix, uint32_t size)
        : gfx(g), name(Text("%s%d", prefix, s_nextId++)), memory(size)
    {
    }
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        // The outcome is looked up under a name such as "vb1.Lock", so a test can fail the locks
        // of one buffer. Buffer locks are not passed to Record.
        int32_t hr = gfx->Outcome(name + ".Lock");
        if (GfxFailed(hr))
            return hr;
        // A size of 0 checks only the offset. Otherwise offset plus size must fit, summed in 64
        // bits so it cannot wrap: offset 8 with size 8 fails on a 12-byte buffer.
        if (offset > memory.size() || (size && offset + (uint64_t)size > memory.size()))
            return GFXERR_INVALIDCALL;
        *data = memory.data() + offset;
        return GFX_OK;
    }
    int32_t Unlock() override { return gfx->Outcome(name + ".Unlock"); }
    uint32_t Size() const override { return (uint32_t)memory.size(); }

    cRecordingGfx* gfx;
    std::string name;
    std::vector<uint8_t> memory;
};

using cRecVertexBuffer = cRecBuffer<cGfxVertexBuffer>;
using cRecIndexBuffer = cRecBuffer<cGfxIndexBuffer>;

class cRecSurface : public cGfxSurface {
public:
    // Keeps a name so that device calls which take surfaces can print which surface they got.
    cRecSurface(std::string n, tGfxSurfaceDesc d) : name(std::move(n)), desc(d) {}
    int32_t GetDesc(tGfxSurfaceDesc* out) override
    {
        *out = desc;
        return GFX_OK;
    }
    std::string name;
    tGfxSurfaceDesc desc;
};

class cRecTexture : public cGfxTexture {
public:
    cRecTexture(cRecordingGfx* g, tGfxSurfaceDesc d, uint32_t l)
        : gfx(g), name(Text("tex%d", s_nextId++)), desc(d), levels(l)
    {
    }
    uint32_t GetLevelCount() override { return levels; }
    int32_t GetLevelDesc(uint32_t level, tGfxSurfaceDesc* out) override
    {
        if (level >= levels)
            return GFXERR_INVALIDCALL;
        *out = desc;
        // Each level halves the size, down to at least 1: level 7 of a 256x64 texture is 2x1.
        out->width = std::max(1u, desc.width >> level);
        out->height = std::max(1u, desc.height >> level);
        return GFX_OK;
    }
    int32_t GetSurfaceLevel(uint32_t level, cGfxSurface** surface) override
    {
        tGfxSurfaceDesc d;
        if (GfxFailed(GetLevelDesc(level, &d)))
            return GFXERR_INVALIDCALL;
        *surface = new cRecSurface(Text("%s.%u", name.c_str(), level), d);
        return GFX_OK;
    }
    int32_t LockRect(uint32_t level, tGfxLockedRect* rect, uint32_t flags) override
    {
        tGfxSurfaceDesc d;
        if (GfxFailed(GetLevelDesc(level, &d)))
            return GFXERR_INVALIDCALL;
        // All levels share one buffer. Each lock reassigns it and zeroes it, at 4 bytes per pixel
        // for the level locked, so earlier contents are lost.
        memory.assign((size_t)d.width * d.height * 4, 0);
        rect->pitch = (int32_t)d.width * 4;
        rect->bits = memory.data();
        return GFX_OK;
    }
    int32_t UnlockRect(uint32_t level) override { return GFX_OK; }

    cRecordingGfx* gfx;
    std::string name;
    tGfxSurfaceDesc desc;
    uint32_t levels;
    std::vector<uint8_t> memory;
};

std::string NameOf(cGfxSurface* s)
{
    // Every non-null surface passed in is taken to be one of this file's cRecSurface objects. A
    // null surface prints as "null".
    return s ? static_cast<cRecSurface*>(s)->name : "null";
}

} // namespace

class cRecordingDevice : public cGfxDevice {
public:
    cRecordingDevice(cRecordingGfx* g, const tGfxPresentParams& p) : gfx(g), params(p) { MakeSurfaces(); }
    ~cRecordingDevice() override
    {
        // Drops the device's references to its surfaces. The owner's device pointer is cleared
        // only if it still points here, so a newer device stays in place.
        back->Release();
        if (depthBuffer)
            depthBuffer->Release();
        if (gfx->device == this)
            gfx->device = nullptr;
    }

    // Every recorded device call goes through here. The text with its arguments goes to Record,
    // but the failure lookup uses the bare name, so Fail("Present", ...) matches any Present.
    int32_t Call(const std::string& name, const std::string& args)
    {
        gfx->Record(name + "(" + args + ")");
        return gfx->Outcome(name);
    }

    int32_t TestCooperativeLevel() override { return Call("TestCooperativeLevel", ""); }
    int32_t Reset(tGfxPresentParams* p) override
    {
        // The parameters and surfaces are replaced only when Reset succeeds. A failed Reset keeps
        // the old size and the old surfaces.
        int32_t hr = Call("Reset", Text("%u,%u", p->backBufferWidth, p->backBufferHeight));
        if (!GfxFailed(hr)) {
            params = *p;
            back->Release();
            if (depthBuffer)
                depthBuffer->Release();
            MakeSurfaces();
        }
        return hr;
    }
    int32_t Present() override { return Call("Present", ""); }
    int32_t GetDeviceCaps(tGfxCaps* caps) override
    {
        *caps = gfx->caps;
        return GFX_OK;
    }
    int32_t GetBackBuffer(cGfxSurface** s) override
    {
        // The caller gets an added reference, because every call hands out the same back surface.
        back->AddRef();
        *s = back;
        return GFX_OK;
    }
    int32_t GetRenderTarget(cGfxSurface** s) override { return GetBackBuffer(s); }
    int32_t GetDepthStencilSurface(cGfxSurface** s) override
    {
        *s = depthBuffer;
        if (!depthBuffer)
            return GFXERR_NOTAVAILABLE;
        depthBuffer->AddRef();
        return GFX_OK;
    }
    int32_t SetRenderTarget(cGfxSurface* t, cGfxSurface* d) override
    {
        return Call("SetRenderTarget", NameOf(t) + "," + NameOf(d));
    }
    int32_t CopyRects(cGfxSurface* s, cGfxSurface* d) override { return Call("CopyRects", NameOf(s) + "," + NameOf(d)); }
    int32_t BeginScene() override { return Call("BeginScene", ""); }
    int32_t EndScene() override { return Call("EndScene", ""); }
    int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override
    {
        return Call("Clear", Text("%u,0x%08X,%g,%u", flags, colour, z, stencil));
    }
    int32_t SetTransform(int which, const float m[16]) override
    {
        // Any transform other than world or view is stored as the projection. GetTransform chooses
        // the slot the same way.
        std::memcpy(which == GFXTS_WORLD ? world : which == GFXTS_VIEW ? view : proj, m, sizeof world);
        return Call("SetTransform", Text("%d,", which) + MatrixText(m));
    }
    int32_t GetTransform(int which, float m[16]) override
    {
        std::memcpy(m, which == GFXTS_WORLD ? world : which == GFXTS_VIEW ? view : proj, sizeof world);
        return GFX_OK;
    }
    int32_t SetViewport(const tGfxViewport* v) override
    {
        viewport = *v;
        return Call("SetViewport", Text("%u,%u,%u,%u,%g,%g", v->x, v->y, v->width, v->height, v->minZ, v->maxZ));
    }
    int32_t GetViewport(tGfxViewport* v) override
    {
        *v = viewport;
        return GFX_OK;
    }
    int32_t SetMaterial(const tGfxMaterial* m) override
    {
        // Prints each colour as r,g,b,a in the order diffuse, ambient, specular, emissive, then
        // the power: 17 numbers in all.
        const tGfxColourValue* c[4] = {&m->diffuse, &m->ambient, &m->specular, &m->emissive};
        std::string args;
        for (const tGfxColourValue* v : c)
            args += Float(v->r) + "," + Float(v->g) + "," + Float(v->b) + "," + Float(v->a) + ",";
        return Call("SetMaterial", args + Float(m->power));
    }
    int32_t SetLight(uint32_t index, const tGfxLight* l) override
    {
        // Prints the full diffuse colour but only the red of specular and of ambient, then the
        // direction, range, falloff and the first two attenuations.
        return Call("SetLight",
                    Text("%u,%d,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g", index, l->type, l->diffuse.r, l->diffuse.g,
                         l->diffuse.b, l->diffuse.a, l->specular.r, l->ambient.r, l->direction[0], l->direction[1],
                         l->direction[2], l->range, l->falloff, l->attenuation0, l->attenuation1));
    }
    int32_t LightEnable(uint32_t index, int enable) override { return Call("LightEnable", Text("%u,%d", index, enable)); }
    int32_t SetClipPlane(uint32_t index, const float p[4]) override
    {
        return Call("SetClipPlane", Text("%u,%g,%g,%g,%g", index, p[0], p[1], p[2], p[3]));
    }
    int32_t SetRenderState(int state, uint32_t value) override
    {
        return Call("SetRenderState", Text("%d,%u", state, value));
    }
    // Reads of render state always give 0 and are not recorded.
    int32_t GetRenderState(int state, uint32_t* value) override
    {
        *value = 0;
        return GFX_OK;
    }
    int32_t SetTexture(uint32_t stage, cGfxTexture* t) override
    {
        return Call("SetTexture", Text("%u,", stage) + (t ? static_cast<cRecTexture*>(t)->name : "null"));
    }
    int32_t SetTextureStageState(uint32_t stage, int type, uint32_t value) override
    {
        return Call("SetTextureStageState", Text("%u,%d,%u", stage, type, value));
    }
    int32_t GetTextureStageState(uint32_t stage, int type, uint32_t* value) override
    {
        *value = 0;
        return GFX_OK;
    }
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool,
                               cGfxVertexBuffer** buffer) override
    {
        int32_t hr = Call("CreateVertexBuffer", Text("%u,%u,0x%X,%d", length, usage, fvf, pool));
        *buffer = GfxFailed(hr) ? nullptr : new cRecVertexBuffer(gfx, "vb", length);
        return hr;
    }
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool,
                              cGfxIndexBuffer** buffer) override
    {
        int32_t hr = Call("CreateIndexBuffer", Text("%u,%u,%u,%d", length, usage, format, pool));
        *buffer = GfxFailed(hr) ? nullptr : new cRecIndexBuffer(gfx, "ib", length);
        return hr;
    }
    int32_t CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, int pool,
                          cGfxTexture** texture) override
    {
        int32_t hr = Call("CreateTexture", Text("%u,%u,%u,%u,%u,%d", w, h, levels, usage, format, pool));
        *texture = GfxFailed(hr) ? nullptr : new cRecTexture(gfx, {format, usage, (uint32_t)pool, w, h}, levels ? levels : 1);
        return hr;
    }
    int32_t SetStreamSource(uint32_t s, cGfxVertexBuffer* buffer, uint32_t stride) override
    {
        // The bound buffer and its stride are kept so later draws can copy vertex bytes from it.
        stream = static_cast<cRecVertexBuffer*>(buffer);
        streamStride = stride;
        return Call("SetStreamSource", Text("%u,", s) + (stream ? stream->name : "null") + Text(",%u", stride));
    }
    int32_t SetIndices(cGfxIndexBuffer* buffer, uint32_t base) override
    {
        indices = static_cast<cRecIndexBuffer*>(buffer);
        baseVertex = base;
        return Call("SetIndices", (indices ? indices->name : "null") + Text(",%u", base));
    }
    int32_t SetVertexShader(uint32_t f) override
    {
        fvf = f;
        return Call("SetVertexShader", Text("0x%X", f));
    }
    int32_t SetPixelShader(uint32_t handle) override { return Call("SetPixelShader", Text("%u", handle)); }
    int32_t DrawPrimitive(int type, uint32_t start, uint32_t count) override
    {
        std::string call = Text("DrawPrimitive(%d,%u,%u)", type, start, count);
        int32_t hr = Call("DrawPrimitive", Text("%d,%u,%u", type, start, count));
        tRecordedDraw draw{call, fvf, streamStride, {}, {}};
        // The vertex count depends on the primitive type: 10 triangles in a list use 30 vertices
        // and 10 lines use 20. Any other type uses count + 2, as strips and fans do, so a strip of
        // 10 triangles uses 12.
        uint32_t n = type == GFXPT_TRIANGLELIST ? 3 * count : type == GFXPT_LINELIST ? 2 * count : count + 2;
        // The vertices are copied only when the whole range fits in the bound buffer, checked in
        // 64 bits. Otherwise the draw is stored with no vertices.
        if (stream && streamStride && (start + n) * (uint64_t)streamStride <= stream->memory.size())
            draw.vertices.assign(stream->memory.begin() + start * streamStride,
                                 stream->memory.begin() + (start + n) * streamStride);
        gfx->draws.push_back(draw);
        return hr;
    }
    int32_t DrawIndexedPrimitive(int type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t count) override
    {
        std::string args = Text("%d,%u,%u,%u,%u", type, minIndex, vertexCount, startIndex, count);
        int32_t hr = Call("DrawIndexedPrimitive", args);
        tRecordedDraw draw{"DrawIndexedPrimitive(" + args + ")", fvf, streamStride, {}, {}};
        // Indexed draws always take 3 indices per primitive, each 16 bits wide.
        uint32_t n = 3 * count;
        // startIndex counts indices of two bytes each: start 6 with 2 triangles needs bytes 12 up
        // to 24.
        if (indices && (startIndex + n) * 2ull <= indices->memory.size()) {
            draw.indices.resize(n);
            std::memcpy(draw.indices.data(), indices->memory.data() + startIndex * 2, n * 2);
        }
        if (stream)
            draw.vertices = stream->memory;
        gfx->draws.push_back(draw);
        return hr;
    }
    int32_t DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride) override
    {
        std::string args = Text("%d,%u,%u", type, count, stride);
        int32_t hr = Call("DrawPrimitiveUP", args);
        tRecordedDraw draw{"DrawPrimitiveUP(" + args + ")", fvf, stride, {}, {}};
        uint32_t n = type == GFXPT_TRIANGLELIST ? 3 * count : type == GFXPT_LINELIST ? 2 * count : count + 2;
        // Reads n vertices of the given stride from the caller's memory, with n worked out as in
        // DrawPrimitive.
        if (vertices)
            draw.vertices.assign(static_cast<const uint8_t*>(vertices),
                                 static_cast<const uint8_t*>(vertices) + (size_t)n * stride);
        gfx->draws.push_back(draw);
        return hr;
    }

private:
    // The back and depth surfaces take their size and format from the present parameters. The
    // depth surface exists only when auto depth-stencil is on.
    void MakeSurfaces()
    {
        back = new cRecSurface("back", {params.backBufferFormat, GFXUSAGE_RENDERTARGET, 0, params.backBufferWidth,
                                        params.backBufferHeight});
        depthBuffer = params.enableAutoDepthStencil
                          ? new cRecSurface("depth", {params.autoDepthStencilFormat, GFXUSAGE_DEPTHSTENCIL, 0,
                                                      params.backBufferWidth, params.backBufferHeight})
                          : nullptr;
    }

    cRecordingGfx* gfx;
    tGfxPresentParams params;
    cRecSurface* back = nullptr;
    cRecSurface* depthBuffer = nullptr;
    cRecVertexBuffer* stream = nullptr;
    uint32_t streamStride = 0;
    cRecIndexBuffer* indices = nullptr;
    uint32_t baseVertex = 0;
    uint32_t fvf = 0;
    // Every transform is all zeros until it is set.
    float world[16] = {}, view[16] = {}, proj[16] = {};
    tGfxViewport viewport = {};
};

// Writes the 16 values in order, separated by spaces and wrapped in brackets, each printed with
// %g, such as "[1 0 0 0 ...]".
std::string MatrixText(const float m[16])
{
    std::string s = "[";
    for (int i = 0; i < 16; ++i)
        s += (i ? " " : "") + Float(m[i]);
    return s + "]";
}

cRecordingGfx::cRecordingGfx()
{
    // The caps start zeroed, with a few flags and limits set. Tests may change caps later, because
    // both GetDeviceCaps calls copy it at the time they are called.
    std::memset(&caps, 0, sizeof caps);
    caps.deviceType = GFXDEVTYPE_HAL;
    caps.caps2 = GFXCAPS2_CANRENDERWINDOWED;
    caps.devCaps = GFXDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.maxSimultaneousTextures = 8;
    caps.maxTextureBlendStages = 8;
    caps.maxUserClipPlanes = 6;
}

cRecordingGfx::~cRecordingGfx() {}

// Replaces any earlier setting for the name. times is the number of calls that fail; 0 or less
// fails every call until the setting is replaced.
void cRecordingGfx::Fail(const std::string& name, int32_t code, int times)
{
    failures[name] = {code, times};
}

int32_t cRecordingGfx::Outcome(const std::string& name)
{
    auto it = failures.find(name);
    if (it == failures.end())
        return GFX_OK;
    int32_t code = it->second.code;
    // With times 2, the first two calls return the code and the entry is removed after the second,
    // so the third call gives GFX_OK.
    if (it->second.times > 0 && --it->second.times == 0)
        failures.erase(it);
    return code;
}

int cRecordingGfx::Count(const std::string& prefix) const
{
    // Counts the recorded calls that begin with the prefix: "Set" matches SetTransform, SetLight
    // and the other Set calls.
    return (int)std::count_if(calls.begin(), calls.end(),
                              [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
}

std::string cRecordingGfx::Since(size_t first) const
{
    std::string s;
    for (size_t i = first; i < calls.size(); ++i)
        s += (s.empty() ? "" : " ") + calls[i];
    return s;
}

std::string cRecordingGfx::Since(size_t first, const std::string& prefixes) const
{
    // Prefixes separated by '|'.
    std::vector<std::string> wanted;
    size_t start = 0;
    // Splits on '|': "Clear|Present" gives two prefixes. An empty piece, as in "" or "A||B",
    // becomes an empty prefix, which matches every call.
    while (start <= prefixes.size()) {
        size_t bar = prefixes.find('|', start);
        wanted.push_back(prefixes.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string s;
    for (size_t i = first; i < calls.size(); ++i)
        for (const std::string& w : wanted)
            if (calls[i].compare(0, w.size(), w) == 0) {
                s += (s.empty() ? "" : " ") + calls[i];
                break;
            }
    return s;
}

uint32_t cRecordingGfx::GetAdapterCount()
{
    // Of the adapter queries, only this one goes to Record. The identifier and display-mode
    // queries still ask Outcome, so tests can make them fail.
    Record("GetAdapterCount()");
    return 1;
}

int32_t cRecordingGfx::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, tGfxAdapterIdentifier* id)
{
    std::memset(id, 0, sizeof *id);
    std::strcpy(id->driver, "recording");
    std::strcpy(id->description, "fake adapter");
    return Outcome("GetAdapterIdentifier");
}

int32_t cRecordingGfx::GetAdapterDisplayMode(uint32_t adapter, tGfxDisplayMode* mode)
{
    *mode = desktop;
    return Outcome("GetAdapterDisplayMode");
}

uint32_t cRecordingGfx::GetAdapterModeCount(uint32_t adapter)
{
    return (uint32_t)modes.size();
}

int32_t cRecordingGfx::EnumAdapterModes(uint32_t adapter, uint32_t index, tGfxDisplayMode* mode)
{
    if (index >= modes.size())
        return GFXERR_INVALIDCALL;
    *mode = modes[index];
    return GFX_OK;
}

int32_t cRecordingGfx::GetDeviceCaps(uint32_t adapter, int deviceType, tGfxCaps* out)
{
    *out = caps;
    // The caps report whatever device type was asked for.
    out->deviceType = deviceType;
    return GFX_OK;
}

int32_t cRecordingGfx::CheckDeviceType(uint32_t adapter, int deviceType, uint32_t displayFormat,
                                       uint32_t backBufferFormat, int windowed)
{
    // Only the display format is checked, against colourFormats. The other arguments do not change
    // the answer.
    bool known = std::find(colourFormats.begin(), colourFormats.end(), displayFormat) != colourFormats.end();
    return known ? GFX_OK : GFXERR_NOTAVAILABLE;
}

int32_t cRecordingGfx::CheckDeviceFormat(uint32_t adapter, int deviceType, uint32_t adapterFormat, uint32_t usage,
                                         int resourceType, uint32_t format)
{
    // Every format is accepted.
    return GFX_OK;
}

int32_t cRecordingGfx::CheckDepthStencilMatch(uint32_t adapter, int deviceType, uint32_t adapterFormat,
                                              uint32_t renderTargetFormat, uint32_t depthFormat)
{
    // A depth format matches only when depthFor lists it for that render-target format. A
    // render-target format with no entry matches nothing.
    auto it = depthFor.find(renderTargetFormat);
    if (it == depthFor.end())
        return GFXERR_NOTAVAILABLE;
    return std::find(it->second.begin(), it->second.end(), depthFormat) != it->second.end() ? GFX_OK
                                                                                           : GFXERR_NOTAVAILABLE;
}

int32_t cRecordingGfx::CreateDevice(uint32_t adapter, int deviceType, tWndHandle window, uint32_t behaviour,
                                    tGfxPresentParams* params, cGfxDevice** out)
{
    Record(Text("CreateDevice(%u,%d,%u,0x%X,%u,%u)", adapter, deviceType, window, behaviour, params->backBufferWidth,
                params->backBufferHeight));
    int32_t hr = Outcome("CreateDevice");
    if (GfxFailed(hr)) {
        *out = nullptr;
        return hr;
    }
    // The new device is kept in device, and its destructor clears that pointer.
    device = new cRecordingDevice(this, *params);
    *out = device;
    return GFX_OK;
}

void UseStandardAdapter(cRecordingGfx* gfx)
{
    // Replaces the mode list with six modes: 640x480, 800x600 and 1024x768, each once in X8R8G8B8
    // and once in R5G6B5.
    gfx->modes.clear();
    static const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& s : sizes) {
        gfx->modes.push_back({s[0], s[1], 60, GFXFMT_X8R8G8B8});
        gfx->modes.push_back({s[0], s[1], 0, GFXFMT_R5G6B5});
    }
    // Pairs D24S8 with both 32-bit formats and D16 with R5G6B5. colourFormats is left unchanged.
    gfx->depthFor[GFXFMT_X8R8G8B8] = {GFXFMT_D24S8};
    gfx->depthFor[GFXFMT_A8R8G8B8] = {GFXFMT_D24S8};
    gfx->depthFor[GFXFMT_R5G6B5] = {GFXFMT_D16};
}
