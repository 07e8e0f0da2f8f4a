/*
 * Holds the device-independent half of the renderer. The constructor and destructor pair up the
 * shader manager, the mesh hooks, the cameras and the batches. Frames end by flushing every batch.
 * Shader selection maps shader ids onto the two slots of the world pair or of the L pair, through
 * a two-entry ring that recycles the slot given a shader longest ago. The L forms reuse the plain
 * add operations by swapping the current slot and the active pair around each call. Around a
 * device reset, DestroyVolatile and CreateVolatile drop and rebuild volatile resources in mirrored
 * order.
 */
#include "Render/Render.h"

#include <cstring>

#include "Render/RenderSettings.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/Camera.h"
#include "Render/Font.h"
#include "Render/PProcess.h"
#include "Render/ShaderManager.h"
#include "Render/Texture.h"
#include "Render/VBuffer.h"

cRender* g_render = nullptr;
tRenderMeshHooks g_renderMeshHooks = {nullptr, nullptr, nullptr, nullptr};

// FlushAll and FlushGlobals set this as the world matrix before flushing the L batches.
static const tMatrix4 s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Empties a queue: last = -1 makes Count() 0, and capacity 2 matches the two slots. The zeroed
// slot numbers are only read after they have been enqueued again.
static void ClearQueue(tSlotQueue& queue)
{
    queue.slots[0] = queue.slots[1] = 0;
    queue.capacity = 2;
    queue.last = -1;
    queue.head = 0;
}

cRender::cRender()
    : lastError(0), fogEnabled(0), width(0), height(0), maxTextureStages(1), window(0), ready(0), windowed(0),
      modeIndex(0), defaultCamera(-1), worldMatrix(s_identity), renderTarget(nullptr), embedded(0),
      localBillboardRight(g_vecZero), localBillboardUp(g_vecZero), localCameraUp(g_vecZero),
      localCameraRight(g_vecZero), lightDirection(g_vecZero), cameras(1, 1), postProcesses(nullptr),
      currentCamera(nullptr), currentWorldSlot(0), currentLSlot(0), shader2D(-1), lineShader(-1), texShader2D(-1),
      ambientColour(0), lightDiffuse(0), lightSpecular(0), lightAmbient(0), fogColour(0), fogStart(0.0f),
      fogEnd(0.0f), clipPlaneMask(0), activeBatchPair(BATCH_PAIR_WORLD)
{
    // Starts the material cache on placeholder values; lastPower -1 differs from any non-negative
    // power, so the first real material does not match the cache.
    ForgetMaterial();
    worldSlotShader[0] = worldSlotShader[1] = -1;
    lSlotShader[0] = lSlotShader[1] = -1;
    ClearQueue(worldQueue);
    ClearQueue(lQueue);
    for (cVBuffer*& batch : batches)
        batch = nullptr;
    // A shader manager created elsewhere is used as it is and left alone at destruction; only one
    // created here is marked owned and deleted by the destructor.
    if (!g_shaderManager) {
        g_shaderManager = new cShaderManager;
        ownsShaderManager = 1;
    }
    if (g_renderMeshHooks.create)
        g_renderMeshHooks.create();
}

cRender::~cRender()
{
    // The render target, post-process list, shader manager and mesh hook go first; ResetVB last
    // deletes the cameras and unlocks and deletes each batch.
    ResetRenderTarget();
    delete postProcesses;
    postProcesses = nullptr;
    if (ownsShaderManager) {
        delete g_shaderManager;
        g_shaderManager = nullptr;
    }
    if (g_renderMeshHooks.destroy)
        g_renderMeshHooks.destroy();
    ResetVB();
}

void cRender::ForgetMaterial()
{
    lastDiffuse = lastAmbient = 0xFFFFFFFF;
    lastSpecular = lastEmissive = 0;
    lastPower = -1.0f;
}

int cRender::Init(tWndHandle w, int embeddedFlag)
{
    window = w;
    embedded = embeddedFlag;
    return 1;
}

int cRender::StartFrame()
{
    // Each frame begins with no clip plane recorded as set.
    clipPlaneMask = 0;
    return 0;
}

int cRender::EndFrame()
{
    TRACE_BEGIN("cRender::EndFrame");
    // Flush order: both world slots, then both L slots under the identity world matrix, then the
    // 2D batch, the 2D lines and the font text.
    FlushAll(1);
    Flush2D();
    FlushLines();
    if (g_globalFont)
        g_globalFont->FlushBuffer();
    // The slots keep their shaders: a shader of the last frame is found again without a flush.
    worldQueue.last = -1;
    // Only the world queue is emptied here; lQueue keeps its order across frames.
    worldQueue.head = 0;
    TRACE_END;
    return 1;
}

