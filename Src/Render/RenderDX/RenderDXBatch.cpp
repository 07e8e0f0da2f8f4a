// Vertex formats, the seven batches, their flushes, whole-buffer draws and the buffer wrappers.
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/RenderDX/RenderDX.h"
#include "Render/ShaderManager.h"

namespace {

// Indexed by mesh vertex format 0 to 7. size is the bytes per vertex and fvf the layout code
// handed to the device; GetVertexSize and GetFVF read it.
const struct {
    int size;
    uint32_t fvf;
} s_formats[8] = {
    {24, 0x142}, // position, colour, texture coordinates
    {28, 0x144}, // as format 3
    {36, 0x152}, // position, normal, colour, texture coordinates
    {28, 0x144}, // transformed position with reciprocal w, colour, texture coordinates
    {20, 0x44},  // transformed position with reciprocal w, colour
    {32, 0x112}, // position, normal, texture coordinates
    {16, 0x42},  // position, colour
    {20, 0x102}, // position, texture coordinates
};

// Layout of the world and L batches (format 0, 0x142). Three vertices make 72 bytes, which is why
// byte counts are divided by 24 per vertex and by 72 per triangle.
struct tVertexWorld {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Layout of the 2D batch (format 3). DrawTriangle2D writes the same depth to z and rhw.
struct tVertex2D {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Layout of the 2D line batch (format 4). Two vertices make the 40 bytes per line that FlushLines
// divides by.
struct tVertexLine2D {
    float x, y, z, rhw;
    uint32_t colour;
};
// Layout of the 3D line batch (format 6). Each line is 32 bytes.
struct tVertexLine3D {
    float x, y, z;
    uint32_t colour;
};
// The byte counts written by hand below (24, 28, 20, 16 and their multiples) hold only while these
// sizes hold.
static_assert(sizeof(tVertexWorld) == 24 && sizeof(tVertex2D) == 28 && sizeof(tVertexLine2D) == 20 &&
                  sizeof(tVertexLine3D) == 16,
              "vertex layouts");

// Each batch buffer holds 1105 vertices. The 2D sizes in CreateVolatile are the same count: 30940
// = 1105 * 28, 22100 = 1105 * 20, 17680 = 1105 * 16.
const int kBatchVertices = 1105; // storage
// The check is "more than 1100", so up to 5 vertices of slack remain. At 1100 queued (26400 bytes)
// no flush happens, and 4 more reach 26496, still within 26520.
const int kBatchLimit = 1100;    // a queuing operation flushes first above this
// 26520 bytes: the size of each world-format batch and the bound MakeRoom checks against.
const int kWorldBytes = kBatchVertices * 24;
// Compared with indices->used, a byte count. At 1100 bytes (550 indices) a quad still goes in,
// giving at most 1112 bytes, well inside the 2210-byte index buffer.
const int kIndexLimit = 1100; // bytes of queued indices

// Forced as world matrix while an L batch drawn with identity is on the device.
const tMatrix4 s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

} // namespace

// Out-of-range formats are logged and give -1, so a caller must check before sizing a buffer with
// it.
int cRenderDX::GetVertexSize(int format)
{
    // Mesh files name the format: anything else is no format.
    if (format < 0 || format > 7) {
        g_log.Print(LOG_RENDER, "Unknown vertex format %d\n", format);
        return -1;
    }
    return s_formats[format].size;
}

uint32_t cRenderDX::GetFVF(int format)
{
    // Same range check as GetVertexSize; an unknown format gives the layout code 0.
    if (format < 0 || format > 7) {
        g_log.Print(LOG_RENDER, "Unknown vertex format %d\n", format);
        return 0;
    }
    return s_formats[format].fvf;
}

// --- buffers -------------------------------------------------------------------------------

cVBufferDX::~cVBufferDX()
{
    if (buffer)
        buffer->Release();
}

namespace {

// Lock of `size` bytes from `used` on, never past the buffer (nor past a limit above 0).
template <class B>
int LockFrom(B* buffer, int used, int size, int limit, void** data, void** out)
{
    // used + size is summed in 64 bits so large values cannot wrap past the size check. Example:
    // 26400 used plus 240 on a 26520-byte buffer is 26640, so the call returns 0 without mapping.
    if (!buffer || used < 0 || size < 0 || (int64_t)used + size > (int64_t)buffer->Size() ||
        (limit > 0 && used + size > limit))
        return 0;
    // Maps from byte offset used, so the caller writes after what is already there.
    if (GfxFailed(buffer->Lock(used, size, data, 0)))
        return 0;
    *out = *data;
    return 1;
}

template <class B>
int LockWhole(B* buffer, void** data, void** out)
{
    // Maps from offset 0 with size 0, as LockAll needs; the pointer goes to both data and *out.
    if (!buffer || GfxFailed(buffer->Lock(0, 0, data, 0)))
        return 0;
    *out = *data;
    return 1;
}

template <class B>
int Unlock(B* buffer)
{
    return buffer && !GfxFailed(buffer->Unlock()) ? 1 : 0;
}

template <class B>
int UnlockWritten(B* buffer, int bytes)
{
    // A negative byte count is passed on as 0.
    return buffer && !GfxFailed(buffer->UnlockWritten(bytes > 0 ? (uint32_t)bytes : 0u)) ? 1 : 0;
}

} // namespace

int cVBufferDX::Lock(void** out, int size)
{
    // The vertex buffer's capacity is the limit. The batch buffers have capacity 0, which leaves
    // only the buffer's size as the bound.
    return LockFrom(buffer, used, size, capacity, &data, out);
}

int cVBufferDX::LockAll(void** out)
{
    return LockWhole(buffer, &data, out);
}

int cVBufferDX::UnLock()
{
    return Unlock(buffer);
}

int cVBufferDX::UnLockWritten(int bytes)
{
    return UnlockWritten(buffer, bytes);
}

cVIndexDX::~cVIndexDX()
{
    if (buffer)
        buffer->Release();
}

int cVIndexDX::Lock(void** out, int size)
{
    // Index buffers carry no capacity, so the limit is 0 and only the buffer's size bounds the
    // lock.
    return LockFrom(buffer, used, size, 0, &data, out);
}

int cVIndexDX::LockAll(void** out)
{
    return LockWhole(buffer, &data, out);
}

int cVIndexDX::UnLock()
{
    return Unlock(buffer);
}

int cVIndexDX::UnLockWritten(int bytes)
{
    return UnlockWritten(buffer, bytes);
}

// Returns null when there is no device, the size is not positive or the device refuses. Otherwise
// the wrapper owns the new buffer.
static cVBuffer* MakeVB(cGfxDevice* device, int bytes, uint32_t usage, uint32_t fvf, int capacity)
{
    if (!device || bytes <= 0)
        return nullptr;
    cVBufferDX* vb = new cVBufferDX;
    if (GfxFailed(device->CreateVertexBuffer((uint32_t)bytes, usage, fvf, GFXPOOL_MANAGED, &vb->buffer))) {
        // Cleared before delete so the destructor does not release a handle the failed call did
        // not provide.
        vb->buffer = nullptr;
        delete vb;
        return nullptr;
    }
    // Lock may not pass this many bytes; 0 leaves the buffer's size as the only bound.
    vb->capacity = capacity;
    return vb;
}

static cVIndex* MakeVI(cGfxDevice* device, int count, uint32_t usage)
{
    // The upper bound keeps count * 2 bytes within a uint32_t and a positive int: 0x3FFFFFFF * 2 =
    // 0x7FFFFFFE.
    if (!device || count <= 0 || count > 0x3FFFFFFF)
        return nullptr;
    cVIndexDX* vi = new cVIndexDX;
    // Every index buffer holds 16-bit indices, 2 bytes each.
    if (GfxFailed(device->CreateIndexBuffer((uint32_t)count * 2, usage, GFXFMT_INDEX16, GFXPOOL_MANAGED,
                                            &vi->buffer))) {
        vi->buffer = nullptr;
        delete vi;
        return nullptr;
    }
    return vi;
}

static bool SizeFits(int count, int vertexSize)
{
    // The product is taken in 64 bits. Example: 0x10000000 vertices of 16 bytes is 2^32, above
    // 0x7FFFFFFF, so the request is refused.
    return count > 0 && vertexSize > 0 && (int64_t)count * vertexSize <= 0x7FFFFFFF;
}

cVBuffer* cRenderDX::CreateVB(int count, uint32_t fvf, int vertexSize)
{
    if (!SizeFits(count, vertexSize))
        return nullptr;
    // Write-only buffer whose capacity is its full byte size.
    return MakeVB(device, count * vertexSize, GFXUSAGE_WRITEONLY, fvf, count * vertexSize);
}

cVBuffer* cRenderDX::CreateVBRW(int count, uint32_t fvf, int vertexSize)
{
    if (!SizeFits(count, vertexSize))
        return nullptr;
    // Same as CreateVB but without the write-only usage flag.
    return MakeVB(device, count * vertexSize, 0, fvf, count * vertexSize);
}

cVIndex* cRenderDX::CreateVI(int count, int is16)
{
    return MakeVI(device, count, GFXUSAGE_WRITEONLY);
}

cVIndex* cRenderDX::CreateVIRW(int count, int is16)
{
    return MakeVI(device, count, 0);
}

// --- volatile resources --------------------------------------------------------------------

int cRenderDX::DestroyVolatile()
{
    TRACE_BEGIN("cRenderDX::DestroyVolatile");
    ResetRenderTarget();
    ResetVB();
    // Each surface is released and nulled, so GetBackBuffer and GetDepthSurface give null
    // afterwards and a second call releases nothing twice.
    if (renderTargetSurface)
        renderTargetSurface->Release();
    renderTargetSurface = nullptr;
    if (depthSurface)
        depthSurface->Release();
    depthSurface = nullptr;
    // The base class's volatile resources go last, after this class's own.
    cRender::DestroyVolatile();
    TRACE_END;
    return 1;
}

int cRenderDX::CreateVolatile()
{
    TRACE_BEGIN("cRenderDX::CreateVolatile");
    // Without a device nothing is created and 0 is returned.
    if (!device)
        return 0;
    // These references are the ones DestroyVolatile releases.
    device->GetRenderTarget(&renderTargetSurface);
    device->GetDepthStencilSurface(&depthSurface);

    static const char* const pairFailure[2] = {
        " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create primary vertex buffer !\n",
        " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create primary global vertex buffer !\n"};
    // Fills four consecutive batch entries from BATCH_WORLD0, each at BATCH_WORLD0 + pair * 2 +
    // slot; pair 1, slot 0 is BATCH_WORLD0 + 2. Each is a 26520-byte world buffer with 1105
    // indices. A failure returns 0 and leaves earlier entries in place.
    for (int pair = 0; pair < 2; ++pair) {
        for (int slot = 0; slot < 2; ++slot) {
            cVBuffer* vb = MakeVB(device, kWorldBytes, vbUsage, 0x142, 0);
            if (!vb) {
                g_log.Print(LOG_RENDER, "%s", pairFailure[pair]);
                return 0;
            }
            vb->capacity = 0;
            // 1105 indices take 2210 bytes, the room DrawIndexTriangle and DrawIndexQuad write
            // into.
            vb->indices = CreateVI(kBatchVertices, 1);
            // Stored before the index check, so when that check fails the vertex buffer is already
            // in batches.
            batches[BATCH_WORLD0 + pair * 2 + slot] = vb;
            if (!vb->indices) {
                g_log.Print(LOG_RENDER, "%s", pairFailure[pair]);
                return 0;
            }
        }
    }
    // The other three batches are plain vertex lists of 1105 vertices each, without index buffers.
    static const struct {
        int batch, bytes;
        uint32_t fvf;
        const char* failure;
    } others[] = {
        {BATCH_2D, 30940, 0x144, " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create 2D vertex buffer !\n"},
        {BATCH_LINES2D, 22100, 0x44, " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create 2D lines vertex buffer !\n"},
        {BATCH_LINES3D, 17680, 0x42, " >>>>>>>>>>>>>>>>>>>>>>>>>>>>>> Unable to create 3D lines vertex buffer !\n"},
    };
    for (const auto& o : others) {
        batches[o.batch] = MakeVB(device, o.bytes, vbUsage, o.fvf, 0);
        if (!batches[o.batch]) {
            g_log.Print(LOG_RENDER, "%s", o.failure);
            return 0;
        }
        batches[o.batch]->capacity = 0;
    }
    // The batches stay locked between flushes.
    for (cVBuffer* batch : batches) {
        void* p;
        // Mapping the whole buffer now means the queuing calls can write at any offset without a
        // lock of their own. DrawBatch and DrawSimpleBatch map it again the same way after each
        // draw.
        batch->LockAll(&p);
        if (batch->indices)
            batch->indices->LockAll(&p);
    }
    // A default camera is created and selected, then the targets, before the base class's volatile
    // resources.
    defaultCamera = CreateCamera();
    SelectCamera(defaultCamera);
    CreateTargets();
    return cRender::CreateVolatile();
    TRACE_END;
    return 0;
}

// --- queuing -------------------------------------------------------------------------------

cVBuffer* cRenderDX::CurrentBatch()
{
    // Slot parity picks the batch of the pair: slot 3 gives base + 1.
    int base = activeBatchPair == BATCH_PAIR_L ? BATCH_L0 : BATCH_WORLD0;
    return batches[base + (currentWorldSlot & 1)];
}

void cRenderDX::MakeRoom(cVBuffer* batch, int n)
{
    // Example: 1102 queued vertices (26448 bytes) plus 4 more make 26544, above 26520, so the
    // queued vertices and indices are dropped.
    if ((batch->used + n * 24) <= kWorldBytes)
        return;
    // What the flush left (vertices waiting for indices) cannot take n more: drop it rather
    // than write past the storage.
    g_log.Print(LOG_RENDER, "Batch overflow: %d vertices dropped\n", batch->used / 24);
    batch->used = 0;
    if (batch->indices)
        batch->indices->used = 0;
}

int cRenderDX::DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                            const tVector3& p2, const tPoint2& uv2, uint32_t colour)
{
    cVBuffer* batch = CurrentBatch();
    if (!batch)
        return 1;
    // A batch draws either plain triangles or indexed ones, so it is flushed when it holds indexed
    // data as well as when it is over 1100 vertices.
    if (batch->used / 24 > kBatchLimit || batch->indexed)
        Flush(currentWorldSlot);
    batch->indexed = 0;
    MakeRoom(batch, 3);
    tVertexWorld* v = static_cast<tVertexWorld*>(batch->GetIndexBase(batch->used));
    v[0] = {p0.x, p0.y, p0.z, colour, uv0.x, uv0.y};
    v[1] = {p1.x, p1.y, p1.z, colour, uv1.x, uv1.y};
    v[2] = {p2.x, p2.y, p2.z, colour, uv2.x, uv2.y};
    // 72 bytes for three 24-byte vertices.
    batch->used += 3 * 24;
    return 1;
}

int cRenderDX::AddVertices(const tVector3* p, const tPoint2* uv, const uint32_t* colours, int n)
{
    cVBuffer* batch = CurrentBatch();
    if (!batch)
        return 0;
    // Vertices queued as plain triangles cannot share an indexed draw, so they are flushed first.
    if (batch->used / 24 > kBatchLimit || (!batch->indexed && batch->used > 0))
        Flush(currentWorldSlot);
    batch->indexed = 1;
    MakeRoom(batch, n);
    // Example: 240 bytes queued gives 10, so the new vertices are 10, 11 and so on, the values to
    // pass to DrawIndexTriangle.
    int first = batch->used / 24;
    tVertexWorld* v = static_cast<tVertexWorld*>(batch->GetIndexBase(batch->used));
    for (int i = 0; i < n; ++i)
        v[i] = {p[i].x, p[i].y, p[i].z, colours[i], uv[i].x, uv[i].y};
    batch->used += n * 24;
    return first;
}

int cRenderDX::Add2PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                 uint32_t colour0, uint32_t colour1, int unused)
{
    cVBuffer* batch = CurrentBatch();
    if (!batch)
        return -1;
    // Unlike the 3- and 4-point calls, this flushes and returns -1 without queuing, so the caller
    // must add the points again.
    if (batch->used / 24 > kBatchLimit || (!batch->indexed && batch->used > 0)) {
        Flush(currentWorldSlot);
        return -1;
    }
    const tVector3 p[2] = {p0, p1};
    const tPoint2 uv[2] = {uv0, uv1};
    const uint32_t c[2] = {colour0, colour1};
    // Each point keeps its own colour.
    return AddVertices(p, uv, c, 2);
}

