/*
 * Runs particle systems over a pool of particles made once per system. The live particles are
 * packed at the front of the pool, 0..last, and the dead ones sit past last, ready to reuse.
 * Update ages and moves the live ones, swaps each dying one past last, then emits new ones, either
 * at a rate with a fractional carry or as a burst. Draw turns each live particle into a quad,
 * either camera-facing or across the direction, with its texture rectangle picked from keyframe
 * records by age; model systems draw a mesh at each particle instead. The parameter block is read
 * and written in one shared field order.
 */
#include "Mesh/Particles.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Random.h"
#include "Mesh/MeshIO.h"
#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Render/Camera.h"
#include "Render/Render.h"

namespace {

// Scales Random15's result so that 32767 maps to 1.0.
float Unit()
{
    return (float)Random15() * 3.0518509e-05f;
}

// Copies sizeof(T) bytes with memcpy, so p needs no alignment, then steps past them; the caller
// bounds p.
template <class T>
void Take(const uint8_t*& p, T& v)
{
    memcpy(&v, p, sizeof v);
    p += sizeof v;
}

template <class T>
void Put(uint8_t*& p, const T& v)
{
    memcpy(p, &v, sizeof v);
    p += sizeof v;
}

const tMatrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// What one system's camera-facing quads may cost the rasteriser, which fills every blended
// layer: no quad is drawn taller than this share of the screen's height, and together they cover
// at most this many screens. A big ship's explosion seen from close by (or from inside, from a
// seat on it) would otherwise lay hundreds of screen-filling layers, and white them out.
constexpr float kQuadScreenShare = 0.5f;
constexpr float kSystemScreens = 0.5f;

// The particles' sizes as drawn under the current camera and world matrix. The bound holds for
// camera-facing quads only: one across the system's direction with its centre behind the near
// plane may still reach far in front of it, so those keep their own size.
class cDrawLimit {
public:
    // The bound applies only with a renderer and camera-facing quads. scale is the length of the
    // world matrix's first row, the factor from system units to world units. A zero or NaN scale
    // clears camera, so Side then returns each particle's own size.
    explicit cDrawLimit(bool facing)
        : camera(g_render && facing ? g_render->currentCamera : nullptr), world(kIdentity)
    {
        if (!camera)
            return;
        world = g_render->worldMatrix;
        const float* r = world.m[0];
        scale = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (!(scale > 0.0f))
            camera = nullptr;
    }
    // False when the quad cannot be seen; otherwise the half side to draw it with, in the
    // system's frame, and, when asked, the share of the screen it covers.
    bool Side(const cParticle* p, float* side, float* cover = nullptr) const
    {
        *side = p->size;
        if (cover)
            *cover = 0.0f;
        if (!camera)
            return true;
        const tVector3& v = p->position;
        const float(*m)[4] = world.m;
        // Row-vector convention: the position times the world matrix, translation taken from the
        // last row.
        tVector3 w = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
                      v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
                      v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]};
        // The limit works on a world-space half side, so the size is scaled up here and divided by
        // scale again below.
        float limited = camera->LimitHalfSide(w, std::fabs(p->size) * scale, kQuadScreenShare) * shrink;
        // A quad the camera cannot show comes back with a limited side of 0; a particle whose own
        // size is 0 is still drawn.
        if (limited == 0.0f && p->size != 0.0f)
            return false;
        if (cover)
            *cover = camera->ScreenCover(w, limited);
        *side = std::copysign(limited / scale, p->size);
        return true;
    }
    // Shrinks every quad alike when together they would cover more than the system may.
    void Fit(const cPtrArray<cParticle>& pool)
    {
        float total = 0.0f, side, cover;
        // shrink is still 1 on the first call, so this sums the covers of the unshrunk visible
        // quads.
        for (int i = 0; camera && i <= pool.last; ++i)
            if (Side(pool.items[i], &side, &cover))
                total += cover;
        // Shrinking every side by the square root brings a cover that grows with the square of the
        // side down to the allowance. For example, a total of 2 screens gives shrink sqrt(0.5/2) =
        // 0.5.
        if (total > kSystemScreens)
            shrink = std::sqrt(kSystemScreens / total);
    }