void cRender::FlushAll(int flag)
{
    Flush(0);
    Flush(1);
    if (flag) {
        // The L batches are drawn only after the world matrix is reset to identity and the local
        // camera axes are recomputed from it; with flag 0 they stay queued.
        SetWorldMat(s_identity);
        FlushLocal(0, 0);
        FlushLocal(1, 0);
    }
}

void cRender::FlushGlobals()
{
    SetWorldMat(s_identity);
    FlushLocal(0, 0);
    FlushLocal(1, 0);
}

void cRender::RecalcLocalAxes(const tMatrix4& m)
{
    // The rows' dot products: the inverse rotation while the matrix is orthonormal.
    auto local = [&m](const tVector3& v) {
        // Example: for rows (0,1,0), (-1,0,0), (0,0,1), a camera right of (1,0,0) becomes
        // (0,-1,0). With the identity matrix every axis comes back unchanged.
        return tVector3{v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2],
                        v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
                        v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
    };
    // Without a current camera, the four local axes keep the values computed for the last camera.
    if (!currentCamera)
        return;
    localBillboardRight = local(currentCamera->billboardRight);
    localBillboardUp = local(currentCamera->billboardUp);
    localCameraUp = local(currentCamera->up);
    localCameraRight = local(currentCamera->right);
}

void cRender::SetWorldMat(const tMatrix4& matrix)
{
    worldMatrix = matrix;
    RecalcLocalAxes(matrix);
}

void cRender::ForceWorldMat(const tMatrix4& matrix)
{
    // Only the local camera axes change; worldMatrix keeps its stored value.
    RecalcLocalAxes(matrix);
}

int cRender::SelectSlot(int id, int* slotShader, tSlotQueue& queue, int* current, int local)
{
    // Returns 0 and leaves *current untouched when the id names no shader. A slot that already
    // holds the id is reused with no flush and no change to the queue order.
    if (!g_shaderManager || !g_shaderManager->GetShader(id))
        return 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (slotShader[slot] == id) {
            *current = slot;
            return 1;
        }
    }
    int slot;
    // Example from an empty queue: shader A gets slot 0 and B gets slot 1. C finds the ring full,
    // so it takes slots[head] = 0, the slot given a shader first; head advances to 1, and C's slot
    // is queued behind B at index (1 + 1) % 2 = 0.
    if (queue.Count() < queue.capacity) {
        slot = queue.Count();
    } else {
        slot = queue.slots[queue.head];
        queue.head = (queue.head + 1) % queue.capacity;
        --queue.last;
    }
    // A slot handed out fresh may still hold triangles collected in this frame for its old
    // shader (the queue was emptied at the last frame's end): they are drawn with that shader.
    if (local)
        FlushLocal(slot, 1);
    else
        Flush(slot);
    slotShader[slot] = id;
    queue.slots[(queue.head + queue.Count()) % queue.capacity] = slot;
    ++queue.last;
    *current = slot;
    return 1;
}

int cRender::SelectShader(int id)
{
    TRACE_BEGIN("cRender::SelectShader");
    // The world pair's slot for id becomes currentWorldSlot.
    return SelectSlot(id, worldSlotShader, worldQueue, &currentWorldSlot, 0);
    TRACE_END;
    return 0;
}

int cRender::SelectLShader(int id)
{
    TRACE_BEGIN("cRender::SelectLShader");
    // Same as SelectShader on the L pair; a recycled L slot is flushed through FlushLocal with its
    // second argument set to 1.
    return SelectSlot(id, lSlotShader, lQueue, &currentLSlot, 1);
    TRACE_END;
    return 0;
}

void cRender::SelectCamera(int index)
{
    // An index for which the array yields null leaves the current camera as it was.
    if (cCamera* camera = cameras.Get(index))
        currentCamera = camera;
}

void cRender::DeleteCamera(int index)
{
    TRACE_BEGIN("cRender::DeleteCamera");
    cCamera* camera = cameras.Get(index);
    if (!camera)
        return;
    // The camera is removed and currentCamera cleared before the delete, so neither still points
    // at freed memory; defaultCamera keeps its index.
    cameras.Remove(index);
    if (camera == currentCamera)
        currentCamera = nullptr;
    delete camera;
    TRACE_END;
}

void cRender::AddPProcess(cPProcess* p)
{
    if (!p)
        return;
    // The list is created on first use. Null is ignored, but the same pointer can be appended more
    // than once.
    if (!postProcesses)
        postProcesses = new cPtrArray<cPProcess>(2, 2);
    postProcesses->Append(p);
}

