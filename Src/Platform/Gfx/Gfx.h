// The 3D device: adapters and display modes, the device with its buffers, textures, render
// targets and states. Numbers that reach scripts and data files (render states, formats, blend
// factors, compare functions, texture operations) keep the values of the specified platform's
// device; the implementations translate them.
//
// Conventions at this edge: left-handed coordinates, row vectors (v' = v x M, translation in the
// fourth row), clip-space z from 0 to w, pixel centres of pre-transformed vertices at whole
// coordinates, vertex colours stored as B, G, R, A bytes (a 32-bit ARGB word in memory),
// surfaces with their top row first, and setting a render target resets the viewport.
#pragma once
#include <cstdint>

#include "Platform/Window.h"

// Result codes.
enum : int32_t {
    GFX_OK = 0,
    GFXERR_OUTOFVIDEOMEMORY = (int32_t)0x8876017C,
    GFXERR_DEVICELOST = (int32_t)0x88760868,
    GFXERR_DEVICENOTRESET = (int32_t)0x88760869,
    GFXERR_NOTAVAILABLE = (int32_t)0x8876086A,
    GFXERR_INVALIDCALL = (int32_t)0x8876086C,
    GFXERR_OUTOFMEMORY = (int32_t)0x8007000E,
    GFXERR_FAIL = (int32_t)0x80004005,
};
inline bool GfxFailed(int32_t hr) { return hr < 0; }

// Surface formats.
enum : uint32_t {
    GFXFMT_UNKNOWN = 0,
    GFXFMT_R8G8B8 = 20,
    GFXFMT_A8R8G8B8 = 21,
    GFXFMT_X8R8G8B8 = 22,
    GFXFMT_R5G6B5 = 23,
    GFXFMT_X1R5G5B5 = 24,
    GFXFMT_A1R5G5B5 = 25,
    GFXFMT_A4R4G4B4 = 26,
    GFXFMT_D32 = 71,
    GFXFMT_D15S1 = 73,
    GFXFMT_D24S8 = 75,
    GFXFMT_D24X8 = 77,
    GFXFMT_D24X4S4 = 79,
    GFXFMT_D16 = 80,
    GFXFMT_INDEX16 = 101,
    GFXFMT_INDEX32 = 102,
    GFXFMT_DXT1 = 0x31545844,
    GFXFMT_DXT3 = 0x33545844,
    GFXFMT_DXT5 = 0x35545844,
};

enum { GFXDEVTYPE_HAL = 1, GFXDEVTYPE_REF = 2 };