int cRenderDX::Add3PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                 const tVector3& p2, const tPoint2& uv2, uint32_t colour)
{
    const tVector3 p[3] = {p0, p1, p2};
    const tPoint2 uv[3] = {uv0, uv1, uv2};
    const uint32_t c[3] = {colour, colour, colour};
    return AddVertices(p, uv, c, 3);
}

int cRenderDX::Add4PointToBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                 const tVector3& p2, const tPoint2& uv2, const tVector3& p3, const tPoint2& uv3,
                                 uint32_t colour)
{
    const tVector3 p[4] = {p0, p1, p2, p3};
    const tPoint2 uv[4] = {uv0, uv1, uv2, uv3};
    const uint32_t c[4] = {colour, colour, colour, colour};
    return AddVertices(p, uv, c, 4);
}

int cRenderDX::DrawIndexTriangle(int a, int b, int c)
{
    cVBuffer* batch = CurrentBatch();
    if (!batch || !batch->indices)
        return 0;
    // Switching from plain to indexed flushes, then still queues the triangle.
    if (!batch->indexed) {
        Flush(currentWorldSlot);
        batch->indexed = 1;
    } else if (batch->indices->used > kIndexLimit) {
        Flush(currentWorldSlot);
        return 0;
    }
    uint16_t* i = static_cast<uint16_t*>(batch->indices->GetIndexBase(batch->indices->used));
    // Each index is cut to 16 bits.
    i[0] = (uint16_t)a;
    i[1] = (uint16_t)b;
    i[2] = (uint16_t)c;
    // Three 2-byte indices.
    batch->indices->used += 6;
    return 1;
}

