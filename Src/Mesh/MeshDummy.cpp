/*
 * Loads, saves, clones and animates dummies: named points on a mesh skeleton with a position and
 * three axes, plus kinds that attach a particle effect, a list of model effects, a script entity,
 * raw extra bytes or a positional sound. Make picks the subclass from a kind number; each Load
 * reads the shared base record through LoadBase and then the kind's own fields, and Save writes
 * the same fields in the same order through SaveBase. Clone builds a model's copy through Copy,
 * which shares the key tracks and, for the effect and entity kinds, spawns what the dummy places.
 * Each frame Update evaluates the current track at time t, applies FX-mask gating and autostop,
 * then drives the kind's effect, entity or sound, and Draw renders it. SetProps fills the same
 * fields from text key/value pairs.
 */
#include "Mesh/MeshDummy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/DummyHooks.h"
#include "Mesh/FX.h"
#include "Mesh/FXKinds.h"
#include "Mesh/MeshIO.h"
#include "Mesh/Model.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"

// Autostop deadlines, the effect blend-out end and the sound recheck time are all compared against
// this clock; nothing in this file advances it.
float g_gameTime = 0.0f;
tDummyEntityHooks g_dummyEntityHooks;
tDummySoundHooks g_dummySoundHooks;

// Stands in for a missing owner matrix or renderer, so positions stay in the dummy's local space.
static const tMatrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// --- tracks and animations -----------------------------------------------------------------

void cDummyAnim::SetKeys(const tPosKey* p, int np, const tRotKey* r, int nr)
{
    // Old arrays are freed before the copy, and negative counts become zero, so p and r are only
    // read when their count is positive.
    delete[] pos;
    delete[] rot;
    posCount = np > 0 ? np : 0;
    rotCount = nr > 0 ? nr : 0;
    pos = posCount ? new tPosKey[posCount] : nullptr;
    rot = rotCount ? new tRotKey[rotCount] : nullptr;
    std::copy(p, p + posCount, pos);
    std::copy(r, r + rotCount, rot);
}

cDummyAnim::~cDummyAnim()
{
    delete[] pos;
    delete[] rot;
}

int cDummyAnim::Load(cFile* file)
{
    // A track that already holds keys is refused rather than overwritten, so earlier arrays are
    // neither leaked nor mixed with new keys.
    if (posCount > 0 || rotCount > 0)
        return 0;
    int32_t np, nr;
    if (!MeshReadI32(file, &np) || !MeshReadI32(file, &nr))
        return 0;
    // 16 is the on-disk size of one position key: four floats for time, x, y and z. The count is
    // set before the read loop, so a failed read leaves a partly filled array that the destructor
    // still frees.
    if (np > 0) {
        if (!MeshFits(file, np, 16))
            return 0;
        pos = new tPosKey[np];
        posCount = np;
        for (int i = 0; i < np; ++i)
            if (!MeshReadF32(file, &pos[i].time) || !MeshReadF32(file, &pos[i].x) || !MeshReadF32(file, &pos[i].y) ||
                !MeshReadF32(file, &pos[i].z))
                return 0;
    }
    if (nr > 0) {
        // A rotation key is five floats (time and a quaternion x, y, z, w), hence 20 bytes.
        if (!MeshFits(file, nr, 20))
            return 0;
        rot = new tRotKey[nr];
        rotCount = nr;
        for (int i = 0; i < nr; ++i)
            if (!MeshReadF32(file, &rot[i].time) || !MeshReadF32(file, &rot[i].x) || !MeshReadF32(file, &rot[i].y) ||
                !MeshReadF32(file, &rot[i].z) || !MeshReadF32(file, &rot[i].w))
                return 0;
    }
    return 1;
}

// Writes the float's bit pattern through the integer writer, so floats and ints share one on-disk
// encoding.
static int WriteF32(FILE* f, float v, int* size)
{
    int32_t i;
    memcpy(&i, &v, 4);
    return MeshWriteI32(f, i, size);
}

int cDummyAnim::Save(FILE* f, int* size)
{
    // Counts are clamped at zero as SetKeys does, then keys follow in the order Load reads them.
    if (!MeshWriteI32(f, posCount > 0 ? posCount : 0, size) || !MeshWriteI32(f, rotCount > 0 ? rotCount : 0, size))
        return 0;
    for (int i = 0; i < posCount; ++i)
        if (!WriteF32(f, pos[i].time, size) || !WriteF32(f, pos[i].x, size) || !WriteF32(f, pos[i].y, size) ||
            !WriteF32(f, pos[i].z, size))
            return 0;
    for (int i = 0; i < rotCount; ++i)
        if (!WriteF32(f, rot[i].time, size) || !WriteF32(f, rot[i].x, size) || !WriteF32(f, rot[i].y, size) ||
            !WriteF32(f, rot[i].z, size) || !WriteF32(f, rot[i].w, size))
            return 0;
    return 1;
}

cMeshAnim::~cMeshAnim()
{
    // Bit 2 marks a name borrowed from another anim by DoClone; only an owned name is freed.
    if (!(flags & 2))
        delete[] name;
}

void cMeshAnim::SetName(const char* n)
{
    if (!(flags & 2))
        delete[] name;
    // The fresh copy is owned, so the borrowed bit is cleared and a later SetName or the
    // destructor frees it.
    flags &= ~2u;
    name = MeshStrDup(n);
}

void cMeshAnim::ShareName(char* n)
{
    // Does not free the current name; the caller sets bit 2 so the borrowed buffer is not freed
    // twice.
    name = n;
}

