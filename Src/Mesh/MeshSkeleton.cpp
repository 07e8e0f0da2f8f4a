/*
 * Owns a skeleton's bones and animations and drives their playback. A model copies its mesh's
 * skeleton through CloneBones, then links mesh and model and calls PostCreate. SetAnim picks an
 * animation by name or index and resets each bone's track state. Update advances the clock by the
 * animation's speed, loops or holds the end pose, and passes the time to every bone; UpdateEnt
 * refreshes only the bones from firstAlways on and leaves the clock where it is. Both arrays are
 * created on demand and deleted together with their elements.
 */
#include <cmath>
#include <cstring>

#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshIO.h"
#include "Mesh/Model.h"

cMeshSkeleton::~cMeshSkeleton()
{
    for (int i = 0; i < BoneCount(); ++i)
        delete bones->Get(i);
    for (int i = 0; i < AnimCount(); ++i)
        delete anims->Get(i);
    delete bones;
    delete anims;
}

// Creates the array once: later calls keep the first capacity, and a count of zero or less still
// gets room for one.
void cMeshSkeleton::CreateDummyes(int count)
{
    if (!bones)
        bones = new cPtrArray<cMeshDummy>(count > 0 ? count : 1, 1);
}

void cMeshSkeleton::CreateAnims(int count)
{
    if (count > 0 && !anims)
        anims = new cPtrArray<cMeshAnim>(count, 1);
}

// firstAlways keeps the index of the first DF_ALWAYS bone added; UpdateEnt runs every bone from
// that index to the end, not only the always ones.
void cMeshSkeleton::AddBone(cMeshDummy* d)
{
    CreateDummyes(1);
    d->skeleton = this;
    int i = bones->Append(d);
    if (firstAlways < 0 && (d->flags & DF_ALWAYS))
        firstAlways = i;
}

int cMeshSkeleton::GetDummy(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < BoneCount(); ++i)
        if (bones->Get(i)->name && !strcmp(bones->Get(i)->name, name))
            return i;
    return -1;
}

int cMeshSkeleton::Save(FILE* f, int* size)
{
    return MeshSaveList(f, bones, size);
}

int cMeshSkeleton::SaveAnims(FILE* f, int* size)
{
    return anims && MeshSaveList(f, anims, size);
}

int cMeshSkeleton::LoadAnims(cFile* file)
{
    int32_t n;
    // Fails when the count cannot be read or MeshFits refuses it at 16 bytes per entry; zero or a
    // negative count is success with nothing loaded.
    if (!MeshReadI32(file, &n) || !MeshFits(file, n, 16))
        return 0;
    if (n <= 0)
        return 1;
    CreateAnims(n);
    return MeshLoadList(anims, n, [&](cMeshAnim* a) { return a->Load(file); });
}

void cMeshSkeleton::AddAnim(cMeshAnim* anim)
{
    if (anims)
        anims->Append(anim);
}

int cMeshSkeleton::AddAnimation(const char* name, cFile* file, uint32_t fl, float speed)
{
    if (!file || !name || !bones)
        return 0;
    float len;
    int32_t unused;
    if (!MeshReadF32(file, &len) || !MeshReadI32(file, &unused))
        return 0;
    CreateAnims(1);
    // The new animation is appended after the chunk walk, so it lands at this index and the bones
    // load their tracks into that slot: with two animations already, tracks go to slot 2 and the
    // cMeshAnim becomes entry 2.
    int index = AnimCount();
    for (;;) {
        int64_t p = file->GetPos();
        tChunkHeader h;
        if (!MeshReadHeader(file, &h))
            break;
        // A size under 16, or a rest that does not fit the file, ends the walk; tracks already
        // loaded stay.
        if (h.size < 16 || !MeshFits(file, h.size - 16, 1)) {
            g_log.Print(LOG_MODELS, "Bad animation chunk size: %d\n", h.size);
            break;
        }
        if (h.tag[1] == 'A' && h.kind == 1) {
            cReadLimit limit(file, p + h.size);
            char* dummy;
            int32_t n;
            // Peeks at the name's length and rewinds, so MeshReadCounted reads length and text
            // together; a length below one logs and skips the chunk, and a name with no matching
            // bone drops its tracks.
            int64_t at = file->GetPos();
            if (!MeshReadI32(file, &n))
                return 0;
            file->Seek((int)at, 0);
            if (n < 1) {
                g_log.Print(LOG_SYSTEM, "NULL dummy name!\n");
            } else if (MeshReadCounted(file, &dummy)) {
                int bone = GetDummy(dummy);
                delete[] dummy;
                if (bone >= 0)
                    bones->Get(bone)->LoadAnim(file, index);
            }
        }
        file->Seek((int)(p + h.size), 0);
    }
    // Added even when no chunk matched a bone; the walk ends at the first header that cannot be
    // read.
    cMeshAnim* a = new cMeshAnim;
    a->SetName(name);
    a->length = len;
    a->flags |= fl;
    a->speed = speed;
    anims->Append(a);
    return 1;
}