int cRenderDX::DrawIndexQuad(int a, int b, int c, int d)
{
    cVBuffer* batch = CurrentBatch();
    if (!batch || !batch->indices)
        return 0;
    // Unlike DrawIndexTriangle, a batch not yet in indexed mode gets a flush and no quad.
    if (!batch->indexed || batch->indices->used > kIndexLimit) {
        Flush(currentWorldSlot);
        return 0;
    }
    uint16_t* i = static_cast<uint16_t*>(batch->indices->GetIndexBase(batch->indices->used));
    // Two triangles sharing the diagonal a to c: (a, b, c) and (a, c, d).
    const uint16_t q[6] = {(uint16_t)a, (uint16_t)b, (uint16_t)c, (uint16_t)a, (uint16_t)c, (uint16_t)d};
    std::memcpy(i, q, sizeof q);
    batch->indices->used += 12;
    return 1;
}

int cRenderDX::IsBufferFull(int n)
{
    cVBuffer* batch = CurrentBatch();
    // Example: 26400 bytes (1100 vertices) with n = 1 gives 1101 > 1100, so 1.
    return batch && batch->used / 24 + n > kBatchLimit ? 1 : 0;
}

int cRenderDX::DrawTriangle2D(const tPoint2& p0, const tPoint2& uv0, const tPoint2& p1, const tPoint2& uv1,
                              const tPoint2& p2, const tPoint2& uv2, uint32_t colour, float depth)
{
    cVBuffer* batch = batches[BATCH_2D];
    if (!batch)
        return 1;
    // 84 bytes per triangle; the flush comes only past 1100 vertices.
    if (batch->used / 28 > kBatchLimit)
        Flush2D();
    // If the batch is still too full after the flush, for example with no device, its contents are
    // dropped rather than written past the 30940 bytes of storage.
    if (batch->used + 3 * 28 > 30940)
        batch->used = 0;
    tVertex2D* v = static_cast<tVertex2D*>(batch->GetIndexBase(batch->used));
    // z and rhw both take depth.
    v[0] = {p0.x, p0.y, depth, depth, colour, uv0.x, uv0.y};
    v[1] = {p1.x, p1.y, depth, depth, colour, uv1.x, uv1.y};
    v[2] = {p2.x, p2.y, depth, depth, colour, uv2.x, uv2.y};
    batch->used += 3 * 28;
    return 1;
}