cMeshAnim* cMeshAnim::Clone()
{
    cMeshAnim* a = new cMeshAnim;
    DoClone(a);
    return a;
}

void cMeshAnim::DoClone(cMeshAnim* t)
{
    // The copy borrows the source's name buffer, so the source must outlive every clone.
    t->flags |= flags | 2;
    t->length = length;
    t->speed = speed;
    t->ShareName(name);
}

int cMeshAnim::Save(FILE* f, int* size)
{
    // Flags are written with bit 2 as they stand; Load clears that bit on reading.
    return MeshWritePadded(f, name, size) && WriteF32(f, length, size) && MeshWriteI32(f, (int32_t)flags, size) &&
           WriteF32(f, speed, size);
}

// A counted name, logged as the record's own kind ("anim" or "dummy"); null when empty.
// Reads a counted name, logs it and gives it to the object; a null name leaves the object's as it was.
template <class T>
static int ReadLoggedName(cFile* file, const char* what, T* object)
{
    char* text;
    if (!MeshReadCounted(file, &text))
        return 0;
    if (!text) {
        g_log.Print(LOG_SYSTEM, "NULL %s name!\n", what);
        return 1;
    }
    // Capitalises the first letter of the kind for the log, so "anim" prints as "Anim name".
    g_log.Print(LOG_SYSTEM, "%c%s name: '%s'\n", what[0] - 'a' + 'A', what + 1, text);
    object->SetName(text);
    // SetName keeps its own copy, so the buffer just read is freed here.
    delete[] text;
    return 1;
}

int cMeshAnim::Load(cFile* file)
{
    if (!ReadLoggedName(file, "anim", this))
        return 0;
    int32_t fl;
    if (!MeshReadF32(file, &length) || !MeshReadI32(file, &fl) || !MeshReadF32(file, &speed))
        return 0;
    // The name just read is owned, so a saved borrowed bit must not survive the load.
    flags = (uint32_t)fl & ~2u;
    return 1;
}

// --- the base dummy ------------------------------------------------------------------------

cMeshDummy::cMeshDummy() : axisX(g_vecZero), pos(g_vecZero), axisZ(g_vecZero), axisY(g_vecZero) {}

cMeshDummy::~cMeshDummy()
{
    delete[] name;
    delete[] extra;
    // Copies point at the source's tracks and carry DF_SHARED_TRACKS, so only the source frees
    // them and it must outlive its copies.
    if (tracks && !(flags & DF_SHARED_TRACKS)) {
        for (int i = 0; i < tracks->Count(); ++i)
            delete tracks->Get(i);
        delete tracks;
    }
}

cMeshDummy* cMeshDummy::Make(int kind)
{
    // An unknown kind yields null.
    switch (kind) {
    case DUMMY_PLAIN: return new cMeshDummy;
    case DUMMY_PS: return new cMeshPSDummy;
    case DUMMY_MFX: return new cMeshMFXDummy;
    case DUMMY_ENT: return new cMeshEntDummy;
    case DUMMY_EXTRA: return new cMeshExtraDummy;
    case DUMMY_SOUND: return new cMeshSoundDummy;
    }
    return nullptr;
}

void cMeshDummy::SetName(const char* n)
{
    delete[] name;
    name = MeshStrDup(n);
}

void cMeshDummy::UpdateAnimCount(int count)
{
    // Only grows, padding new slots with null; a count below one changes nothing.
    if (count < 1)
        return;
    if (!tracks)
        tracks = new cPtrArray<cDummyAnim>(count, 1);
    while (tracks->Count() < count)
        tracks->Append(nullptr);
}

int cMeshDummy::LoadAnim(cFile* file, int index)
{
    if (index < 0)
        return 0;
    // Index 5 grows the table to at least 6 slots before the slot is touched.
    UpdateAnimCount(index + 1);
    // Any track already in the slot is freed before the new one is read.
    delete (*tracks)[index];
    cDummyAnim* a = new cDummyAnim;
    if (!a->Load(file)) {
        // A half-read track would be evaluated: leave the slot empty.
        delete a;
        (*tracks)[index] = nullptr;
        return 0;
    }
    (*tracks)[index] = a;
    // One loaded track is enough for Save to write the track table.
    flags |= DF_ANIMATED;
    return 1;
}

int cMeshDummy::LoadBase(cFile* file)
{
    if (!ReadLoggedName(file, "dummy", this))
        return 0;
    // pos, axisZ and axisY are stored as three floats each; axisX is not stored and is rebuilt
    // below.
    float* v[3] = {&pos.x, &axisZ.x, &axisY.x};
    for (float* p : v)
        for (int i = 0; i < 3; ++i)
            if (!MeshReadF32(file, &p[i]))
                return 0;
    int32_t mask, fl;
    if (!MeshReadI32(file, &mask) || !MeshReadF32(file, &autoStop) || !MeshReadI32(file, &fl))
        return 0;
    fxMask = (uint32_t)mask;
    // A loaded dummy owns whatever tracks it reads, whatever the saved flags say.
    flags = (uint32_t)fl & ~(uint32_t)DF_SHARED_TRACKS;
    if (flags & DF_ANIMATED) {
        int32_t c;
        // Each slot takes at least a 4-byte presence flag; slots whose flag is not 1 stay null.
        if (!MeshReadI32(file, &c) || !MeshFits(file, c, 4))
            return 0;
        if (c > 0)
            UpdateAnimCount(c);
        for (int i = 0; i < c; ++i) {
            int32_t present;
            if (!MeshReadI32(file, &present))
                return 0;
            // A track that fails leaves the stream where the record cannot go on.
            if (present == 1 && !LoadAnim(file, i))
                return 0;
        }
    }
    // axisX = axisY × axisZ completes the frame from the two stored axes.
    axisX = Vec3Cross(axisY, axisZ);
    return 1;
}