private:
    const cCamera* camera;
    tMatrix4 world;
    float scale = 1.0f, shrink = 1.0f;
};

}  // namespace

// The block's fields in file order.
template <class P, class Op>
static void EachField(P& p, Op op)
{
    // ReadPSParams and WritePSParams both walk this list, so changing an entry changes both
    // layouts at once. The bytes it walks must fit within PS_BLOCK_SIZE, the size of the buffer
    // SaveAs writes into.
    op(p.reserved0);
    op(p.accel.x);
    op(p.accel.y);
    op(p.accel.z);
    op(p.rate);
    op(p.startColour);
    op(p.endColour);
    op(p.colourRange);
    op(p.reserved32);
    op(p.spread);
    op(p.speedBase);
    op(p.speedRange);
    op(p.lifeBase);
    op(p.lifeRange);
    op(p.sizeBase);
    op(p.sizeRange);
    op(p.sizeEnd);
    op(p.emitLeft);
    op(p.emitDuration);
    op(p.keyCount);
    op(p.state);
}

void ReadPSParams(const uint8_t* b, tPSParams& p)
{
    EachField(p, [&](auto& v) { Take(b, v); });
}

void WritePSParams(const tPSParams& p, uint8_t* b)
{
    EachField(p, [&](const auto& v) { Put(b, v); });
}

// --- particles -----------------------------------------------------------------------------

void cParticle::Init()
{
    position = prevPosition = velocity = g_vecZero;
    const float start[4] = {127, 255, 0, 0};
    for (int i = 0; i < 4; ++i)
        colour[i] = colourRate[i] = start[i];
    // A life of 0 makes the first Update retire the particle.
    age = life = segment = 0.0f;
    size = sizeRate = 1.0f;
    system = nullptr;
}

int cParticle::Update(float dt)
{
    age += dt;
    // An age of -1 marks the particle dead; cParticleSystem::Update tests age >= 0 before
    // updating.
    if (age >= life) {
        age = -1.0f;
        return 0;
    }
    prevPosition = position;
    // Position moves by the old velocity, then the velocity takes the system's acceleration. With
    // velocity (0,2,0), accel (0,-10,0) and dt 0.1, the particle moves 0.2 and its velocity
    // becomes (0,1,0).
    position = Vec3Add(position, Vec3Scale(velocity, dt));
    if (system)
        velocity = Vec3Add(velocity, Vec3Scale(system->params.accel, dt));
    for (int i = 0; i < 4; ++i)
        colour[i] += dt * colourRate[i];
    size += dt * sizeRate;
    return 1;
}

cModelParticle::cModelParticle() : transform(kIdentity), rotStep(kIdentity) {}

void cModelParticle::Init()
{
    cParticle::Init();
    transform = kIdentity;
}

int cModelParticle::Update(float dt)
{
    tMatrix4 t;
    // Each update composes one more rotStep onto the transform, so the spin accumulates over the
    // particle's life.
    transform = Mat4Mul(transform, rotStep, t);
    int alive = cParticle::Update(dt);
    // The translation row is set after the base update, so it holds the new position.
    transform.m[3][0] = position.x;
    transform.m[3][1] = position.y;
    transform.m[3][2] = position.z;
    return alive;
}

// --- systems -------------------------------------------------------------------------------

cParticleSystem* NewParticleSystem(int type)
{
    // The type codes match the type each constructor stores, which SaveAs writes out. Any other
    // code gives nullptr.
    switch (type) {
    case 1: return new cParticleSystem;
    case 2: return new cPSystemAll;
    case 3: return new cPSystemModel;
    }
    return nullptr;
}