int cRenderDX::DrawLine2D(const tPoint2& p0, const tPoint2& p1, uint32_t colour, float rhw)
{
    cVBuffer* batch = batches[BATCH_LINES2D];
    if (!batch)
        return 1;
    if (batch->used / 20 > kBatchLimit)
        FlushLines();
    // Drops the queue rather than write past 22100 bytes when the flush left it full.
    if (batch->used + 2 * 20 > 22100)
        batch->used = 0;
    tVertexLine2D* v = static_cast<tVertexLine2D*>(batch->GetIndexBase(batch->used));
    // z is 0, and rhw comes from the caller.
    v[0] = {p0.x, p0.y, 0.0f, rhw, colour};
    v[1] = {p1.x, p1.y, 0.0f, rhw, colour};
    batch->used += 2 * 20;
    return 1;
}

int cRenderDX::DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1)
{
    cVBuffer* batch = batches[BATCH_LINES3D];
    if (!batch)
        return 1;
    if (batch->used / 16 > kBatchLimit)
        FlushLines3D();
    // Drops the queue rather than write past 17680 bytes when the flush left it full.
    if (batch->used + 2 * 16 > 17680)
        batch->used = 0;
    tVertexLine3D* v = static_cast<tVertexLine3D*>(batch->GetIndexBase(batch->used));
    v[0] = {p0.x, p0.y, p0.z, colour0};
    v[1] = {p1.x, p1.y, p1.z, colour1};
    batch->used += 2 * 16;
    return 1;
}