int cMeshDummy::Load(cFile* file, int32_t)
{
    return LoadBase(file);
}

int cMeshDummy::SaveBase(FILE* f, int* size)
{
    // The kind number precedes the fields LoadBase reads; LoadBase does not read it back.
    if (!MeshWriteI32(f, kind, size) || !MeshWritePadded(f, name, size))
        return 0;
    const float* v[3] = {&pos.x, &axisZ.x, &axisY.x};
    for (const float* p : v)
        for (int i = 0; i < 3; ++i)
            if (!WriteF32(f, p[i], size))
                return 0;
    if (!MeshWriteI32(f, (int32_t)fxMask, size) || !WriteF32(f, autoStop, size) ||
        !MeshWriteI32(f, (int32_t)(flags & ~(uint32_t)DF_SHARED_TRACKS), size))
        return 0;
    if (flags & DF_ANIMATED) {
        // Null slots are written with presence 0, so track indices survive a save and load.
        int c = tracks ? tracks->Count() : 0;
        if (!MeshWriteI32(f, c, size))
            return 0;
        for (int i = 0; i < c; ++i) {
            cDummyAnim* a = tracks->Get(i);
            if (!MeshWriteI32(f, a ? 1 : 0, size) || (a && !a->Save(f, size)))
                return 0;
        }
    }
    return 1;
}

int cMeshDummy::Save(FILE* f, int* size)
{
    return SaveBase(f, size);
}

cModel* cMeshDummy::Model() const
{
    return skeleton ? skeleton->model : nullptr;
}

int cMeshDummy::GatedOff() const
{
    // Example: fxMask 0x6 with model fxFlags 0x2 gives 0x2 != 0x6, so the dummy is gated off;
    // every mask bit must be on. No model counts as no flags on, and a zero mask is never gated
    // off.
    if (!(flags & DF_FXGATED))
        return 0;
    cModel* m = Model();
    uint32_t on = m ? m->fxFlags : 0;
    return (on & fxMask) != fxMask;
}

tVector3 cMeshDummy::WorldPos() const
{
    // pos is taken as a row vector times the owner matrix, with translation in row 3.
    const tMatrix4& m = skeleton && skeleton->owner ? *skeleton->owner : kIdentity;
    return {pos.x * m.m[0][0] + pos.y * m.m[1][0] + pos.z * m.m[2][0] + m.m[3][0],
            pos.x * m.m[0][1] + pos.y * m.m[1][1] + pos.z * m.m[2][1] + m.m[3][1],
            pos.x * m.m[0][2] + pos.y * m.m[1][2] + pos.z * m.m[2][2] + m.m[3][2]};
}

void cMeshDummy::PlaceFX(cBaseFX* fx) const
{
    // Uses the local pos and axisZ, not WorldPos.
    fx->SetPos(pos);
    fx->SetDir(axisZ);
}

void cMeshDummy::Evaluate(float t)
{
    // posCursor and rotCursor remember the last key, so forward playback scans on from there
    // instead of from the start.
    cDummyAnim* a = (tracks && curAnim >= 0) ? tracks->Get(curAnim) : nullptr;
    if (!a)
        return;
    if (a->posCount >= 1) {
        int n = a->posCount;
        // Before the first key the first key's value is held, past the last key the last one;
        // between keys values are linear. Example: keys at times 0 and 2 with x 0 and 10, t 0.5
        // gives s 0.25 and x 2.5.
        int i = posCursor < 0 ? 0 : posCursor > n - 1 ? n - 1 : posCursor;
        // Time went backwards past the cursor key, so the scan restarts at the first key.
        if (t < a->pos[i].time)
            i = 0;
        const tPosKey* k = a->pos;
        if (t <= k[i].time) {
            pos = {k[i].x, k[i].y, k[i].z};
        } else {
            for (;;) {
                int next = i + 1 > n - 1 ? n - 1 : i + 1;
                if (next == i) {
                    pos = {k[i].x, k[i].y, k[i].z};
                    break;
                }
                if (t > k[next].time) {
                    i = next;
                    continue;
                }
                float span = k[next].time - k[i].time;
                // Keys with equal times give zero span; s 1 takes the later key.
                float s = span > 0.0f ? (t - k[i].time) / span : 1.0f;
                pos = {k[i].x + s * (k[next].x - k[i].x), k[i].y + s * (k[next].y - k[i].y),
                       k[i].z + s * (k[next].z - k[i].z)};
                break;
            }
        }
        posCursor = i;
    }
    if (a->rotCount >= 1) {
        int n = a->rotCount;
        int i = rotCursor < 0 ? 0 : rotCursor > n - 1 ? n - 1 : rotCursor;
        const tRotKey* k = a->rot;
        if (t < k[i].time)
            i = 0;
        float q[4];
        auto take = [&](int j) {
            q[0] = k[j].x;
            q[1] = k[j].y;
            q[2] = k[j].z;
            q[3] = k[j].w;
        };
        if (t <= k[i].time) {
            take(i);
        } else {
            for (;;) {
                int next = i + 1 > n - 1 ? n - 1 : i + 1;
                if (next == i) {
                    take(i);
                    break;
                }
                if (t > k[next].time) {
                    i = next;
                    continue;
                }
                float span = k[next].time - k[i].time;
                float s = span > 0.0f ? (t - k[i].time) / span : 1.0f;
                float qa[4] = {k[i].x, k[i].y, k[i].z, k[i].w};
                float qb[4] = {k[next].x, k[next].y, k[next].z, k[next].w};
                float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
                // q and −q are the same rotation; flipping one keeps the blend on the shorter arc.
                if (d < 0) {
                    for (float& c : qa)
                        c = -c;
                    d = -d;
                }
                float wa, wb;
                // For nearly equal quaternions sin(th) is near zero, so plain linear weights
                // replace the spherical ones.
                if (1.0f - d > 0.0001f) {
                    // Rounding can push the dot product just above 1, outside acosf's domain.
                    float th = acosf(d > 1.0f ? 1.0f : d);
                    wa = sinf((1 - s) * th) / sinf(th);
                    wb = sinf(s * th) / sinf(th);
                } else {
                    wa = 1 - s;
                    wb = s;
                }
                for (int c = 0; c < 4; ++c)
                    q[c] = wa * qa[c] + wb * qb[c];
                break;
            }
        }
        rotCursor = i;
        float x = q[0], y = q[1], z = q[2], w = q[3];
        // The rows of the rotation matrix built from q become axisX, axisY and axisZ.
        axisX = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
        axisY = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
        axisZ = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    }
}

