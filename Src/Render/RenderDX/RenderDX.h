// The renderer on the 3D device: adapter and mode enumeration, device creation and reset, the
// seven batches and whole-buffer draws, frames, transforms, light, fog and the factories.
#pragma once
#include <vector>

#include "Platform/Gfx/Gfx.h"
#include "Render/Render.h"
#include "Render/VBuffer.h"

// One mode a device accepted.
struct tDeviceMode {
    uint32_t width, height, format, behaviour, depthFormat;
};

// Holds one device of an adapter: its caps, its description and the modes it accepted. currentMode
// and windowed record the current choice. The virtual destructor lets D3DAdapterInfo delete it
// through its base pointer.
struct D3DDeviceInfo {
    virtual ~D3DDeviceInfo() {}
    int deviceType = 0;
    tGfxCaps caps = {};
    const char* desc = "";
    int canDoWindowed = 0;
    // Stored by value, so a tModeEntry refers to a mode by its index here and not by address.
    std::vector<tDeviceMode> modes;
    int currentMode = 0;
    int windowed = 0;
    uint32_t multiSampleType = 0;
};

// Owns every device stored in devices: the destructor deletes each one, so a device put here must
// be heap-allocated and must not be deleted anywhere else.
struct D3DAdapterInfo {
    D3DAdapterInfo() : devices(1, 1) {}
    virtual ~D3DAdapterInfo()
    {
        // Deletes only the pointers in devices; the array's own storage is left to cPtrArray.
        for (int i = 0; i < devices.Count(); ++i)
            delete devices.Get(i);
    }
    tGfxAdapterIdentifier id = {};
    tGfxDisplayMode desktop = {};
    cPtrArray<D3DDeviceInfo> devices;
    // Index into devices of the device in use.
    int currentDevice = 0;
};

// One row of the mode list: what the menus and renderMode index.
struct tModeEntry {
    // Addresses one mode through three indices: adapter into the adapter list, device into that
    // adapter's devices, and mode into that device's modes.
    int adapter, device, mode;
};

// The renderer's error codes for DisplayErrorMsg.
enum : int32_t {
    // The literal is above the largest int32_t, so the cast is what lets the signed enum hold the
    // value, as a negative number.
    RERR_NODIRECT3D = (int32_t)0x82000001,
    RERR_NOCOMPATIBLEDEVICES = (int32_t)0x82000003,
};

// Bits per pixel of a colour or depth format; 0 for others.
int FormatBits(uint32_t format);

// Wraps one device vertex buffer. Lock maps size bytes from used on, refused past the buffer or
// past capacity when capacity is above 0. LockAll maps the whole buffer, and both keep the mapped
// pointer in data. UnLockWritten unmaps after bytes were written.
class cVBufferDX : public cVBuffer {
public:
    ~cVBufferDX() override;
    int Lock(void** out, int size) override;
    int LockAll(void** out) override;
    int UnLock() override;
    int UnLockWritten(int bytes) override;
    // Owned: the destructor releases it. MakeVB nulls it before deleting a wrapper whose creation
    // failed.
    cGfxVertexBuffer* buffer = nullptr;
};

// Wraps one device index buffer of 16-bit indices. Locks work as in cVBufferDX, but Lock has no
// capacity limit and stops only at the buffer's end.
class cVIndexDX : public cVIndex {
public:
    ~cVIndexDX() override;
    int Lock(void** out, int size) override;
    int LockAll(void** out) override;
    int UnLock() override;
    int UnLockWritten(int bytes) override;
    cGfxIndexBuffer* buffer = nullptr;
};

// Batched renderer. Small draws are queued into buffers that stay mapped between flushes. The
// Flush calls unmap only the bytes written, draw them with a shader and map them again.
// Whole-buffer draws send caller-owned buffers straight to the device.
class cRenderDX : public cRender {
public:
    // The device system comes from the factory at Init; tests hand in a recording one.
    explicit cRenderDX(cGfxSystem* (*createSystem)() = &GfxCreateSystemGL);
    ~cRenderDX() override;