int cRenderDX::DrawDart(const tVector3& position, const tVector3& direction, float size, uint32_t colour)
{
    return 0;
}

// --- flushing ------------------------------------------------------------------------------

int cRenderDX::ApplyShader(int id)
{
    // With no shader manager, this fails the same way as an unknown id.
    cShader* shader = g_shaderManager ? g_shaderManager->GetShader(id) : nullptr;
    if (!shader) {
        g_log.Print(LOG_RENDER, "NULL shader error \n");
        return 0;
    }
    return shader->SetShader() ? 1 : 0;
}

// Empties the counts only; the buffers stay mapped.
static void Discard(cVBuffer* batch)
{
    batch->used = 0;
    if (batch->indices)
        batch->indices->used = 0;
}

void cRenderDX::DrawBatch(cVBuffer* batch, int shader, int localIdentity)
{
    // Indexed batches count 6 index bytes per triangle, plain ones 72 vertex bytes. Example: 720
    // bytes gives 10 triangles.
    int triangles = batch->indexed ? batch->indices->used / 6 : batch->used / 72;
    // Nothing to draw: the buffers stay mapped and any vertices waiting for indices stay queued.
    if (triangles < 1)
        return;
    if (!ApplyShader(shader)) {
        // Nothing was unmapped yet, so dropping the counts is enough to reuse the mapped buffers.
        Discard(batch);
        return;
    }
    // The batches stay locked whole between flushes: only what was queued goes to the device.
    batch->UnLockWritten(batch->used);
    batch->indices->UnLockWritten(batch->indices->used);
    if (localIdentity)
        ForceWorldMat(s_identity);
    cVBufferDX* vb = static_cast<cVBufferDX*>(batch);
    device->SetStreamSource(0, vb->buffer, 24);
    // A plain batch unbinds indices so the draw cannot read a stale index buffer.
    device->SetIndices(batch->indexed ? static_cast<cVIndexDX*>(batch->indices)->buffer : nullptr, 0);
    device->SetVertexShader(0x142);
    if (batch->indexed)
        device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 3 * triangles, 0, triangles);
    else
        device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, triangles);
    if (localIdentity)
        ForceWorldMat(worldMatrix);
    // Emptied and mapped whole again, as CreateVolatile left it, so queuing can resume.
    Discard(batch);
    void* p;
    batch->LockAll(&p);
    batch->indices->LockAll(&p);
}