void cMeshDummy::Update(float, float, float t, int, float*)
{
    if (curAnim >= 0)
        Evaluate(t);
    cModel* m = Model();
    // Autostop works only with a model, whose fxFlags it both watches and clears.
    if (!(flags & DF_AUTOSTOP) || !m)
        return;
    // A negative deadline means unarmed; once every mask bit is on it arms at now plus autoStop.
    // Example: autoStop 3 and bits on at time 10 give deadline 13.
    if (deadline < 0.0f) {
        if ((m->fxFlags & fxMask) == fxMask)
            deadline = g_gameTime + autoStop;
    } else if (deadline < g_gameTime) {
        // Clearing the bits gates off dummies that use them, then disarms so the timer can start
        // again.
        m->fxFlags &= ~fxMask;
        deadline = -1.0f;
    }
}

void cMeshDummy::Draw()
{
    if (!rdrawaxis || !g_render)
        return;
    // Draws two 10-unit lines along axisZ and axisY, only when rdrawaxis is set.
    g_render->DrawLine3D(pos, Vec3Add(pos, Vec3Scale(axisZ, 10)), 0xFFFF0000, 0xFFFF0000);
    g_render->DrawLine3D(pos, Vec3Add(pos, Vec3Scale(axisY, 10)), 0xFF00FF00, 0xFF00FF00);
    g_render->FlushLines3D();
}

cMeshDummy* cMeshDummy::Clone()
{
    cMeshDummy* d = new cMeshDummy;
    Copy(d);
    return d;
}

void cMeshDummy::Copy(cMeshDummy* t)
{
    t->axisX = axisX;
    t->pos = pos;
    t->axisZ = axisZ;
    t->axisY = axisY;
    t->fxMask = fxMask;
    t->autoStop = autoStop;
    // The copy shares tracks and is marked so its destructor leaves them to the source.
    t->flags = flags | DF_SHARED_TRACKS;
    t->kind = kind;
    t->SetName(name);
    // AddExtraData appends, which gives a copy of the source's bytes only because a new target has
    // none yet.
    t->AddExtraData(extra, extraSize);
    t->tracks = tracks;
}

void cMeshDummy::SetProps(const char* key, const char* value)
{
    if (!key)
        return;
    if (!strcmp(key, "AddFXFlag")) {
        // Repeated AddFXFlag keys OR their bits into the mask; a missing or unparsable value adds
        // nothing but still turns gating on.
        unsigned v = 0;
        if (value)
            sscanf(value, "%u", &v);
        flags |= DF_FXGATED;
        fxMask |= v;
        g_log.Print(LOG_SYSTEM, "\tSetting use FX flag: %d\n", (int)v);
    } else if (!strcmp(key, "AutoStop")) {
        float v = 0;
        if (value)
            sscanf(value, "%f", &v);
        flags |= DF_AUTOSTOP;
        autoStop = v;
        g_log.Print(LOG_SYSTEM, "\tUsing autodeactivate with timer: %g\n", v);
    } else if (!strcmp(key, "BePlayer")) {
        flags |= DF_BEPLAYER;
        g_log.Print(LOG_SYSTEM, "\tWaiting to be player\n");
    }
}

void cMeshDummy::AddExtraData(const void* bytes, int count)
{
    if (!bytes || count < 1)
        return;
    // Appends rather than replaces: 4 held bytes plus 6 new give a 10-byte buffer.
    uint8_t* grown = new uint8_t[(size_t)extraSize + count];
    if (extraSize)
        memcpy(grown, extra, (size_t)extraSize);
    memcpy(grown + extraSize, bytes, (size_t)count);
    delete[] extra;
    extra = grown;
    extraSize += count;
}

// --- kinds ---------------------------------------------------------------------------------

// A model's copy of a kind spawns what the kind puts at the dummy.
template <class T>
static cMeshDummy* CloneAndSpawn(T* self)
{
    T* d = new T;
    self->Copy(d);
    // Spawn runs after Copy so the effect or entity is placed at the copied position.
    d->Spawn();
    return d;
}