// Device creation behaviour.
enum : uint32_t {
    GFXCREATE_MULTITHREADED = 0x4,
    GFXCREATE_PUREDEVICE = 0x10,
    GFXCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    GFXCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    GFXCREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Capability bits.
enum : uint32_t {
    GFXDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    GFXDEVCAPS_PUREDEVICE = 0x100000,
    GFXCAPS2_CANRENDERWINDOWED = 0x80000,
};

enum : uint32_t {
    GFXUSAGE_RENDERTARGET = 0x1,
    GFXUSAGE_DEPTHSTENCIL = 0x2,
    GFXUSAGE_WRITEONLY = 0x8,
    GFXUSAGE_SOFTWAREPROCESSING = 0x10,
    GFXUSAGE_DYNAMIC = 0x200,
};

enum { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2 };
enum { GFXRTYPE_SURFACE = 1, GFXRTYPE_TEXTURE = 3 };
enum { GFXCLEAR_TARGET = 1, GFXCLEAR_ZBUFFER = 2, GFXCLEAR_STENCIL = 4 };
enum { GFXSWAPEFFECT_DISCARD = 1, GFXSWAPEFFECT_FLIP = 2, GFXSWAPEFFECT_COPY = 3, GFXSWAPEFFECT_COPY_VSYNC = 4 };
enum : uint32_t { GFXPRESENT_INTERVAL_DEFAULT = 0, GFXPRESENT_INTERVAL_IMMEDIATE = 0x80000000u };

enum {
    GFXPT_POINTLIST = 1,
    GFXPT_LINELIST = 2,
    GFXPT_LINESTRIP = 3,
    GFXPT_TRIANGLELIST = 4,
    GFXPT_TRIANGLESTRIP = 5,
    GFXPT_TRIANGLEFAN = 6,
};

enum { GFXTS_VIEW = 2, GFXTS_PROJECTION = 3, GFXTS_WORLD = 256 };

// Flexible vertex format bits: the parts present, in memory in this order.
enum : uint32_t {
    GFXFVF_XYZ = 0x002,
    GFXFVF_XYZRHW = 0x004,
    GFXFVF_POSITION_MASK = 0x00E,
    GFXFVF_NORMAL = 0x010,
    GFXFVF_PSIZE = 0x020,
    GFXFVF_DIFFUSE = 0x040,
    GFXFVF_SPECULAR = 0x080,
    GFXFVF_TEXCOUNT_MASK = 0xF00,
    GFXFVF_TEXCOUNT_SHIFT = 8,
};

// Render states.
enum {
    GFXRS_ZENABLE = 7,
    GFXRS_FILLMODE = 8,
    GFXRS_SHADEMODE = 9,
    GFXRS_ZWRITEENABLE = 14,
    GFXRS_ALPHATESTENABLE = 15,
    GFXRS_LASTPIXEL = 16,
    GFXRS_SRCBLEND = 19,
    GFXRS_DESTBLEND = 20,
    GFXRS_CULLMODE = 22,
    GFXRS_ZFUNC = 23,
    GFXRS_ALPHAREF = 24,
    GFXRS_ALPHAFUNC = 25,
    GFXRS_DITHERENABLE = 26,
    GFXRS_ALPHABLENDENABLE = 27,
    GFXRS_FOGENABLE = 28,
    GFXRS_SPECULARENABLE = 29,
    GFXRS_FOGCOLOR = 34,
    GFXRS_FOGTABLEMODE = 35,
    GFXRS_FOGSTART = 36,  // float bits
    GFXRS_FOGEND = 37,    // float bits
    GFXRS_FOGDENSITY = 38,
    GFXRS_RANGEFOGENABLE = 48,
    GFXRS_STENCILENABLE = 52,
    GFXRS_TEXTUREFACTOR = 60,
    GFXRS_CLIPPING = 136,
    GFXRS_LIGHTING = 137,
    GFXRS_AMBIENT = 139,
    GFXRS_FOGVERTEXMODE = 140,
    GFXRS_COLORVERTEX = 141,
    GFXRS_LOCALVIEWER = 142,
    GFXRS_NORMALIZENORMALS = 143,
    GFXRS_DIFFUSEMATERIALSOURCE = 145,
    GFXRS_SPECULARMATERIALSOURCE = 146,
    GFXRS_AMBIENTMATERIALSOURCE = 147,
    GFXRS_EMISSIVEMATERIALSOURCE = 148,
    GFXRS_CLIPPLANEENABLE = 152,
    GFXRS_COLORWRITEENABLE = 168,
    GFXRS_BLENDOP = 171,
    GFXRS_COUNT = 256,
};

enum { GFXFILL_POINT = 1, GFXFILL_WIREFRAME = 2, GFXFILL_SOLID = 3 };
enum { GFXCULL_NONE = 1, GFXCULL_CW = 2, GFXCULL_CCW = 3 };
enum { GFXFOG_NONE = 0, GFXFOG_EXP = 1, GFXFOG_EXP2 = 2, GFXFOG_LINEAR = 3 };
enum { GFXMCS_MATERIAL = 0, GFXMCS_COLOR1 = 1, GFXMCS_COLOR2 = 2 };

enum {
    GFXCMP_NEVER = 1,
    GFXCMP_LESS,
    GFXCMP_EQUAL,
    GFXCMP_LESSEQUAL,
    GFXCMP_GREATER,
    GFXCMP_NOTEQUAL,
    GFXCMP_GREATEREQUAL,
    GFXCMP_ALWAYS,
};

enum {
    GFXBLEND_ZERO = 1,
    GFXBLEND_ONE,
    GFXBLEND_SRCCOLOR,
    GFXBLEND_INVSRCCOLOR,
    GFXBLEND_SRCALPHA,
    GFXBLEND_INVSRCALPHA,
    GFXBLEND_DESTALPHA,
    GFXBLEND_INVDESTALPHA,
    GFXBLEND_DESTCOLOR,
    GFXBLEND_INVDESTCOLOR,
    GFXBLEND_SRCALPHASAT,
    GFXBLEND_BOTHSRCALPHA,
    GFXBLEND_BOTHINVSRCALPHA,
};

enum { GFXBLENDOP_ADD = 1, GFXBLENDOP_SUBTRACT, GFXBLENDOP_REVSUBTRACT, GFXBLENDOP_MIN, GFXBLENDOP_MAX };

// Texture-stage states.
enum {
    GFXTSS_COLOROP = 1,
    GFXTSS_COLORARG1 = 2,
    GFXTSS_COLORARG2 = 3,
    GFXTSS_ALPHAOP = 4,
    GFXTSS_ALPHAARG1 = 5,
    GFXTSS_ALPHAARG2 = 6,
    GFXTSS_TEXCOORDINDEX = 11,
    GFXTSS_ADDRESSU = 13,
    GFXTSS_ADDRESSV = 14,
    GFXTSS_BORDERCOLOR = 15,
    GFXTSS_MAGFILTER = 16,
    GFXTSS_MINFILTER = 17,
    GFXTSS_MIPFILTER = 18,
    GFXTSS_MIPMAPLODBIAS = 19,
    GFXTSS_MAXMIPLEVEL = 20,
    GFXTSS_MAXANISOTROPY = 21,
    GFXTSS_TEXTURETRANSFORMFLAGS = 24,
    GFXTSS_ADDRESSW = 25,
    GFXTSS_COLORARG0 = 26,
    GFXTSS_ALPHAARG0 = 27,
    GFXTSS_RESULTARG = 28,
    GFXTSS_COUNT = 32,
};

enum {
    GFXTOP_DISABLE = 1,
    GFXTOP_SELECTARG1,
    GFXTOP_SELECTARG2,
    GFXTOP_MODULATE,
    GFXTOP_MODULATE2X,
    GFXTOP_MODULATE4X,
    GFXTOP_ADD,
    GFXTOP_ADDSIGNED,
    GFXTOP_ADDSIGNED2X,
    GFXTOP_SUBTRACT,
    GFXTOP_ADDSMOOTH,
    GFXTOP_BLENDDIFFUSEALPHA,
    GFXTOP_BLENDTEXTUREALPHA,
    GFXTOP_BLENDFACTORALPHA,
    GFXTOP_BLENDTEXTUREALPHAPM,
    GFXTOP_BLENDCURRENTALPHA,
    GFXTOP_PREMODULATE,
    GFXTOP_MODULATEALPHA_ADDCOLOR,
    GFXTOP_MODULATECOLOR_ADDALPHA,
    GFXTOP_MODULATEINVALPHA_ADDCOLOR,
    GFXTOP_MODULATEINVCOLOR_ADDALPHA,
    GFXTOP_BUMPENVMAP,
    GFXTOP_BUMPENVMAPLUMINANCE,
    GFXTOP_DOTPRODUCT3,
    GFXTOP_MULTIPLYADD,
    GFXTOP_LERP,
};

// Texture-stage arguments: a selector and modifier bits.
enum {
    GFXTA_SELECTMASK = 0xF,
    GFXTA_DIFFUSE = 0,
    GFXTA_CURRENT = 1,
    GFXTA_TEXTURE = 2,
    GFXTA_TFACTOR = 3,
    GFXTA_SPECULAR = 4,
    GFXTA_TEMP = 5,
    GFXTA_COMPLEMENT = 0x10,
    GFXTA_ALPHAREPLICATE = 0x20,
};

enum { GFXTEXF_NONE = 0, GFXTEXF_POINT, GFXTEXF_LINEAR, GFXTEXF_ANISOTROPIC };
enum { GFXTADDRESS_WRAP = 1, GFXTADDRESS_MIRROR, GFXTADDRESS_CLAMP, GFXTADDRESS_BORDER, GFXTADDRESS_MIRRORONCE };

enum { GFXLIGHT_POINT = 1, GFXLIGHT_SPOT = 2, GFXLIGHT_DIRECTIONAL = 3 };

enum { GFX_MAX_STAGES = 8, GFX_MAX_CLIPPLANES = 6 };

struct tGfxColourValue {
    float r, g, b, a;
};

struct tGfxLight {
    int type;
    tGfxColourValue diffuse, specular, ambient;
    float position[3];
    float direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct tGfxMaterial {
    tGfxColourValue diffuse, ambient, specular, emissive;
    float power;
};

struct tGfxViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct tGfxDisplayMode {
    uint32_t width, height, refreshRate, format;
};

struct tGfxAdapterIdentifier {
    char driver[512];
    char description[512];
};

struct tGfxCaps {
    int deviceType;
    uint32_t caps2;
    uint32_t devCaps;
    uint32_t maxSimultaneousTextures;
    uint32_t maxTextureBlendStages;
    uint32_t maxUserClipPlanes;
    uint32_t maxTextureWidth, maxTextureHeight;
};

struct tGfxSurfaceDesc {
    uint32_t format;
    uint32_t usage;
    uint32_t pool;
    uint32_t width, height;
};

struct tGfxLockedRect {
    int32_t pitch;
    void* bits;
};

// The presentation parameters, in this field order.
struct tGfxPresentParams {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t swapEffect;
    tWndHandle deviceWindow;
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    uint32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t refreshRate;
    uint32_t presentationInterval;
};

// Everything the device makes is counted: the maker holds one reference, Release drops it.
class cGfxResource {
public:
    cGfxResource() = default;
    cGfxResource(const cGfxResource&) = delete;
    cGfxResource& operator=(const cGfxResource&) = delete;
    void AddRef() { ++refs; }
    // The count left; the object is gone at 0.
    int Release()
    {
        int left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~cGfxResource() = default;

private:
    int refs = 1;
};

class cGfxVertexBuffer : public cGfxResource {
public:
    // size 0 locks from offset to the end.
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    // Unlocks a lock of which only the first `bytes` were written: the rest keeps its content.
    virtual int32_t UnlockWritten(uint32_t bytes) { return Unlock(); }
    virtual uint32_t Size() const = 0;
};

class cGfxIndexBuffer : public cGfxResource {
public:
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    virtual int32_t UnlockWritten(uint32_t bytes) { return Unlock(); }
    virtual uint32_t Size() const = 0;
};

// One mip level of a texture, the back buffer or the depth buffer.
class cGfxSurface : public cGfxResource {
public:
    virtual int32_t GetDesc(tGfxSurfaceDesc* desc) = 0;
    // The pixels as ARGB words, rows top first; count must be width x height.
    virtual int32_t ReadPixels(uint32_t* argb, uint32_t count) { return GFXERR_NOTAVAILABLE; }
};

class cGfxTexture : public cGfxResource {
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual int32_t GetLevelDesc(uint32_t level, tGfxSurfaceDesc* desc) = 0;
    // A new reference to the level's surface.
    virtual int32_t GetSurfaceLevel(uint32_t level, cGfxSurface** surface) = 0;
    // Rows top first; compressed formats lock rows of 4x4 blocks.
    virtual int32_t LockRect(uint32_t level, tGfxLockedRect* rect, uint32_t flags) = 0;
    virtual int32_t UnlockRect(uint32_t level) = 0;
};

// Seconds the devices have spent in Present (the driver finishing the frame, and the swap);
// benchmarks read it.
extern double g_gfxPresentSeconds;

class cGfxDevice : public cGfxResource {
public:
    virtual int32_t TestCooperativeLevel() = 0;
    virtual int32_t Reset(tGfxPresentParams* params) = 0;
    // Shows the back buffer, scaled to the window's client area.
    virtual int32_t Present() = 0;
    virtual int32_t GetDeviceCaps(tGfxCaps* caps) = 0;
    // New references to the back buffer and the automatic depth buffer.
    virtual int32_t GetBackBuffer(cGfxSurface** surface) = 0;
    virtual int32_t GetRenderTarget(cGfxSurface** surface) = 0;
    virtual int32_t GetDepthStencilSurface(cGfxSurface** surface) = 0;
    // Resets the viewport to the whole target; a null depth surface draws without depth.
    virtual int32_t SetRenderTarget(cGfxSurface* target, cGfxSurface* depth) = 0;
    // Copies the whole source surface onto the destination (no scaling, clipped to the smaller).
    virtual int32_t CopyRects(cGfxSurface* source, cGfxSurface* destination) = 0;

    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    virtual int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