void cRenderDX::Flush(int slot)
{
    TRACE_BEGIN("cRenderDX::Flush");
    // When the L pair is active, the flush goes to FlushLocal with identity on.
    if (activeBatchPair == BATCH_PAIR_L) {
        FlushLocal(slot, 1);
        return;
    }
    cVBuffer* batch = batches[BATCH_WORLD0 + (slot & 1)];
    if (!batch || !device)
        return;
    // Vertices waiting for their indices stay for the next triangles.
    DrawBatch(batch, worldSlotShader[slot & 1], 0);
    TRACE_END;
}

void cRenderDX::FlushLocal(int slot, int identity)
{
    TRACE_BEGIN("cRenderDX::FlushLocal");
    cVBuffer* batch = batches[BATCH_L0 + (slot & 1)];
    if (!batch || !device)
        return;
    // Unlike Flush, an L batch with no complete triangle is emptied, including vertices still
    // waiting for indices.
    int triangles = batch->indexed ? batch->indices->used / 6 : batch->used / 72;
    if (triangles < 1) {
        Discard(batch);
        return;
    }
    // Only an identity value of exactly 1 forces the identity world matrix.
    DrawBatch(batch, lSlotShader[slot & 1], identity == 1);
    TRACE_END;
}

void cRenderDX::DrawSimpleBatch(cVBuffer* batch, int shader, int bytesPerPrimitive, uint32_t fvf, int stride,
                                int type)
{
    if (!batch || !device)
        return;
    // bytesPerPrimitive is 84 for 2D triangles, 40 for 2D lines and 32 for 3D lines, so only whole
    // primitives are drawn.
    int count = batch->used / bytesPerPrimitive;
    if (count < 1)
        return;
    if (!ApplyShader(shader)) {
        // The queue is dropped but the buffer stays mapped, since it was never unmapped.
        batch->used = 0;
        return;
    }
    batch->UnLockWritten(batch->used);
    device->SetIndices(nullptr, 0);
    device->SetVertexShader(fvf);
    // Pixel shader is cleared for these draws whatever the vertex shader applied.
    device->SetPixelShader(0);
    device->SetStreamSource(0, static_cast<cVBufferDX*>(batch)->buffer, stride);
    device->DrawPrimitive(type, 0, count);
    batch->used = 0;
    void* p;
    // Mapped whole again so queuing can resume at offset 0.
    batch->LockAll(&p);
}