cParticleSystem::cParticleSystem() : params(), keyFlag(-1), carry(0.0f), reserved(0), pool(nullptr), type(1)
{
    // Set before Reset, which keeps both fields.
    params.state = 0;
    params.emitDuration = 0.0f;
    cParticleSystem::Reset();
}

cParticleSystem::~cParticleSystem()
{
    // Deletes every slot up to capacity, not just the live ones, since dead particles stay
    // allocated past last.
    if (pool)
        for (int i = 0; i < pool->capacity; ++i)
            delete pool->items[i];
    delete pool;
}

void cParticleSystem::MakePool()
{
    if (pool)
        for (int i = 0; i < pool->capacity; ++i)
            delete pool->items[i];
    delete pool;
    // Slots come from NewParticle and all start dead, with last = -1.
    int n = PoolSize();
    pool = new cPtrArray<cParticle>(n, 16);
    for (int i = 0; i < n; ++i) {
        pool->items[i] = NewParticle();
        pool->items[i]->Init();
    }
    pool->last = -1;
}

void cParticleSystem::Reset()
{
    cBaseFX::Reset();
    // Only the emission duration and the state flags survive a reset. rate -1 means no emission,
    // since Update emits only for a rate above 0.
    float duration = params.emitDuration;
    uint32_t state = params.state;
    params = tPSParams();
    params.rate = -1;
    for (int i = 0; i < 4; ++i)
        params.startColour[i] = params.endColour[i] = 255;
    params.sizeBase = params.sizeEnd = 1.0f;
    params.emitDuration = duration;
    params.state = state;
    MakePool();
    keys.clear();
    keyFlag = -1;
    carry = 0.0f;
    reserved = 0;
}

int cParticleSystem::UpLoad(const void* data, int size)
{
    if (!data || size < PS_BLOCK_SIZE)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    tPSParams p;
    ReadPSParams(bytes, p);
    // The 64-bit product keeps a huge keyCount from overflowing. For example, keyCount 3 needs
    // PS_BLOCK_SIZE + 3 * PS_KEY_SIZE bytes. params is replaced only after this check passes.
    if (p.keyCount < 0 || PS_BLOCK_SIZE + (int64_t)PS_KEY_SIZE * p.keyCount > size) {
        g_log.Print(LOG_FX, "FX keyframes beyond the data: %d\n", p.keyCount);
        return 0;
    }
    params = p;
    if (p.keyCount > 0) {
        keys.assign((size_t)p.keyCount, tFXKey());
        const uint8_t* k = bytes + PS_BLOCK_SIZE;
        for (tFXKey& key : keys) {
            Take(k, key.ua);
            Take(k, key.va);
            Take(k, key.ub);
            Take(k, key.vb);
        }
        // keyFlag 0 switches DrawQuads to the keyframe texture rectangles.
        keyFlag = 0;
    }
    return 1;
}

int cParticleSystem::Load(cFile& file)
{
    TRACE_BEGIN("cParticleSystem::Load");
    char magic[4];
    int32_t version, n, m;
    if (!MeshReadBytes(&file, magic, 4) || memcmp(magic, "ZDFX", 4) || !MeshReadI32(&file, &version))
        return 0;
    // A version mismatch is only logged; loading goes on.
    if (version != FX_VERSION)
        g_log.Print(LOG_FX, "WARNING: FX version obsolete: %d current %d\n", version, FX_VERSION);
    // Resets before reading, so a load that fails part-way leaves default parameters and no keys.
    Reset();
    char name[FX_NAME_MAX];
    if (!MeshReadI32(&file, &n) || n < 1 || n > FX_NAME_MAX || !MeshReadBytes(&file, name, n))
        return 0;
    // The payload must hold at least one block and no more than the bytes left, which bounds the
    // allocation below by the file's size.
    if (!MeshReadBytes(&file, &type, 1) || !MeshReadI32(&file, &m) || m < PS_BLOCK_SIZE || m > FXBytesLeft(file))
        return 0;
    std::vector<uint8_t> data((size_t)m);
    if (!MeshReadBytes(&file, data.data(), m) || !UpLoad(data.data(), m))
        return 0;
    return LoadShader(file);
    TRACE_END;
    return 0;
}