    virtual int32_t SetTransform(int which, const float matrix[16]) = 0;
    virtual int32_t GetTransform(int which, float matrix[16]) = 0;
    virtual int32_t SetViewport(const tGfxViewport* viewport) = 0;
    virtual int32_t GetViewport(tGfxViewport* viewport) = 0;
    virtual int32_t SetMaterial(const tGfxMaterial* material) = 0;
    virtual int32_t SetLight(uint32_t index, const tGfxLight* light) = 0;
    virtual int32_t LightEnable(uint32_t index, int enable) = 0;
    // Plane a, b, c, d in world space: points with a x + b y + c z + d >= 0 are kept.
    virtual int32_t SetClipPlane(uint32_t index, const float plane[4]) = 0;
    virtual int32_t SetRenderState(int state, uint32_t value) = 0;
    virtual int32_t GetRenderState(int state, uint32_t* value) = 0;
    virtual int32_t SetTexture(uint32_t stage, cGfxTexture* texture) = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, int type, uint32_t value) = 0;
    virtual int32_t GetTextureStageState(uint32_t stage, int type, uint32_t* value) = 0;

    virtual int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int pool,
                                       cGfxVertexBuffer** buffer) = 0;
    virtual int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, int pool,
                                      cGfxIndexBuffer** buffer) = 0;
    // levels 0 makes a full mip chain.
    virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  int pool, cGfxTexture** texture) = 0;

    virtual int32_t SetStreamSource(uint32_t stream, cGfxVertexBuffer* buffer, uint32_t stride) = 0;
    // Index values are offset by the base vertex.
    virtual int32_t SetIndices(cGfxIndexBuffer* buffer, uint32_t baseVertex) = 0;
    // The vertex layout as flexible-vertex-format bits.
    virtual int32_t SetVertexShader(uint32_t fvf) = 0;
    // 0: none (the stage cascade).
    virtual int32_t SetPixelShader(uint32_t handle) = 0;

    virtual int32_t DrawPrimitive(int type, uint32_t startVertex, uint32_t count) = 0;
    virtual int32_t DrawIndexedPrimitive(int type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                         uint32_t count) = 0;
    virtual int32_t DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride) = 0;
};