int cMeshPSDummy::Load(cFile* file, int32_t)
{
    // A null effect name loads, but Spawn then creates nothing.
    return LoadBase(file) && MeshReadCounted(file, &fxName);
}

int cMeshPSDummy::Save(FILE* f, int* size)
{
    return SaveBase(f, size) && MeshWritePadded(f, fxName, size);
}

cMeshDummy* cMeshPSDummy::Clone()
{
    return CloneAndSpawn(this);
}

void cMeshPSDummy::Copy(cMeshDummy* t)
{
    cMeshDummy::Copy(t);
    // Clone passes a target made as the same kind, which this cast relies on.
    auto* p = static_cast<cMeshPSDummy*>(t);
    delete[] p->fxName;
    p->fxName = MeshStrDup(fxName);
}

void cMeshPSDummy::SetProps(const char* key, const char* value)
{
    cMeshDummy::SetProps(key, value);
    if (key && !strcmp(key, "FXName")) {
        delete[] fxName;
        fxName = MeshStrDup(value);
    }
}

cMeshPSDummy::~cMeshPSDummy()
{
    delete effect;
    delete[] fxName;
}

void cMeshPSDummy::Spawn()
{
    TRACE_BEGIN("cMeshPSDummy::Spawn");
    if (!fxName || !g_fxManager)
        return;
    // Spawning again replaces any earlier effect.
    delete effect;
    effect = g_fxManager->CreateFX(fxName);
    if (effect)
        PlaceFX(effect);
    else
        g_log.Print(LOG_MODELS, "cMeshPSDummy cannot create FX: %s\n", fxName);
    TRACE_END;
}

void cMeshPSDummy::Update(float dt, float frameDt, float t, int index, float* effectBox)
{
    cMeshDummy::Update(dt, frameDt, t, index, effectBox);
    // The base Update always runs; the effect only advances while not gated off.
    if (!GatedOff() && effect)
        effect->Update(dt);
}

void cMeshPSDummy::Draw()
{
    if (GatedOff() || !effect)
        return;
    // With a track playing, Evaluate moves pos every frame, so the effect is re-placed; static
    // dummies keep their spawn placement.
    if (curAnim >= 0)
        PlaceFX(effect);
    // The model's frame is put back: the dummies drawn after this one are in it too.
    tMatrix4 frame = g_render ? g_render->worldMatrix : kIdentity;
    effect->Draw();
    if (g_render)
        g_render->SetWorldMat(frame);
}

cFXProps::~cFXProps()
{
    // name and data may borrow another entry's buffers after Copy; only ownName and ownData are
    // freed.
    delete effect;
    delete[] ownName;
    delete[] ownData;
}

void cFXProps::Append(const void* bytes, int count)
{
    // Copies current data, borrowed or not, into a new owned buffer, so after one append the entry
    // owns its data.
    uint8_t* grown = new uint8_t[(size_t)dataSize + count];
    if (dataSize)
        memcpy(grown, data, (size_t)dataSize);
    memcpy(grown + dataSize, bytes, (size_t)count);
    delete[] ownData;
    ownData = grown;
    data = grown;
    dataSize += count;
}

int cFXProps::Load(cFile* file)
{
    if (!MeshReadCounted(file, &ownName))
        return 0;
    name = ownName;
    int32_t n;
    if (!MeshReadI32(file, &n))
        return 0;
    if (n > 0) {
        if (!MeshFits(file, n, 1))
            return 0;
        ownData = new uint8_t[n];
        data = ownData;
        dataSize = n;
        if (!MeshReadBytes(file, ownData, n))
            return 0;
    }
    // One flag byte ends the entry; bit 1 asks Spawn to build the effect by class name.
    return MeshReadBytes(file, &flags, 1);
}

int cFXProps::Save(FILE* f, int* size)
{
    // The owned name is preferred; a copied entry writes the borrowed one.
    return MeshWritePadded(f, ownName ? ownName : name, size) && MeshWritePaddedBytes(f, data, dataSize, size) &&
           MeshWrite(f, &flags, 1, size);
}

// The value keys that append to a data block: "_DWORD", "_float" and "_string". A string of
// fewer than two characters is its bare length when shortBare is set. False for other keys.
template <class F>
static bool AppendValue(const char* key, const char* value, bool shortBare, F append)
{
    if (!strcmp(key, "_DWORD")) {
        unsigned v = 0;
        if (value)
            sscanf(value, "%u", &v);
        // Copied into a 32-bit value so exactly 4 bytes are appended.
        uint32_t w = v;
        append(&w, 4);
        g_log.Print(LOG_SYSTEM, "\tAdding DWORD: %d\n", (int)v);
    } else if (!strcmp(key, "_float")) {
        float v = 0;
        if (value)
            sscanf(value, "%f", &v);
        append(&v, 4);
        g_log.Print(LOG_SYSTEM, "\tAdding float: %g\n", v);
    } else if (!strcmp(key, "_string")) {
        const char* text = value ? value : "";
        uint32_t n = (uint32_t)strlen(text);
        // Example with shortBare: "a" appends only the 4-byte length 1; "ab" appends length 3 then
        // the 3 bytes including the terminator.
        if (shortBare && n < 2) {
            append(&n, 4);
        } else {
            ++n;
            append(&n, 4);
            append(text, (int)n);
        }
        g_log.Print(LOG_SYSTEM, "\tAdding string: %s\n", text);
    } else {
        return false;
    }
    return true;
}