int cParticleSystem::Save(const char* path)
{
    if (!path)
        return 0;
    const char* slash = strrchr(path, '\\');
    std::string stored = slash ? slash : path;
    // Keeps the part from the last backslash on, cut before its first dot.
    size_t dot = stored.find('.');
    if (dot != std::string::npos)
        stored.resize(dot);
    return SaveAs(path, stored.c_str());
}

int cParticleSystem::SaveAs(const char* path, const char* storedName)
{
    TRACE_BEGIN("cParticleSystem::SaveAs");
    if (!path || !storedName)
        return 0;
    // Counts the terminating zero, which is written too.
    int32_t n = (int32_t)strlen(storedName) + 1;
    if (n > FX_NAME_MAX) {
        g_log.Print(LOG_FX, "FX name too long to store: %s\n", storedName);
        return 0;
    }
    return SaveFX(path, [&](cFXWriter& w) {
        // Clears the run flags, so a loaded system starts emitting afresh; keyCount is taken from
        // the keys actually held.
        params.state &= ~(uint32_t)(PS_EMIT_OVER | PS_FINISHED);
        params.keyCount = (int32_t)keys.size();
        uint8_t block[PS_BLOCK_SIZE];
        WritePSParams(params, block);
        w.Write("ZDFX", 4);
        w.WriteI32(FX_VERSION);
        w.WriteI32(n);
        w.Write(storedName, n);
        w.Write(&type, 1);
        // The payload size that Load and UpLoad check against.
        w.WriteI32(PS_BLOCK_SIZE + PS_KEY_SIZE * params.keyCount);
        w.Write(block, PS_BLOCK_SIZE);
        for (const tFXKey& k : keys)
            for (float v : {k.ua, k.va, k.ub, k.vb})
                w.WriteF32(v);
        w.ok = w.ok && SaveShader(w.file);
    });
    TRACE_END;
    return 0;
}

void cParticleSystem::Clone(cParticleSystem* other)
{
    if (!other)
        return;
    // Copies the parameters, shader, direction and place, but not the pool or keys. Going through
    // SetDir lets a subclass rebuild its quad axes.
    params = other->params;
    shader = other->shader;
    SetDir(other->direction);
    position = other->position;
}

void cParticleSystem::Start(const tVector3& p, const tVector3& d)
{
    SetPos(p);
    Move(p);
    SetDir(d);
    params.state &= ~(uint32_t)(PS_EMIT_OVER | PS_FINISHED);
    // Restarts the emission clock. An emitDuration of 0 emits until stopped, because Update never
    // counts down an emitLeft of exactly 0.
    params.emitLeft = params.emitDuration;
    params.reserved0 = 0;
    params.reserved32 = 0.0f;
    reserved = 0;
}

void cParticleSystem::Emit(int kf)
{
    // Precondition: a free slot past last. Update checks Count() < PoolSize() before each call.
    cParticle* p = pool->items[pool->last + 1];
    ++pool->last;
    p->Init();
    p->life = Unit() * params.lifeRange + params.lifeBase;
    // Each keyframe gets an equal share of the life. For example, life 2 with 4 keys gives segment
    // 0.5, so age 1.2 picks key 2.
    p->segment = p->life / (float)kf;
    // A particle of no life is drawn once as emitted and dies at its next update: no rates.
    float perLife = p->life > 0.0f ? 1.0f / p->life : 0.0f;
    // Blue is drawn first, then green, red and alpha.
    for (int c = 3; c >= 0; --c) {
        float v = Unit() * params.colourRange[c] + params.startColour[c];
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        p->colour[c] = v;
        // The rate reaches endColour exactly at the end of the life.
        p->colourRate[c] = (params.endColour[c] - v) * perLife;
    }
    p->size = Unit() * params.sizeRange + params.sizeBase;
    p->sizeRate = (params.sizeEnd - p->size) * perLife;
    float t = Unit();
    // Placed at a random point on the system's path over the last frame, so a fast-moving system
    // leaves a trail rather than clumps.
    p->position = Vec3Add(prevPosition, Vec3Scale(Vec3Sub(position, prevPosition), t));
    p->prevPosition = p->position;
    float phi = Unit() * 6.2831855f;
    // theta runs up to spread degrees off the local z axis, and orient turns that cone to the
    // system's direction.
    float theta = Unit() * params.spread * 0.017453292f;
    tVector3 v = {cosf(phi) * sinf(theta), sinf(phi) * sinf(theta), cosf(theta)};
    const auto& m = orient.m;
    tVector3 w = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
    float speed = Unit() * params.speedRange + params.speedBase;
    p->velocity = Vec3Scale(w, speed);
    p->system = this;
}