// Null without bones. Bones go through AddBone, so each clone points at the new skeleton and
// firstAlways is found again; animations are cloned only when there are any.
cMeshSkeleton* cMeshSkeleton::CloneBones()
{
    if (!bones)
        return nullptr;
    cMeshSkeleton* s = new cMeshSkeleton;
    s->CreateDummyes(BoneCount());
    for (int i = 0; i < BoneCount(); ++i)
        s->AddBone(bones->Get(i)->Clone());
    if (AnimCount() > 0) {
        s->CreateAnims(AnimCount());
        for (int i = 0; i < AnimCount(); ++i)
            s->AddAnim(anims->Get(i)->Clone());
    }
    return s;
}

// A null or unknown name returns 0 through SetAnim(-1) and leaves the current animation playing.
int cMeshSkeleton::SetAnim(const char* name)
{
    if (name)
        for (int i = 0; i < AnimCount(); ++i)
            if (anims->Get(i)->name && !strcmp(anims->Get(i)->name, name))
                return SetAnim(i);
    return SetAnim(-1);
}

int cMeshSkeleton::SetAnim(int index)
{
    if (index < 0 || index >= AnimCount())
        return 0;
    // Asking for the animation already playing returns 1 without restarting it.
    if (index == curAnim)
        return 1;
    // Time the model held back while nobody drew or rode it passed before this start: it is
    // spent on the old state, so the new animation does not jump ahead by it.
    if (model)
        model->InternalUpdate();
    curAnim = index;
    clock = 0.0f;
    length = anims->Get(index)->length;
    progress = 0.0f;
    for (int i = 0; i < BoneCount(); ++i) {
        cMeshDummy* d = bones->Get(i);
        if (!d->tracks)
            continue;
        // A bone with no track for this animation gets -1 and is not driven by it; both cursors go
        // back to -1.
        d->curAnim = d->tracks->Get(index) ? index : -1;
        d->posCursor = d->rotCursor = -1;
    }
    return 1;
}

// Update skips the clock while curAnim is -1 but still updates every bone with the time left in
// clock.
void cMeshSkeleton::StopAnim()
{
    curAnim = -1;
    clock = 99999.0f;
    length = -1.0f;
    progress = -99999.0f;
    for (int i = 0; i < BoneCount(); ++i) {
        cMeshDummy* d = bones->Get(i);
        if (!d->tracks)
            continue;
        d->curAnim = -1;
        d->posCursor = d->rotCursor = -1;
    }
}

void cMeshSkeleton::Update(float dt, float frameDt)
{
    // fxBox starts each update as a point at the owner's translation; the bones receive it, and
    // cModel::UpdateAABB merges its two corners into the world box.
    if (owner) {
        fxBox[0] = fxBox[3] = owner->m[3][0];
        fxBox[1] = fxBox[4] = owner->m[3][1];
        fxBox[2] = fxBox[5] = owner->m[3][2];
    }
    float t = clock;
    bool stop = false;
    if (curAnim >= 0) {
        cMeshAnim* a = anims->Get(curAnim);
        // Example: speed 1, length 2, clock 1.5 and dt 1 give clock 2.5 and progress 1.25; a
        // looping animation (flag bit 1) samples t 0.5, any other samples t 2 and stops.
        clock += a->speed * dt;
        t = clock;
        if (length > 0.0f) {
            progress = clock / length;
            if (clock > length) {
                if (a->flags & 1) {
                    t = fmodf(clock, length);
                } else {
                    // The bones keep the end pose.
                    t = length;
                    stop = true;
                }
            }
        } else {
            // A zero-length animation is one pose: no division by its length.
            t = 0.0f;
            progress = 1.0f;
            stop = !(a->flags & 1);
        }
    }
    // Bones run before StopAnim, so a finishing animation still lays down its final pose.
    for (int i = 0; i < BoneCount(); ++i)
        bones->Get(i)->Update(dt, frameDt, t, i, fxBox);
    entitiesDone = false;
    if (stop)
        StopAnim();
}

void cMeshSkeleton::UpdateEnt(float dt)
{
    // Does nothing unless some bone has DF_ALWAYS, and samples clock without advancing it.
    if (firstAlways < 0)
        return;
    entitiesDone = false;
    for (int i = firstAlways; i < BoneCount(); ++i)
        bones->Get(i)->Update(dt, dt, clock, i, fxBox);
    entitiesDone = true;
}

void cMeshSkeleton::Draw()
{
    for (int i = 0; i < BoneCount(); ++i)
        bones->Get(i)->Draw();
}

void cMeshSkeleton::PostCreate()
{
    for (int i = 0; i < BoneCount(); ++i)
        bones->Get(i)->PostCreate();
}