void cRenderDX::Flush2D()
{
    TRACE_BEGIN("cRenderDX::Flush2D");
    DrawSimpleBatch(batches[BATCH_2D], shader2D, 84, 0x144, 28, GFXPT_TRIANGLELIST);
    TRACE_END;
}

void cRenderDX::FlushLines()
{
    TRACE_BEGIN("cRenderDX::FlushLines");
    DrawSimpleBatch(batches[BATCH_LINES2D], lineShader, 40, 0x44, 20, GFXPT_LINELIST);
    TRACE_END;
}

void cRenderDX::FlushLines3D()
{
    TRACE_BEGIN("cRenderDX::FlushLines3D");
    DrawSimpleBatch(batches[BATCH_LINES3D], lineShader, 32, 0x42, 16, GFXPT_LINELIST);
    TRACE_END;
}

// --- whole buffers -------------------------------------------------------------------------

static cGfxVertexBuffer* VB(cVBuffer* b)
{
    // Unwraps a vertex buffer, passing null through. The cast assumes the object came from
    // CreateVB or CreateVBRW.
    return b ? static_cast<cVBufferDX*>(b)->buffer : nullptr;
}

static cGfxIndexBuffer* IB(cVIndex* i)
{
    return i ? static_cast<cVIndexDX*>(i)->buffer : nullptr;
}