void cParticleSystem::Update(float dt)
{
    if (!pool)
        return;
    // The emission time runs on the frame's own time; motion and emission counts take at most
    // 0.2 s a frame, so a long frame neither flings particles nor floods the pool.
    float frame = dt;
    if (dt > 0.2f)
        dt = 0.2f;
    // Swap-remove: i does not advance, so the particle swapped in from last is checked next. The
    // order of live particles is not kept.
    for (int i = 0; i <= pool->last;) {
        cParticle* p = pool->items[i];
        if (p->age >= 0.0f && p->Update(dt)) {
            ++i;
            continue;
        }
        pool->items[i] = pool->items[pool->last];
        pool->items[pool->last] = p;
        --pool->last;
    }
    int kf = KeyCount() > 0 ? KeyCount() : 1;
    if (params.emitLeft >= 0.0f) {
        if (params.emitLeft > 0.0f)
            params.emitLeft -= frame;
        if (params.rate > 0) {
            int count;
            if (params.state & PS_BURST) {
                // A burst emits rate particles only when the pool is empty.
                count = pool->Count() == 0 ? params.rate : 0;
            } else {
                // The fraction carries over frames. For example, rate 30 with dt 0.05 gives 1.5:
                // one particle now, carry 0.5, then two the next frame.
                float c = (float)params.rate * dt + carry;
                float whole = floorf(c);
                count = FXToInt(whole, 0, PoolSize());
                carry = c - whole;
                // A frame time from nowhere (not a number) must not stop emission for good.
                if (!(carry >= 0.0f && carry < 1.0f))
                    carry = 0.0f;
            }
            for (int i = 0; i < count && pool->Count() < PoolSize(); ++i)
                Emit(kf);
        }
    }
    if (params.emitLeft < 0.0f)
        params.state |= pool->Count() > 0 ? PS_EMIT_OVER : PS_FINISHED;
    // Kept for the next frame's Emit, which places particles between here and the new position.
    prevPosition = position;
}

int cParticleSystem::KeyIndex(const cParticle* p) const
{
    int k = KeyCount();
    if (k < 1)
        return -1;
    // Rounding in the last update of a life, or a life of 0, would reach past the last record.
    return FXToInt(p->segment > 0.0f ? p->age / p->segment : 0.0f, 0, k - 1);
}