    int Init(tWndHandle window, int embedded) override;
    int Select() override;
    int32_t DisplayErrorMsg(int32_t code, int kind) override;
    void Reset() override;
    void NewSettings(int modeIndex, int windowed) override;
    int Restart() override;
    void UnReadyPaint() override;
    cGfxDevice* GetDevice() override { return device; }
    int GetAvailableModes() override;
    int FillModeText(int index, char* buffer, int* length) override;
    int StartFrame() override;
    int EndFrame() override;
    void Flush(int slot) override;
    void FlushLocal(int slot, int identity) override;
    void Flush2D() override;
    void FlushLines() override;
    void FlushLines3D() override;
    void SetWorldMat(const tMatrix4& matrix) override;
    void ForceWorldMat(const tMatrix4& matrix) override;
    int DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                     const tVector3& p2, const tPoint2& uv2, uint32_t colour) override;
    int DrawTriangle2D(const tPoint2& p0, const tPoint2& uv0, const tPoint2& p1, const tPoint2& uv1,
                       const tPoint2& p2, const tPoint2& uv2, uint32_t colour, float depth) override;
    int DrawLine2D(const tPoint2& p0, const tPoint2& p1, uint32_t colour, float rhw) override;
    int DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1) override;
    int DrawDart(const tVector3& position, const tVector3& direction, float size, uint32_t colour) override;
    // Queues three 16-bit indices into the current indexed batch. It returns 0 without queuing
    // when the batch has no index buffer or its indices are past the limit, in which case it
    // flushes first.
    int DrawIndexTriangle(int a, int b, int c) override;
    // Queues the quad as two triangles. It returns 0 without queuing, after a flush, when the
    // batch is not in indexed mode or is full.
    int DrawIndexQuad(int a, int b, int c, int d) override;
    // 1 when n more vertices would take the current batch past 1100 vertices, 0 otherwise or with
    // no batch.
    int IsBufferFull(int n) override;
    // Returns the index of the first vertex queued, for DrawIndexTriangle and DrawIndexQuad. -1
    // means nothing was queued.
    int Add2PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                          uint32_t colour0, uint32_t colour1, int unused) override;
    int Add3PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                          const tVector3& p2, const tPoint2& uv2, uint32_t colour) override;
    int Add4PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                          const tVector3& p2, const tPoint2& uv2, const tVector3& p3, const tPoint2& uv3,
                          uint32_t colour) override;
    // Draws count triangles from vertex start and applies no shader. A null device or buffer gives
    // 0, and a count below 1 gives 1.
    int DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int count, int start) override;
    // Applies the shader and draws used / (3 * stride) triangles from the buffer's start.
    int DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int shader) override;
    // Draws count indexed triangles over 3 * count vertices after applying the shader. It returns
    // 0 on any failure.
    int DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride,
                        int shader) override;
    // Same as the overload with a shader, but applies none and always returns 1.
    int DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride) override;
    // first is both the lowest vertex index and the first index, and the caller gives the vertex
    // count. It always returns 1.
    int DrawIndexBufferEx(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                          int vertexCount) override;
    // Like DrawIndexBufferEx, but applies the shader, takes 3 * count as the vertex count and
    // reports failure with 0.
    int DrawIndexBufferEx2(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                           int shader) override;
    int Resize3DEnvironment() override;
    int DestroyVolatile() override;
    int CreateVolatile() override;
    int CreateTargets() override;
    void SetClipPlane(int index, const float plane[4]) override;
    void ClrClipPlane(int index) override;
    void ClearZBuffer() override;
    void Clear(uint32_t colour, int withDepth) override;
    void EnableFog(int on) override;
    void SetFogColor(uint32_t colour) override;
    void SetFogRange(float start, float end) override;
    cTexture* CreateTexture(const char* name) override;
    cShader* CreateShader() override;
    cPProcess* CreatePProcess(int kind) override;
    int CreateCamera(cCamera** out = nullptr) override;
    cVBuffer* CreateVB(int count, uint32_t fvf, int vertexSize) override;
    cVIndex* CreateVI(int count, int is16) override;
    cVBuffer* CreateVBRW(int count, uint32_t fvf, int vertexSize) override;
    cVIndex* CreateVIRW(int count, int is16) override;
    int GetVertexSize(int format) override;
    uint32_t GetFVF(int format) override;
    void SetGlobalLight(uint32_t diffuse, uint32_t specular, uint32_t ambient, const tVector3& direction) override;
    void SetAmbientLight(uint32_t colour) override;
    void Resize(int width, int height, int x, int y) override;
    // Taken from the device in CreateVolatile and null after DestroyVolatile, as is the depth
    // surface.
    cGfxSurface* GetBackBuffer() override { return renderTargetSurface; }
    cGfxSurface* GetDepthSurface() override { return depthSurface; }
    int GetAdapterIdx() override { return adapterIdx; }
    int GetDeviceIdx() override { return deviceIdx; }

    virtual cGfxDevice* GetD3DDevice() { return device; }
    virtual cGfxSystem* GetD3D() { return gfx; }
    // 0 accepts the device: every device is accepted.
    virtual int ConfirmDevice(const tGfxCaps* caps, uint32_t behaviour, uint32_t format) { return 0; }
    virtual int FindDepthStencilFormat(int adapter, int deviceType, uint32_t displayFormat, uint32_t* depthFormat);

    // The back-buffer format the configuration asks for.
    static uint32_t GetBBFormat();

    tGfxPresentParams presentParams;
    cGfxSystem* gfx;
    cGfxDevice* device;
    tGfxCaps deviceCaps;
    tGfxSurfaceDesc backBufferDesc;
    uint32_t behaviourFlags;
    // One entry per adapter, each owning its devices.
    cPtrArray<D3DAdapterInfo>* adapters;
    // The rows that GetAvailableModes and FillModeText index.
    cPtrArray<tModeEntry>* modes;
    uint32_t displayFormat;
    cGfxSurface* renderTargetSurface;
    cGfxSurface* depthSurface;
    // Usage flags given to each batch buffer that CreateVolatile creates.
    uint32_t vbUsage;
    // Indices of the current adapter, device and mode row.
    int adapterIdx, deviceIdx, modeIdx;