int cRenderDX::DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int shader)
{
    TRACE_BEGIN("cRenderDX::DrawBuffer");
    // Nothing to draw returns 1. Example: 100 bytes with stride 24 gives 100 / 72 = 1 triangle,
    // and the 28 remaining bytes are ignored.
    if (!buffer || stride <= 0 || buffer->used / (3 * stride) < 1)
        return 1;
    int triangles = buffer->used / (3 * stride);
    if (!device || !ApplyShader(shader))
        return 0;
    // Stops at the first failing call and returns 0.
    if (GfxFailed(device->SetIndices(nullptr, 0)) || GfxFailed(device->SetVertexShader(fvf)) ||
        GfxFailed(device->SetPixelShader(0)) || GfxFailed(device->SetStreamSource(0, VB(buffer), stride)) ||
        GfxFailed(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, triangles)))
        return 0;
    return 1;
    TRACE_END;
    return 0;
}

int cRenderDX::DrawBuffer(cVBuffer* buffer, uint32_t fvf, int stride, int count, int start)
{
    TRACE_BEGIN("cRenderDX::DrawBuffer");
    // A null buffer gives 0 here, before the count check, unlike the other overload.
    if (!device || !buffer)
        return 0;
    // No shader is applied: the draw uses whatever state is set. start is the first vertex, and
    // count counts triangles.
    if (count < 1)
        return 1;
    if (GfxFailed(device->SetIndices(nullptr, 0)) || GfxFailed(device->SetVertexShader(fvf)) ||
        GfxFailed(device->SetPixelShader(0)) || GfxFailed(device->SetStreamSource(0, VB(buffer), stride)) ||
        GfxFailed(device->DrawPrimitive(GFXPT_TRIANGLELIST, start, count)))
        return 0;
    return 1;
    TRACE_END;
    return 0;
}

int cRenderDX::DrawIndexed(cVBuffer* vb, cVIndex* vi, uint32_t fvf, int stride, int baseVertex, int minIndex,
                           int vertexCount, int start, int count)
{
    // Only the draw's result decides the return; the three set-up calls are not checked.
    device->SetStreamSource(0, VB(vb), stride);
    device->SetVertexShader(fvf);
    device->SetIndices(IB(vi), baseVertex);
    return GfxFailed(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, minIndex, vertexCount, start, count)) ? 0 : 1;
}

int cRenderDX::DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride,
                               int shader)
{
    TRACE_BEGIN("cRenderDX::DrawIndexBuffer");
    // count is triangles. Example: 10 triangles draw 30 vertices from lowest index 0 and first
    // index 0, with baseVertex added to each index.
    if (count < 1)
        return 1;
    if (!device || !vb || !vi || !ApplyShader(shader))
        return 0;
    return DrawIndexed(vb, vi, fvf, stride, baseVertex, 0, 3 * count, 0, count);
    TRACE_END;
    return 0;
}

int cRenderDX::DrawIndexBuffer(cVBuffer* vb, cVIndex* vi, int baseVertex, int count, uint32_t fvf, int stride)
{
    TRACE_BEGIN("cRenderDX::DrawIndexBuffer");
    // The draw's result is not reported: this always returns 1.
    if (count >= 1 && device && vb && vi)
        DrawIndexed(vb, vi, fvf, stride, baseVertex, 0, 3 * count, 0, count);
    TRACE_END;
    return 1;
}

int cRenderDX::DrawIndexBufferEx(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                                 int vertexCount)
{
    TRACE_BEGIN("cRenderDX::DrawIndexBufferEx");
    if (count >= 1 && device && vb && vi)
        DrawIndexed(vb, vi, fvf, stride, 0, first, vertexCount, first, count);
    TRACE_END;
    return 1;
}

int cRenderDX::DrawIndexBufferEx2(cVBuffer* vb, cVIndex* vi, int first, int count, uint32_t fvf, int stride,
                                  int shader)
{
    TRACE_BEGIN("cRenderDX::DrawIndexBufferEx2");
    if (count < 1)
        return 1;
    if (!device || !vb || !vi || !ApplyShader(shader))
        return 0;
    // As DrawIndexBufferEx, but the vertex count is taken as 3 * count and failure gives 0.
    return DrawIndexed(vb, vi, fvf, stride, 0, first, 3 * count, first, count);
    TRACE_END;
    return 0;
}