cMeshMFXDummy::~cMeshMFXDummy()
{
    for (int i = 0; i < entries.Count(); ++i)
        delete entries.Get(i);
}

int cMeshMFXDummy::Load(cFile* file, int32_t)
{
    int32_t n;
    // 9 is the least space one entry can take, checked before any entry is allocated.
    if (!LoadBase(file) || !MeshReadI32(file, &n) || !MeshFits(file, n, 9))
        return 0;
    for (int i = 0; i < n; ++i) {
        cFXProps* p = new cFXProps;
        if (!p->Load(file)) {
            // The entry has no length: what follows cannot be read.
            delete p;
            return 0;
        }
        entries.Append(p);
    }
    return MeshReadF32(file, &blendTime);
}

// An effect of the glow, exhaust and trail kinds by its class name, or null.
static cBaseFX* NewFXByClass(const char* name)
{
    if (!strcmp(name, "cFXGlow"))
        return new cFXGlow;
    if (!strcmp(name, "cFXRing"))
        return new cFXRing;
    if (!strcmp(name, "cFXFlash"))
        return new cFXFlash;
    if (!strcmp(name, "cFXTrail"))
        return new cFXTrail;
    if (!strcmp(name, "cFXExhaust"))
        return new cFXExhaust;
    return nullptr;
}

void cMeshMFXDummy::Spawn()
{
    TRACE_BEGIN("cMeshMFXDummy::Spawn");
    for (int i = 0; i < entries.Count(); ++i) {
        cFXProps* e = entries.Get(i);
        if (!e->name)
            continue;
        delete e->effect;
        e->effect = nullptr;
        // Bit 1 builds the effect from its class name and hands it the entry's data; otherwise the
        // effect manager creates it by name.
        if (e->flags & 1) {
            e->effect = NewFXByClass(e->name);
            if (e->effect) {
                e->effect->DownLoad(e->data, e->dataSize);
                // Ring effects from entries are always made top-facing and directional.
                if (!strcmp(e->name, "cFXRing"))
                    e->effect->flags |= FX_RING_TOP | FX_DIRECTIONAL;
            }
        } else if (g_fxManager) {
            e->effect = g_fxManager->CreateFX(e->name);
        }
        // One failed entry ends spawning, so later entries get no effect.
        if (!e->effect) {
            g_log.Print(LOG_MODELS, "cMeshMFXDummy cannot create FX: %s\n", e->name);
            return;
        }
        PlaceFX(e->effect);
    }
    TRACE_END;
}

void cMeshMFXDummy::Update(float dt, float frameDt, float t, int index, float* effectBox)
{
    cMeshDummy::Update(dt, frameDt, t, index, effectBox);
    auto each = [this](auto op) {
        for (int i = 0; i < entries.Count(); ++i)
            if (cBaseFX* fx = entries.Get(i)->effect)
                op(fx);
    };
    if (flags & DF_FXGATED) {
        if (!GatedOff()) {
            // State −1 is active, a non-negative value is the time a blend-out ends, and −2 is
            // fully off; opening the gate from off or mid-fade blends in again.
            if (state == -2.0f || state >= 0.0f)
                each([this](cBaseFX* fx) { fx->BlendIn(blendTime); });
            state = -1.0f;
        } else {
            // Fully faded effects get no update while the gate stays closed.
            if (state == -2.0f)
                return;
            // Example: blendTime 0.5 and the gate closing at time 20 give state 20.5; effects keep
            // updating and fading until then.
            if (state == -1.0f) {
                state = g_gameTime + blendTime;
                each([this](cBaseFX* fx) { fx->BlendOut(blendTime); });
            }
            // The fade has run out: mark off and stop updating.
            if (g_gameTime >= state) {
                state = -2.0f;
                return;
            }
        }
    }
    // Each effect gets the owner matrix, and widens effectBox when one is given.
    const tMatrix4* owner = skeleton ? skeleton->owner : nullptr;
    each([&](cBaseFX* fx) {
        if (curAnim >= 0)
            PlaceFX(fx);
        fx->owner = owner;
        fx->Update(dt);
        if (effectBox)
            fx->AlterAABB(effectBox);
    });
}

void cMeshMFXDummy::Draw()
{
    cMeshDummy::Draw();
    // Fading effects still draw; only fully faded ones are skipped.
    if (state == -2.0f)
        return;
    for (int i = 0; i < entries.Count(); ++i)
        if (cBaseFX* fx = entries.Get(i)->effect)
            fx->Draw();
}

int cMeshMFXDummy::Save(FILE* f, int* size)
{
    return SaveBase(f, size) && MeshSaveList(f, &entries, size) && WriteF32(f, blendTime, size);
}

cMeshDummy* cMeshMFXDummy::Clone()
{
    return CloneAndSpawn(this);
}

void cMeshMFXDummy::Copy(cMeshDummy* t)
{
    cMeshDummy::Copy(t);
    auto* m = static_cast<cMeshMFXDummy*>(t);
    m->blendTime = blendTime;
    for (int i = 0; i < entries.Count(); ++i) {
        const cFXProps* e = entries.Get(i);
        cFXProps* c = new cFXProps;
        // The copy borrows name and data from the source entry and owns neither, so the source
        // must outlive it unless Append gives it its own data.
        c->name = e->name;
        c->data = e->data;
        c->dataSize = e->dataSize;
        c->flags = e->flags;
        m->entries.Append(c);
    }
}