private:
    // The factory given to the constructor.
    cGfxSystem* (*createSystem)();
    void ReleaseDevice();
    void SetWindowStyle(int windowedMode);
    void ResetCurrentView();
    void LogPresentParams();
    D3DDeviceInfo* SelectedDevice();
    const tModeEntry* ModeRow(int index);
    // The world or L batch of the active pair, picked by the parity of currentWorldSlot.
    cVBuffer* CurrentBatch();
    // Draws a queued batch with its shader, or discards it when the shader is missing or refuses.
    void DrawBatch(cVBuffer* batch, int shader, int localIdentity);
    // Draws used / bytesPerPrimitive primitives of the given type with no indices, then empties
    // the batch and maps it again.
    void DrawSimpleBatch(cVBuffer* batch, int shader, int bytesPerPrimitive, uint32_t fvf, int stride, int type);
    // 1 only when the shader manager has the id and its SetShader succeeds.
    int ApplyShader(int id);
    // Stream, layout, indices and one indexed triangle-list draw; 1 when the device drew.
    int DrawIndexed(cVBuffer* vb, cVIndex* vi, uint32_t fvf, int stride, int baseVertex, int minIndex,
                    int vertexCount, int start, int count);
    // Makes room for n vertices in the current triangle batch; writes nothing past its storage.
    void MakeRoom(cVBuffer* batch, int n);
    // Copies n world vertices into the current batch in indexed mode and returns the vertex index
    // of the first. It returns 0 when there is no batch.
    int AddVertices(const tVector3* p, const tPoint2* uv, const uint32_t* colours, int n);
    int EnumerateAdapter(uint32_t adapter);
};