void cRender::RemPProcess(cPProcess* p)
{
    if (!p || !postProcesses)
        return;
    // Only the first entry equal to p is removed.
    for (int i = 0; i < postProcesses->Count(); ++i) {
        if (postProcesses->Get(i) == p) {
            postProcesses->Remove(i);
            return;
        }
    }
}

void cRender::ResetRenderTarget()
{
    delete renderTarget;
    renderTarget = nullptr;
}

void cRender::ResetVB()
{
    TRACE_BEGIN("cRender::ResetVB");
    // Cameras are owned: each is deleted before the array is cleared, and both the current camera
    // and the default index are reset.
    for (int i = 0; i < cameras.Count(); ++i)
        delete cameras.Get(i);
    cameras.Clear();
    currentCamera = nullptr;
    defaultCamera = -1;
    for (cVBuffer*& batch : batches) {
        if (!batch)
            continue;
        // Each batch is unlocked before it is deleted, and its pointer is cleared so the loop can
        // run again.
        batch->UnLock();
        delete batch;
        batch = nullptr;
    }
    TRACE_END;
}

int cRender::DestroyVolatile()
{
    TRACE_BEGIN("cRender::DestroyVolatile");
    // Mesh volatiles are dropped before post-process data; CreateVolatile rebuilds them in the
    // reverse order.
    if (g_renderMeshHooks.resetVolatiles)
        g_renderMeshHooks.resetVolatiles();
    if (postProcesses)
        for (int i = 0; i < postProcesses->Count(); ++i)
            postProcesses->Get(i)->DestroyPlatformData();
    TRACE_END;
    return 1;
}

int cRender::CreateVolatile()
{
    TRACE_BEGIN("cRender::CreateVolatile");
    if (postProcesses)
        for (int i = 0; i < postProcesses->Count(); ++i)
            postProcesses->Get(i)->Restore();
    if (g_renderMeshHooks.reloadVolatiles)
        g_renderMeshHooks.reloadVolatiles(9);
    TRACE_END;
    return 1;
}

// The L forms fill the L batch of the current L slot through the plain operations, so a flush
// they cause reaches FlushLocal.
template <class F>
static int InLPair(cRender* r, F op)
{
    // Both fields are restored after op returns, so world drawing after an L call goes back to the
    // same world slot as before; op's result passes through.
    int saved = r->currentWorldSlot;
    r->currentWorldSlot = r->currentLSlot;
    r->activeBatchPair = BATCH_PAIR_L;
    int result = op();
    r->currentWorldSlot = saved;
    r->activeBatchPair = BATCH_PAIR_WORLD;
    return result;
}

int cRender::Add2PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                uint32_t colour0, uint32_t colour1, int unused)
{
    return InLPair(this, [&] { return Add2PointToBuffer(p0, uv0, p1, uv1, colour0, colour1, unused); });
}

int cRender::Add3PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                const tVector3& p2, const tPoint2& uv2, uint32_t colour)
{
    return InLPair(this, [&] { return Add3PointToBuffer(p0, uv0, p1, uv1, p2, uv2, colour); });
}

int cRender::Add4PointToLBuffer(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                                const tVector3& p2, const tPoint2& uv2, const tVector3& p3, const tPoint2& uv3,
                                uint32_t colour)
{
    return InLPair(this, [&] { return Add4PointToBuffer(p0, uv0, p1, uv1, p2, uv2, p3, uv3, colour); });
}

int cRender::DrawIndexQuadL(int a, int b, int c, int d)
{
    return InLPair(this, [&] { return DrawIndexQuad(a, b, c, d); });
}

void ReplaceName(char** slot, const char* text)
{
    // The old name is freed first; null text leaves the slot null. The copy includes the
    // terminating zero.
    delete[] *slot;
    *slot = nullptr;
    if (text) {
        size_t n = std::strlen(text) + 1;
        *slot = new char[n];
        std::memcpy(*slot, text, n);
    }
}

void cTexture::SetTextureName(const char* newName)
{
    ReplaceName(&name, newName);
}

int SelectVideoMode(cRender* render)
{
    TRACE_BEGIN("SelectVideoMode");
    // The fallbacks accumulate: each retry keeps the earlier changes, so the last attempt is
    // 640x480 with both colour and depth at 16 bits.
    if (render->Select())
        return 1;
    g_log.Print(LOG_SYSTEM, "Configured settings are invalid for this video device. Trying to autoconfigure...\n");
    XRes = 640;
    YRes = 480;
    if (render->Select())
        return 1;
    BPP = 16;
    if (render->Select())
        return 1;
    ZBPP = 16;
    if (render->Select())
        return 1;
    g_log.Print(LOG_SYSTEM, "Unable to find a good video mode !\n");
    TRACE_END;
    return 0;
}

void DoneRender()
{
    delete g_render;
    g_render = nullptr;
}