void cMeshMFXDummy::SetProps(const char* key, const char* value)
{
    cMeshDummy::SetProps(key, value);
    if (!key)
        return;
    // Autospawn and the value keys change the most recently added entry.
    cFXProps* last = entries.Get(entries.Count() - 1);
    if (!strcmp(key, "AddFX")) {
        cFXProps* p = new cFXProps;
        p->ownName = MeshStrDup(value);
        p->name = p->ownName;
        entries.Append(p);
        g_log.Print(LOG_SYSTEM, "\tAdding FX: %s\n", value ? value : "");
        return;
    }
    if (!strcmp(key, "BlendTime")) {
        float v = 0;
        if (value)
            sscanf(value, "%f", &v);
        blendTime = v;
        g_log.Print(LOG_SYSTEM, "\tSetting blending time to: %g\n", v);
        return;
    }
    // Other keys were handled by the base SetProps or are ignored here.
    bool entryKey = !strcmp(key, "Autospawn") || !strcmp(key, "_DWORD") || !strcmp(key, "_float") ||
                    !strcmp(key, "_string");
    if (!entryKey)
        return;
    if (!last) {
        g_log.Print(LOG_SYSTEM, "FX not found \n");
        return;
    }
    if (!strcmp(key, "Autospawn")) {
        last->flags |= 1;
        g_log.Print(LOG_SYSTEM, "\tSetting autospawn flag\n");
        return;
    }
    AppendValue(key, value, false, [last](const void* bytes, int count) { last->Append(bytes, count); });
}

cMeshEntDummy::~cMeshEntDummy()
{
    // The player's turret belongs to the class manager.
    if (!(flags & DF_BEPLAYER))
        delete entity;
    delete[] className;
    delete[] props;
}

int cMeshEntDummy::Load(cFile* file, int32_t)
{
    if (!LoadBase(file) || !MeshReadCounted(file, &className))
        return 0;
    if (!className) {
        // Without a class the dummy cannot spawn: refuse the record, not the whole run.
        g_log.Print(LOG_TALVER, "cMeshEntDummy without replicator !\n");
        return 0;
    }
    int32_t n;
    if (!MeshReadI32(file, &n))
        return 0;
    if (n > 0) {
        if (!MeshFits(file, n, 1))
            return 0;
        props = new uint8_t[n];
        propSize = n;
        if (!MeshReadBytes(file, props, n))
            return 0;
    }
    return 1;
}

int cMeshEntDummy::Save(FILE* f, int* size)
{
    if (!className) {
        g_log.Print(LOG_TALVER, "cMeshEntDummy without replicator !\n");
        return 0;
    }
    return SaveBase(f, size) && MeshWritePadded(f, className, size) && MeshWriteI32(f, propSize, size) &&
           MeshWrite(f, props, propSize, size);
}

cMeshDummy* cMeshEntDummy::Clone()
{
    return CloneAndSpawn(this);
}

void cMeshEntDummy::Copy(cMeshDummy* t)
{
    cMeshDummy::Copy(t);
    auto* e = static_cast<cMeshEntDummy*>(t);
    delete[] e->className;
    e->className = MeshStrDup(className);
    delete[] e->props;
    e->props = nullptr;
    e->propSize = 0;
    e->AppendProps(props, propSize);
}

void cMeshEntDummy::Spawn()
{
    TRACE_BEGIN("cMeshEntDummy::Spawn");
    // A BePlayer dummy creates nothing here, and its destructor leaves the entity alone.
    if ((flags & DF_BEPLAYER) || !className)
        return;
    SetEntity(cClassManager::CreateClass(className));
    TRACE_END;
}

void cMeshEntDummy::SetEntity(void* e)
{
    // A null entity leaves any earlier one in place.
    if (!e)
        return;
    entity = static_cast<cBaseClass*>(e);
    // The place hook gets the position and the three axes, with X rebuilt as axisY × axisZ.
    if (g_dummyEntityHooks.place)
        g_dummyEntityHooks.place(entity, pos, Vec3Cross(axisY, axisZ), axisY, axisZ);
    if (g_dummyEntityHooks.download)
        g_dummyEntityHooks.download(entity, props, propSize);
}

void cMeshEntDummy::PostCreate()
{
    if (entity && Model())
        Model()->AddSubEnt(entity);
}

void cMeshEntDummy::Update(float dt, float frameDt, float t, int index, float* effectBox)
{
    // Both time arguments of the base Update receive frameDt.
    cMeshDummy::Update(frameDt, frameDt, t, index, effectBox);
    if (!entity)
        return;
    if (curAnim >= 0 && g_dummyEntityHooks.place)
        g_dummyEntityHooks.place(entity, pos, Vec3Cross(axisY, axisZ), axisY, axisZ);
    // The entity update is skipped once the skeleton reports its entities done.
    if (g_dummyEntityHooks.update && !(skeleton && skeleton->entitiesDone))
        g_dummyEntityHooks.update(entity, skeleton ? skeleton->owner : nullptr, frameDt);
}

void cMeshEntDummy::Draw()
{
    // Without an entity the debug axes are drawn instead.
    if (!entity)
        cMeshDummy::Draw();
    else if (g_dummyEntityHooks.draw)
        g_dummyEntityHooks.draw(entity);
}

void cMeshEntDummy::AppendProps(const void* bytes, int count)
{
    if (!bytes || count < 1)
        return;
    uint8_t* grown = new uint8_t[(size_t)propSize + count];
    if (propSize)
        memcpy(grown, props, (size_t)propSize);
    memcpy(grown + propSize, bytes, (size_t)count);
    delete[] props;
    props = grown;
    propSize += count;
}

