// The renderer interface: everything outside the renderer draws through g_render. This neutral
// part keeps what does not depend on the device: cameras, the world matrix and the camera axes
// in its frame, the shader slots of the triangle batches, light and fog settings, the
// post-processes and the screen copy.
#pragma once
#include <cstdint>

#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Platform/Window.h"

class cCamera;
class cGfxDevice;
class cGfxSurface;
class cPProcess;
class cShader;
class cTexture;
class cVBuffer;
class cVIndex;

// A screen point in pixels, or a texture coordinate.
struct tPoint2 {
    float x, y;
};

// A ring of two slot numbers in the order the slots were given a shader.
struct tSlotQueue {
    int slots[2];
    int capacity;
    int last;  // -1 when empty
    int head;
    int Count() const { return last + 1; }
};

enum { BATCH_PAIR_WORLD = 0, BATCH_PAIR_L = 1 };

// The seven batches.
enum { BATCH_WORLD0, BATCH_WORLD1, BATCH_L0, BATCH_L1, BATCH_2D, BATCH_LINES2D, BATCH_LINES3D, BATCH_COUNT };

class cRender {
public:
    virtual ~cRender();

    virtual int Init(tWndHandle window, int embedded);
    virtual int Select() { return 0; }
    virtual int32_t DisplayErrorMsg(int32_t code, int kind) { return 0; }
    virtual void Reset() {}
    virtual void NewSettings(int modeIndex, int windowed) {}
    virtual void ResetVB();
    virtual void ResetRenderTarget();
    virtual int Restart() { return 0; }
    // Paint handling while no frame runs; the window procedure calls it on every paint message.
    virtual void UnReadyPaint() {}
    virtual cGfxDevice* GetDevice() { return nullptr; }
    virtual int GetAvailableModes() { return 0; }
    // The mode's text, always terminated within *length bytes; *length gets the bytes copied.
    virtual int FillModeText(int index, char* buffer, int* length) { return 0; }
    virtual int StartFrame();
    virtual int EndFrame();
    virtual void Flush(int slot) {}
    virtual void FlushLocal(int slot, int identity) {}
    virtual void FlushAll(int flag);
    virtual void FlushGlobals();
    virtual void Flush2D() {}
    virtual void FlushLines() {}
    virtual void FlushLines3D() {}
    virtual void SetWorldMat(const tMatrix4& matrix);
    virtual void ForceWorldMat(const tMatrix4& matrix);
    virtual int SelectShader(int id);
    virtual int SelectLShader(int id);
    virtual int DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                             const tVector3& p2, const tPoint2& uv2, uint32_t colour)
    {
        return 1;
    }
    // The depth goes in as z and as reciprocal w.
    virtual int DrawTriangle2D(const tPoint2& p0, const tPoint2& uv0, const tPoint2& p1, const tPoint2& uv1,
                               const tPoint2& p2, const tPoint2& uv2, uint32_t colour, float depth)
    {
        return 1;
    }
    virtual int DrawLine2D(const tPoint2& p0, const tPoint2& p1, uint32_t colour, float rhw) { return 1; }
    virtual int DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1) { return 1; }
    virtual int DrawDart(const tVector3& position, const tVector3& direction, float size, uint32_t colour)
    {
        return 1;
    }
    virtual int DrawIndexTriangle(int a, int b, int c) { return 1; }
    virtual int DrawIndexQuad(int a, int b, int c, int d) { return 1; }
    virtual int IsBufferFull(int n) { return 0; }
    // The number of the first added vertex, or -1.
    virtual int Add2PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                  uint32_t colour0, uint32_t colour1, int unused)
    {
        return 1;
    }
    virtual int Add3PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                  const tVector3& p2, const tPoint2& uv2, uint32_t colour)
    {
        return 1;
    }
    virtual int Add4PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                  const tVector3& p2, const tPoint2& uv2, const tVector3& p3, const tPoint2& uv3,
                                  uint32_t colour)
    {
        return 1;
    }
    virtual int DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int count, int start) { return 1; }
    virtual int DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int shader) { return 1; }
    virtual int DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride,
                                int shader)
    {
        return 1;
    }
    virtual int DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride)
    {
        return 1;
    }
    virtual int DrawIndexBufferEx(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                                  int vertexCount)
    {
        return 1;
    }
    virtual int DrawIndexBufferEx2(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                                   int shader)
    {
        return 1;
    }
    virtual int Resize3DEnvironment() { return 0; }
    virtual int DestroyVolatile();
    virtual int CreateVolatile();
    virtual int CreateTargets() { return 0; }
    virtual void SetClipPlane(int index, const float plane[4]) {}
    virtual void ClrClipPlane(int index) {}
    virtual void ClearZBuffer() {}
    virtual void Clear(uint32_t colour, int withDepth) {}
    virtual void EnableFog(int on) {}
    virtual void SetFogColor(uint32_t colour) {}
    virtual void SetFogRange(float start, float end) {}
    virtual cTexture* CreateTexture(const char* name) { return nullptr; }
    virtual cShader* CreateShader() { return nullptr; }
    virtual cPProcess* CreatePProcess(int kind) { return nullptr; }
    // The new camera's index, or -1.
    virtual int CreateCamera(cCamera** out = nullptr) { return -1; }
    virtual cVBuffer* CreateVB(int count, uint32_t fvf, int vertexSize) { return nullptr; }
    virtual cVIndex* CreateVI(int count, int is16) { return nullptr; }
    virtual cVBuffer* CreateVBRW(int count, uint32_t fvf, int vertexSize) { return nullptr; }
    virtual cVIndex* CreateVIRW(int count, int is16) { return nullptr; }
    virtual cCamera* GetCurCamera() { return currentCamera; }
    virtual cCamera* GetCamera(int index) { return cameras.Get(index); }
    virtual int GetVertexSize(int format) { return -1; }
    virtual uint32_t GetFVF(int format) { return 0; }
    virtual void SetGlobalLight(uint32_t diffuse, uint32_t specular, uint32_t ambient, const tVector3& direction) {}
    virtual void SetAmbientLight(uint32_t colour) {}
    virtual void DeleteCamera(int index);
    virtual void SelectCamera(int index);
    virtual void Resize(int width, int height, int x, int y) {}
    virtual cGfxSurface* GetBackBuffer() { return nullptr; }
    virtual cGfxSurface* GetDepthSurface() { return nullptr; }
    virtual int GetAdapterIdx() { return 0; }
    virtual int GetDeviceIdx() { return 0; }
    virtual int Add2PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                   uint32_t colour0, uint32_t colour1, int unused);
    virtual int Add3PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                   const tVector3& p2, const tPoint2& uv2, uint32_t colour);
    virtual int Add4PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                   const tVector3& p2, const tPoint2& uv2, const tVector3& p3, const tPoint2& uv3,
                                   uint32_t colour);

    // Debug shapes (RenderDebug.cpp): lines land in the 3D line batch.
    virtual void DrawAABB(tVector3 a, tVector3 b, uint32_t colour);
    virtual void DrawOOBB(tVector3 c0, tVector3 c1, tVector3 c2, tVector3 c3, tVector3 c4, tVector3 c5, tVector3 c6,
                          tVector3 c7, uint32_t colour);
    // Three families of n great circles: 6 n^2 lines.
    virtual void DrawSphereFast(const tVector3& centre, float radius, uint32_t colour, int n);
    // 288 lines, then a line flush; with cull set nothing when the sphere is outside the frustum.
    virtual void DrawSphere(const tVector3& centre, float radius, uint32_t colour, int cull);
    // A filled unit sphere in the current world transform (which shapes the ellipsoid).
    virtual void DrawElipsoid(int unused, uint32_t colour);
    void DrawSRec(const tVector3& centre, const tVector3& a, const tVector3& b, const tVector3& c, float radius,
                  int depth, uint32_t lineColour, uint32_t fillColour, int fill);
    void DrawSRecWorld(int unused, const tVector3& centre, const tVector3& a, const tVector3& b, const tVector3& c,
                       float radius, int depth, uint32_t lineColour, uint32_t fillColour, int fill);
    // The segment clipped to the rectangle (x0, y0)-(x1, y1), queued with DrawLine2D.
    int DrawLine2DClip(float x0, float y0, float x1, float y1, tPoint2 p0, tPoint2 p1, uint32_t colour, float rhw);

    const tVector3* GetCameraDir() const { return &localBillboardRight; }
    const tVector3* GetCameraUpDir() const { return &localBillboardUp; }
    int DrawIndexQuadL(int a, int b, int c, int d);
    void AddPProcess(cPProcess* p);
    void RemPProcess(cPProcess* p);

    // Script natives (RenderScript.cpp).
    static void ShouldApply();
    static void s_EnableFog(int on);
    static void s_FogParams(float start, float end, int colour);

    int32_t lastError;
    int fogEnabled;
    int width, height;
    int maxTextureStages;
    tWndHandle window;
    // 0 until the device has been (re)started; the message pump runs frames only while it is 1.
    int ready;
    int windowed;
    int modeIndex;
    int defaultCamera;
    tMatrix4 worldMatrix;
    cTexture* renderTarget;
    int embedded;
    tVector3 localBillboardRight, localBillboardUp, localCameraUp, localCameraRight;
    tVector3 lightDirection;
    cPtrArray<cCamera> cameras;
    cPtrArray<cPProcess>* postProcesses;
    cCamera* currentCamera;
    int worldSlotShader[2];
    tSlotQueue worldQueue;
    int lSlotShader[2];
    tSlotQueue lQueue;
    int currentWorldSlot, currentLSlot;
    // Shaders of the 2D batch and of both line batches. Flush the batch before changing either.
    int shader2D, lineShader;
    int texShader2D;
    uint32_t ambientColour, lightDiffuse, lightSpecular, lightAmbient;
    uint32_t fogColour;
    float fogStart, fogEnd;
    uint32_t clipPlaneMask;
    // The material the device holds, so an identical one is not set again.
    uint32_t lastDiffuse, lastAmbient, lastSpecular, lastEmissive;
    float lastPower;
    // A new or reset device holds no material: the next shader must set its own.
    void ForgetMaterial();
    cVBuffer* batches[BATCH_COUNT];
    int activeBatchPair;

protected:
    cRender();
    void RecalcLocalAxes(const tMatrix4& matrix);

private:
    int ownsShaderManager = 0;
    int SelectSlot(int id, int* slotShader, tSlotQueue& queue, int* current, int local);
};

extern cRender* g_render;

// What the renderer asks of the mesh manager, which lives on a floor above; the mesh floor
// fills these in. All null until then.
struct tRenderMeshHooks {
    void (*create)();
    void (*destroy)();
    void (*resetVolatiles)();
    void (*reloadVolatiles)(int loadMask);
};
extern tRenderMeshHooks g_renderMeshHooks;

// Select with the game's fallbacks: 640x480, then 16-bit colour, then 16-bit depth. 1 when a mode
// was found.
int SelectVideoMode(cRender* render);

// A new renderer on the OpenGL device.
cRender* CreateRenderDX();

// Frees the heap name in *slot and stores a copy of text there (none for null).
void ReplaceName(char** slot, const char* text);

// Deletes the renderer and clears g_render.
void DoneRender();