// The adapters and their modes; makes devices.
class cGfxSystem : public cGfxResource {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, tGfxAdapterIdentifier* id) = 0;
    virtual int32_t GetAdapterDisplayMode(uint32_t adapter, tGfxDisplayMode* mode) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual int32_t EnumAdapterModes(uint32_t adapter, uint32_t index, tGfxDisplayMode* mode) = 0;
    virtual int32_t GetDeviceCaps(uint32_t adapter, int deviceType, tGfxCaps* caps) = 0;
    virtual int32_t CheckDeviceType(uint32_t adapter, int deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                                    int windowed) = 0;
    virtual int32_t CheckDeviceFormat(uint32_t adapter, int deviceType, uint32_t adapterFormat, uint32_t usage,
                                      int resourceType, uint32_t format) = 0;
    virtual int32_t CheckDepthStencilMatch(uint32_t adapter, int deviceType, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
    virtual int32_t CreateDevice(uint32_t adapter, int deviceType, tWndHandle window, uint32_t behaviour,
                                 tGfxPresentParams* params, cGfxDevice** device) = 0;
};

// The OpenGL system on SDL's display; null when there is no display.
cGfxSystem* GfxCreateSystemGL();

// Bytes of one vertex of a flexible vertex format (texture coordinates of two floats).
uint32_t GfxFvfSize(uint32_t fvf);

// Message boxes of start-up errors.
enum { GFXMB_ICONERROR = 0x10, GFXMB_ICONWARNING = 0x30 };
// Shows a modal box, or only logs it while boxes are switched off (tests and CI: the
// environment variable ZD_NO_MSGBOX, or GfxSetMessageBoxesOff).
void GfxMessageBox(const char* text, const char* caption, int icon);
void GfxSetMessageBoxesOff(int off);