void cParticleSystem::DrawQuads(const tVector3& right, const tVector3& up, bool facing)
{
    if (!g_render || !pool)
        return;
    // Without keyframes, every quad uses the whole texture.
    tPoint2 a = {0, 0}, b = {1, 1};
    g_render->SelectShader(shader);
    cDrawLimit limit(facing);
    limit.Fit(*pool);
    for (int i = 0; i <= pool->last; ++i) {
        const cParticle* p = pool->items[i];
        float size;
        if (!limit.Side(p, &size))
            continue;
        if (keyFlag == 0 && !keys.empty()) {
            const tFXKey& k = keys[(size_t)KeyIndex(p)];
            a = {k.ua, k.va};
            b = {k.ub, k.vb};
        }
        tVector3 R = Vec3Scale(right, size), U = Vec3Scale(up, size), P = p->position;
        uint32_t colour = 0;
        // colour[0] ends in the highest byte and colour[3] in the lowest.
        for (float channel : p->colour)
            colour = (colour << 8) + (uint32_t)FXToInt(channel, 0, 255);
        // Corners go round from top-left to top-right, bottom-right and bottom-left, with matching
        // texture corners.
        int first = g_render->Add4PointToBuffer(Vec3Add(Vec3Sub(P, R), U), a, Vec3Add(Vec3Add(P, R), U), {b.x, a.y},
                                                Vec3Sub(Vec3Add(P, R), U), b, Vec3Sub(Vec3Sub(P, R), U), {a.x, b.y},
                                                colour);
        // A negative index means the buffer took no vertices, and the quad is skipped.
        if (first >= 0)
            g_render->DrawIndexQuad(first, first + 1, first + 2, first + 3);
    }
}

void cParticleSystem::Draw()
{
    if (g_render)
        DrawQuads(g_render->localBillboardRight, g_render->localBillboardUp, true);
}

// --- quads across the direction ------------------------------------------------------------

cPSystemAll::cPSystemAll() : quadAxis1{0, 1, 0}, quadAxis2{1, 0, 0}
{
    type = 2;
}

void cPSystemAll::Draw()
{
    DrawQuads(quadAxis2, quadAxis1, false);
}

void cPSystemAll::SetDir(const tVector3& d)
{
    direction = d;
    tVector3 u = Vec3Negate(d);
    Vec3Normalize(u);
    orient = BuildDirMatrix(u);
    tVector3 aux = g_vecAxisX;
    // Picks the axis of the smallest signed component. For example, d = (3,1,2): x > y picks Y
    // with m = 1, and 1 > 2 fails, so Y stays.
    float m = d.x;
    if (d.x > d.y) {
        aux = g_vecAxisY;
        m = d.y;
    }
    if (m > d.z)
        aux = g_vecAxisZ;
    // Perpendicular to d, in the plane of d and aux. quadAxis2 is not normalized again, so its
    // length equals d's length.
    quadAxis1 = Vec3Cross(Vec3Cross(d, aux), d);
    Vec3Normalize(quadAxis1);
    quadAxis2 = Vec3Cross(quadAxis1, d);
}

// --- models at the particles ---------------------------------------------------------------

cPSystemModel::cPSystemModel()
{
    type = 3;
    // Reset again here, because virtual calls made from cParticleSystem's constructor stop at the
    // base class; this rebuilds the pool now that calls reach this class.
    cPSystemModel::Reset();
}

cPSystemModel::~cPSystemModel()
{
    delete model;
}

void cPSystemModel::Reset()
{
    cParticleSystem::Reset();
    delete model;
    model = nullptr;
}

void cPSystemModel::SetModel(const char* name)
{
    // The previous model is owned and deleted here; a failed lookup leaves model null and Draw
    // draws nothing.
    delete model;
    model = g_meshManager && name ? g_meshManager->GetMesh(name) : nullptr;
    if (!model)
        g_log.Print(LOG_RENDER, "Unable to load mesh: %s\n", name ? name : "");
}

void cPSystemModel::Draw()
{
    if (!model || !g_render || !pool)
        return;
    for (int i = 0; i <= pool->last; ++i) {
        auto* p = static_cast<cModelParticle*>(pool->items[i]);
        // A particle emitted this frame has not been updated: its transform still holds the
        // place of the pool slot's last life.
        tMatrix4 m = p->transform;
        m.m[3][0] = p->position.x;
        m.m[3][1] = p->position.y;
        m.m[3][2] = p->position.z;
        // One world matrix and one model draw per live particle.
        g_render->SetWorldMat(m);
        model->DrawObj(0, -1);
    }
}