void cMeshEntDummy::SetProps(const char* key, const char* value)
{
    cMeshDummy::SetProps(key, value);
    if (!key)
        return;
    if (!strcmp(key, "EntType")) {
        delete[] className;
        className = MeshStrDup(value);
        g_log.Print(LOG_SYSTEM, "\tSeting entity type: %s\n", value ? value : "");
    } else {
        AppendValue(key, value, true, [this](const void* bytes, int count) { AppendProps(bytes, count); });
    }
}

int cMeshExtraDummy::Load(cFile* file, int32_t)
{
    int32_t n;
    if (!LoadBase(file) || !MeshReadI32(file, &n))
        return 0;
    if (n > 0) {
        if (!MeshFits(file, n, 1))
            return 0;
        // The bytes are appended to any extra data already held.
        uint8_t* bytes = new uint8_t[n];
        int ok = MeshReadBytes(file, bytes, n);
        if (ok)
            AddExtraData(bytes, n);
        delete[] bytes;
        return ok;
    }
    return 1;
}

int cMeshExtraDummy::Save(FILE* f, int* size)
{
    return SaveBase(f, size) && MeshWriteI32(f, extraSize, size) && MeshWrite(f, extra, extraSize, size);
}

int cMeshSoundDummy::Load(cFile* file, int32_t)
{
    if (!LoadBase(file) || !MeshReadCounted(file, &soundName) || !MeshReadF32(file, &minDist) ||
        !MeshReadF32(file, &maxDist))
        return 0;
    // The mesh's own dummy holds the sound; its models' copies play it. The name stays for Save.
    if (soundName && g_dummySoundHooks.create && g_dummySoundHooks.listener &&
        g_dummySoundHooks.listener(nullptr)) {
        // Loading again releases the earlier sound before creating another.
        if (sound >= 0 && g_dummySoundHooks.release)
            g_dummySoundHooks.release(sound);
        sound = g_dummySoundHooks.create(soundName, minDist, maxDist);
    }
    return 1;
}

cMeshSoundDummy::~cMeshSoundDummy()
{
    // A copy's looping sound would play on after its model is gone.
    if (playing >= 0 && g_dummySoundHooks.stop)
        g_dummySoundHooks.stop(playing);
    // DF_SHARED_TRACKS also marks a copy, which shares the sound handle; only the original
    // releases it.
    if (!(flags & DF_SHARED_TRACKS) && sound >= 0 && g_dummySoundHooks.release)
        g_dummySoundHooks.release(sound);
    delete[] soundName;
}

void cMeshSoundDummy::Update(float, float, float, int, float*)
{
    const tDummySoundHooks& h = g_dummySoundHooks;
    tVector3 world = WorldPos();
    // A sound that has finished is forgotten; one still playing follows the dummy's world position
    // every frame.
    if (playing >= 0) {
        if (h.playing && h.playing(playing)) {
            if (h.place)
                h.place(playing, world);
        } else {
            playing = -1;
        }
    }
    tVector3 listener;
    // Range is rechecked at most every 5 seconds of game time, and only when a listener exists.
    if (!h.listener || !h.listener(&listener) || g_gameTime < nextCheck)
        return;
    nextCheck = g_gameTime + 5.0f;
    float d2 = Vec3LengthSq(Vec3Sub(world, listener));
    // Squared distances avoid a square root. Example: maxDist 20 gives 400, and a listener 15 away
    // gives 225, so the sound starts.
    float max2 = maxDist * maxDist;
    if (playing < 0 && d2 < max2) {
        playing = h.play ? h.play(sound) : -1;
        if (playing >= 0 && h.place)
            h.place(playing, world);
    } else if (playing >= 0 && d2 > max2) {
        if (h.stop)
            h.stop(playing);
        playing = -1;
    }
}

int cMeshSoundDummy::Save(FILE* f, int* size)
{
    return SaveBase(f, size) && MeshWritePadded(f, soundName, size) && WriteF32(f, minDist, size) &&
           WriteF32(f, maxDist, size);
}

cMeshDummy* cMeshSoundDummy::Clone()
{
    cMeshSoundDummy* d = new cMeshSoundDummy;
    Copy(d);
    return d;
}

void cMeshSoundDummy::Copy(cMeshDummy* t)
{
    cMeshDummy::Copy(t);
    auto* s = static_cast<cMeshSoundDummy*>(t);
    s->minDist = minDist;
    s->maxDist = maxDist;
    // The copy plays the source's sound handle rather than creating its own.
    s->sound = sound;
    delete[] s->soundName;
    s->soundName = MeshStrDup(soundName);
}

void cMeshSoundDummy::SetProps(const char* key, const char* value)
{
    cMeshDummy::SetProps(key, value);
    // Unlike the other kinds, a key without a value changes nothing here.
    if (!key || !value)
        return;
    if (!strcmp(key, "Sound")) {
        delete[] soundName;
        soundName = MeshStrDup(value);
        g_log.Print(LOG_SYSTEM, "\tSetting sound: %s\n", value);
    } else if (!strcmp(key, "minDistance") || !strcmp(key, "maxDistance")) {
        // key[1] is 'i' only for minDistance, the only other key that reaches here being
        // maxDistance.
        float v = 0;
        sscanf(value, "%f", &v);
        (key[1] == 'i' ? minDist : maxDist) = v;
        g_log.Print(LOG_SYSTEM, "\tAdding float: %g\n", v);
    }
}
