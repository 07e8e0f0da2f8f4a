/*
 * Reads and writes chunked mesh files. A file starts with a four-byte magic, a version and a
 * reserved word, followed by chunks whose headers give a kind, a tag and a size that includes the
 * 16-byte header. Load picks the chunks allowed by the mask, bounds each with a cReadLimit and
 * always seeks to the chunk's end. LoadChunck fills LODs, dummies, bound, collision, edges,
 * extras, animations and flags. Saving writes a fixed chunk order through SaveChunk, a
 * cChunkWriter and one payload method per chunk. cMeshBig adds an octree chunk that takes over
 * drawing and collision when present.
 */
#include "Mesh/Mesh.h"
#include "Mesh/OctKeeper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshNode.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/VBuffer.h"

// --- extra records -------------------------------------------------------------------------

int cMeshExtraData::Load(cFile* file)
{
    // The record is id, type and size, then size bytes; a size of 0 or below is kept as an empty
    // record.
    if (!MeshReadI32(file, &id) || !MeshReadI32(file, &type) || !MeshReadI32(file, &size))
        return 0;
    if (size <= 0) {
        size = 0;
        return 1;
    }
    if (!MeshFits(file, size, 1))
        return 0;
    // One byte more, so the data is always a terminated text for GetEData's callers.
    data = new uint8_t[(size_t)size + 1];
    data[size] = 0;
    return MeshReadBytes(file, data, size);
}

int cMeshExtraData::Save(FILE* f, int* out)
{
    if (!data || size < 1)
        return 0;
    // The payload is padded to a multiple of 4 with zeros, and the stored data grows with it; for
    // example 5 bytes become 8.
    int rounded = (size + 3) & ~3;
    if (rounded != size) {
        uint8_t* grown = new uint8_t[(size_t)rounded + 1]();
        memcpy(grown, data, (size_t)size);
        delete[] data;
        data = grown;
        size = rounded;
    }
    return MeshWriteI32(f, id, out) && MeshWriteI32(f, type, out) && MeshWriteI32(f, size, out) &&
           MeshWrite(f, data, size, out);
}

// --- construction --------------------------------------------------------------------------

cMesh::cMesh()
{
    for (tVector3& c : corners)
        c = g_vecZero;
    boxMin = boxMax = g_vecZero;
}

cMesh::~cMesh()
{
    // The skeleton, dummies, extras, collision arrays, imported buffer, name and LODs are all
    // owned by the mesh.
    delete skeleton;
    for (int i = 0; i < StaticCount(); ++i)
        delete statics->Get(i);
    delete statics;
    for (int i = 0; i < ExtraCount(); ++i)
        delete extras->Get(i);
    delete extras;
    ReleaseCol();
    delete imported;
    delete[] name;
    ReleaseLod();
}

void cMesh::ReleaseBuf()
{
    // Only the drawable buffers go; collision, dummies and extras stay.
    delete imported;
    imported = nullptr;
    ReleaseLod();
}

void cMesh::ReleaseLod()
{
    for (int i = 0; i < LodCount(); ++i)
        delete lods->Get(i);
    delete lods;
    lods = nullptr;
}

void cMesh::ReleaseCol()
{
    delete[] vertices;
    delete[] normals;
    delete[] indices;
    delete[] edges;
    delete[] axes;
    vertices = normals = nullptr;
    indices = edges = nullptr;
    axes = nullptr;
    // The counts are zeroed with the arrays, so the save and draw loops see an empty collision
    // set.
    colVerts = colIndices = colTris = edgeCount = 0;
}

void cMesh::SetName(const char* text)
{
    delete[] name;
    name = MeshStrDup(text);
}

void cMesh::CreateLODs(int n)
{
    // Only the first call sizes the array; n ≤ 0 still gives capacity 1.
    if (!lods)
        lods = new cPtrArray<cMeshLOD>(n > 0 ? n : 1, 1);
}

void cMesh::CreateStatics(int n)
{
    if (!statics)
        statics = new cPtrArray<cMeshDummy>(n > 0 ? n : 1, 1);
}

void cMesh::CreateExtras(int n)
{
    if (!extras)
        extras = new cPtrArray<cMeshExtraData>(n > 0 ? n : 1, 1);
}

const char* cMesh::GetEData(int id, int type) const
{
    for (int i = 0; i < ExtraCount(); ++i) {
        const cMeshExtraData* e = extras->Get(i);
        // The first record with this id and type wins; Load's extra zero byte makes the data
        // readable as text.
        if (e->id == id && e->type == type)
            return reinterpret_cast<const char*>(e->data);
    }
    return nullptr;
}

int cMesh::GetStatic(const char* text) const
{
    if (!text)
        return -1;
    for (int i = 0; i < StaticCount(); ++i)
        if (statics->Get(i)->name && !strcmp(statics->Get(i)->name, text))
            return i;
    return -1;
}

cMeshSkeleton* cMesh::CloneBones()
{
    return skeleton ? skeleton->CloneBones() : nullptr;
}

void cMesh::PrecacheEData()
{
    // Effect prototypes load with the effect manager ("Meshes II"); nothing to warm up here yet.
}

void cMesh::AddExtraString(int id, int type, const char* text)
{
    if (!text || !*text)
        return;
    CreateExtras(1);
    cMeshExtraData* e = new cMeshExtraData;
    e->id = id;
    e->type = type;
    // The size includes the terminator: "abc" is stored as 4 bytes, plus one more zero.
    e->size = (int)strlen(text) + 1;
    e->data = new uint8_t[(size_t)e->size + 1];
    memcpy(e->data, text, (size_t)e->size);
    e->data[e->size] = 0;
    extras->Append(e);
}

void cMesh::SetBound(const tVector3 c[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] = c[i];
    // Corner 0 is taken as the maximum and corner 6 as the minimum. The radius is the largest half
    // extent, not the half diagonal: a 4×2×6 box gives 3.
    boxMax = c[0];
    boxMin = c[6];
    float hx = (boxMax.x - boxMin.x) / 2, hy = (boxMax.y - boxMin.y) / 2, hz = (boxMax.z - boxMin.z) / 2;
    radius = hx > hy ? hx : hy;
    if (hz > radius)
        radius = hz;
}

// --- loading -------------------------------------------------------------------------------

int cMesh::Load(const char* path, int mask, int dynamic)
{
    cFile* file = g_fileManager ? g_fileManager->Open(path) : nullptr;
    if (!file)
        return 0;
    char magic[4];
    // The file is closed and deleted on every path, whether or not the magic matched.
    int ok = MeshReadBytes(file, magic, 4) && !memcmp(magic, "ZDME", 4) && Load(file, mask, dynamic);
    file->Close();
    delete file;
    return ok;
}

int cMesh::Load(cFile* file, int mask, int dynamic)
{
    // Collision is cleared only when both collision and edges are requested; a partial reload
    // keeps what is already there.
    if ((mask & CHUNK_COL) && (mask & CHUNK_EDGES))
        ReleaseCol();
    int32_t version, reserved;
    if (!MeshReadI32(file, &version) || !MeshReadI32(file, &reserved))
        return 0;
    int64_t fileSize = file->GetSize();
    for (;;) {
        int64_t p = file->GetPos();
        tChunkHeader h;
        if (!MeshReadHeader(file, &h))
            break;
        // A size below the header would loop or step backwards; one beyond the file was cut.
        if (h.size < 16 || p + h.size > fileSize) {
            g_log.Print(LOG_MODELS, "Bad mesh chunk size %d at %d (file %d bytes)\n", h.size, (int)p, (int)fileSize);
            break;
        }
        // Only chunks tagged 'M' and allowed by the mask are read; the others are stepped over.
        if ((h.kind & mask) && h.tag[1] == 'M') {
            cReadLimit limit(file, p + h.size);
            // LoadChunck's result is not checked: the loop goes on to the next chunk either way.
            LoadChunck(file, h, version, dynamic);
        }
        // Seeking from p skips whatever a chunk reader left unread, so the next header is always
        // found at the chunk boundary.
        if (file->Seek((int)(p + h.size), 0) != 0)
            break;
    }
    // Edges name collision vertices, which may come in a later chunk: checked once both are in.
    for (int k = 0; edges && k < edgeCount; ++k)
        if (edges[k] >= colVerts) {
            g_log.Print(LOG_MODELS, "Edge value %d beyond %d collision vertices: edges dropped\n", edges[k], colVerts);
            delete[] edges;
            edges = nullptr;
            edgeCount = 0;
        }
    // This runs after all chunks, because the distances come from an extra record that may arrive
    // after the LODs.
    ApplyLodDistances();
    return 1;
}

void cMesh::ApplyLodDistances()
{
    int n = LodCount();
    const char* text = GetEData(5, 0);
    // Only meshes with 2 to 6 levels take distances; level 0 is never changed.
    if (!text || n < 2 || n > 6)
        return;
    float d[5] = {0, 0, 0, 0, 0};
    // With "50 120" and 4 levels, level 1 gets 50, level 2 gets 120, and level 3 keeps its
    // distance.
    int got = sscanf(text, "%f %f %f %f %f", &d[0], &d[1], &d[2], &d[3], &d[4]);
    // Levels without a number keep their distance.
    for (int i = 1; i < n && i <= got; ++i)
        lods->Get(i)->distance = d[i - 1];
}

int cMesh::ReadDummies(cFile* file, int32_t version, bool asStatics)
{
    int32_t count;
    if (!MeshReadI32(file, &count))
        return 0;
    // A record of an unknown kind is its kind word alone.
    if (!MeshFits(file, count, 4)) {
        g_log.Print(LOG_MODELS, "Bad dummy count: %d\n", count);
        return 0;
    }
    if (asStatics) {
        if (count > 0)
            CreateStatics(count);
    } else {
        skeleton = new cMeshSkeleton;
        skeleton->mesh = this;
        skeleton->CreateDummyes(count);
    }
    for (int i = 0; i < count; ++i) {
        int32_t word;
        if (!MeshReadI32(file, &word))
            return 0;
        // Statics choose their class from the low 16 bits; skeleton dummies use the whole word.
        // Both keep the full word in kind.
        int kind = asStatics ? (word & 0xFFFF) : word;
        cMeshDummy* d = cMeshDummy::Make(kind);
        if (!d) {
            // Counted, with no body: the next record follows its kind word.
            g_log.Print(LOG_MODELS, "Unknown dummy kind %d\n", word);
            continue;
        }
        if (!d->Load(file, version)) {
            g_log.Print(LOG_MODELS, "Dummy record %d could not be read\n", i);
            delete d;
            return 0;
        }
        d->kind = word;
        if (asStatics) {
            d->skeleton = nullptr;
            statics->Append(d);
        } else {
            skeleton->AddBone(d);
        }
    }
    return 1;
}

int cMesh::LoadChunck(cFile* file, const tChunkHeader& h, int32_t version, int dynamic)
{
    switch (h.kind) {
    case CHUNK_MESH: {
        g_log.Print(LOG_MODELS, "CHUNK MESH\n");
        int32_t n;
        // Each LOD needs at least 20 bytes left, so an impossible count is refused before any
        // allocation.
        if (!MeshReadI32(file, &n) || !MeshFits(file, n, 20))
            return 0;
        CreateLODs(n);
        return MeshLoadList(lods, n, [&](cMeshLOD* lod) { return lod->Load(file, version, CHUNK_ALL, dynamic); });
    }
    case CHUNK_DUMMY:
        g_log.Print(LOG_MODELS, "CHUNK DUMMY\n");
        // A second dummy chunk, or one with no payload (size 16), is ignored.
        if (skeleton || h.size == 16)
            return 1;
        return ReadDummies(file, version, false);
    case CHUNK_BOUND: {
        g_log.Print(LOG_MODELS, "CHUNK BOUND\n");
        tVector3 c[8];
        for (tVector3& v : c)
            if (!MeshReadF32(file, &v.x) || !MeshReadF32(file, &v.y) || !MeshReadF32(file, &v.z))
                return 0;
        SetBound(c);
        return 1;
    }
    case CHUNK_COL: {
        g_log.Print(LOG_MODELS, "CHUNK COL\n");
        int32_t v, i, t;
        if (!MeshReadI32(file, &v) || !MeshReadI32(file, &i) || !MeshReadI32(file, &t))
            return 0;
        // The arrays need 12 bytes per vertex, 4 per index and 13 per triangle (normal plus axis
        // byte), and there must be exactly three indices per triangle. For v 4 and t 2 (so i 6)
        // that is 48 + 24 + 26 = 98 bytes.
        if (v < 0 || i < 0 || t < 0 || (int64_t)t * 3 != i ||
            !MeshFits(file, (int64_t)v * 12 + (int64_t)i * 4 + (int64_t)t * 13, 1)) {
            g_log.Print(LOG_MODELS, "Bad collision counts: %d %d %d\n", v, i, t);
            return 0;
        }
        // The edges may have come first; they stay.
        int32_t* keptEdges = edges;
        // Edges are detached before ReleaseCol so it does not free them.
        int keptCount = edgeCount;
        edges = nullptr;
        ReleaseCol();
        edges = keptEdges;
        edgeCount = keptCount;
        vertices = new tVector3[v ? v : 1];
        indices = new int32_t[i ? i : 1];
        normals = new tVector3[t ? t : 1];
        axes = new uint8_t[t ? t : 1];
        int ok = 1;
        for (int k = 0; ok && k < v; ++k)
            ok = MeshReadF32(file, &vertices[k].x) && MeshReadF32(file, &vertices[k].y) &&
                 MeshReadF32(file, &vertices[k].z);
        for (int k = 0; ok && k < i; ++k)
            ok = MeshReadI32(file, &indices[k]) && indices[k] >= 0 && indices[k] < v;
        for (int k = 0; ok && k < t; ++k)
            ok = MeshReadF32(file, &normals[k].x) && MeshReadF32(file, &normals[k].y) &&
                 MeshReadF32(file, &normals[k].z);
        ok = ok && MeshReadBytes(file, axes, t);
        for (int k = 0; ok && k < t; ++k)
            ok = axes[k] <= 2;
        if (!ok) {
            g_log.Print(LOG_MODELS, "Bad collision data\n");
            delete[] vertices;
            delete[] indices;
            delete[] normals;
            delete[] axes;
            vertices = normals = nullptr;
            indices = nullptr;
            axes = nullptr;
            // On failure the counts stay 0, as ReleaseCol left them, and the kept edges remain.
            return 0;
        }
        colVerts = v;
        colIndices = i;
        colTris = t;
        return 1;
    }
    case CHUNK_STATIC:
        g_log.Print(LOG_MODELS, "CHUNK STATIC\n");
        return ReadDummies(file, version, true);
    case CHUNK_EDGES: {
        g_log.Print(LOG_MODELS, "CHUNK EDGES\n");
        int32_t e;
        // Edges come in pairs of vertex numbers, so the count must be even and non-negative; the
        // upper bound is checked in Load.
        if (!MeshReadI32(file, &e) || e < 0 || (e & 1) || !MeshFits(file, e, 4)) {
            g_log.Print(LOG_MODELS, "Bad edge count\n");
            return 0;
        }
        int32_t* values = new int32_t[e ? e : 1];
        for (int k = 0; k < e; ++k)
            if (!MeshReadI32(file, &values[k]) || values[k] < 0) {
                g_log.Print(LOG_MODELS, "Bad edge value at %d\n", k);
                delete[] values;
                return 0;
            }
        delete[] edges;
        edges = values;
        edgeCount = e;
        return 1;
    }
    case CHUNK_EXTRA: {
        g_log.Print(LOG_MODELS, "CHUNK EXTRA\n");
        int32_t n;
        if (!MeshReadI32(file, &n))
            return 0;
        // An empty extras chunk is accepted without creating the array.
        if (n < 1)
            return 1;
        // Each record needs at least its 12-byte header.
        if (!MeshFits(file, n, 12))
            return 0;
        CreateExtras(n);
        return MeshLoadList(extras, n, [&](cMeshExtraData* e) { return e->Load(file); });
    }
    case CHUNK_ANIMS:
        g_log.Print(LOG_MODELS, "CHUNK ANIMS\n");
        // Animations need the skeleton from an earlier dummy chunk; otherwise they are skipped
        // without failing the load.
        if (!skeleton) {
            g_log.Print(LOG_MODELS,
                        "Wrong chunck order while loading anims (proto should be loaded before anims) !\n");
            return 1;
        }
        return skeleton->LoadAnims(file);
    case CHUNK_FLAGS:
        g_log.Print(LOG_MODELS, "CHUNK FLAGS\n");
        return MeshReadI32(file, &flags);
    }
    // Only reached for a kind the mask allowed but no case handles.
    g_log.Print(LOG_MODELS, "Unknown Mesh CHUNK !: %i\n", h.kind);
    return 0;
}

cMesh* LoadMeshStream(cFile* file, int mask)
{
    char magic[4];
    if (!MeshReadBytes(file, magic, 4))
        return nullptr;
    // The magic picks the class: "ZDMO" builds a cMeshBig, and any other magic gives null. The
    // stream stays open for the caller.
    cMesh* mesh = !memcmp(magic, "ZDME", 4) ? new cMesh : !memcmp(magic, "ZDMO", 4) ? new cMeshBig : nullptr;
    if (mesh && !mesh->Load(file, mask, 0)) {
        delete mesh;
        mesh = nullptr;
    }
    return mesh;
}

// --- saving --------------------------------------------------------------------------------

int cMesh::Save(const char* path)
{
    FILE* f = fopen(NativePath(path).c_str(), "wb");
    if (!f) {
        g_log.Print(LOG_MODELS, "Unable to open model output file (%s)!", path);
        return 0;
    }
    int ok = SaveHeader(f) && SaveChunck(f);
    // A failed close also fails the save, since buffered writes may be lost there.
    ok = (fclose(f) == 0) && ok;
    return ok;
}

int cMesh::SaveHeader(FILE* f)
{
    return MeshWrite(f, "ZDME", 4, nullptr) && MeshWrite(f, "0004", 4, nullptr) && MeshWriteI32(f, 0, nullptr);
}

int cMesh::SaveChunck(FILE* f)
{
    // Chunks are written in this fixed order; the optional ones return 1 when there is nothing to
    // write, so the chain continues.
    return SaveMesh(f) && SaveBound(f) && SaveCollision(f) && SaveEgdes(f) && SaveStatics(f) && SaveDummy(f) &&
           SaveExtras(f) && SaveAnims(f) && SaveFlags(f);
}

int cMesh::SaveChunk(FILE* f, int kind, int (cMesh::*payload)(FILE*, int*))
{
    // The payload adds its written bytes to w.size through the pointer; End completes the chunk.
    cChunkWriter w(f, 'M', kind);
    return w.ok && (this->*payload)(f, &w.size) && w.End();
}

int cMesh::SaveImportedLevel(FILE* f, int* size)
{
    // Polygons are fanned from their first corner: a 4-corner polygon starting at 0 gives (0,1,2)
    // and (0,2,3).
    std::vector<uint16_t> tris;
    int at = 0;
    for (uint8_t corners : importedCorners) {
        // A quad is two triangles sharing its first corner.
        for (int k = 1; k + 1 < corners; ++k)
            tris.insert(tris.end(), {(uint16_t)at, (uint16_t)(at + k), (uint16_t)(at + k + 1)});
        at += corners;
    }
    void* p;
    // The polygons must cover exactly importedVerts vertices, and the count must fit 16-bit
    // indices.
    if (importedVerts > 65536 || at != importedVerts || !MeshWriteI32(f, 1, size) || !imported->LockAll(&p))
        return 0;
    // The level is one 'L' chunk holding a count of 1, NODE_UNLIT, 0 and the vertex count, then 32
    // bytes per vertex, then the index count and the indices.
    cChunkWriter level(f, 'L', 1);
    int ok = level.ok && MeshWriteI32(f, 1, &level.size) &&
             MeshWriteI32(f, NODE_UNLIT, &level.size) && MeshWriteI32(f, 0, &level.size) &&
             MeshWriteI32(f, importedVerts, &level.size) && MeshWrite(f, p, importedVerts * 32, &level.size);
    // The buffer is unlocked before the remaining writes, whether or not the vertex writes
    // succeeded.
    imported->UnLock();
    return ok && MeshWriteI32(f, (int)tris.size(), &level.size) &&
           MeshWrite(f, tris.data(), (int)tris.size() * 2, &level.size) && level.End(size);
}

int cMesh::PayloadMesh(FILE* f, int* size)
{
    // An imported mesh has its geometry in one buffer: written as one unlit level.
    if (!LodCount() && imported && importedVerts > 0)
        return SaveImportedLevel(f, size);
    // Otherwise the LOD array is written as is.
    return MeshSaveList(f, lods, size);
}

static int WriteVec(FILE* f, const tVector3& v, int* size)
{
    int32_t w[3];
    // The floats' bit patterns are written as int32 words, so the bytes match a float write.
    memcpy(w, &v, 12);
    return MeshWriteI32(f, w[0], size) && MeshWriteI32(f, w[1], size) && MeshWriteI32(f, w[2], size);
}

int cMesh::PayloadBound(FILE* f, int* size)
{
    for (const tVector3& c : corners)
        if (!WriteVec(f, c, size))
            return 0;
    return 1;
}

int cMesh::PayloadCol(FILE* f, int* size)
{
    if (!MeshWriteI32(f, colVerts, size) || !MeshWriteI32(f, colIndices, size) || !MeshWriteI32(f, colTris, size))
        return 0;
    for (int i = 0; i < colVerts; ++i)
        if (!WriteVec(f, vertices[i], size))
            return 0;
    for (int i = 0; i < colIndices; ++i)
        if (!MeshWriteI32(f, indices[i], size))
            return 0;
    for (int i = 0; i < colTris; ++i)
        if (!WriteVec(f, normals[i], size))
            return 0;
    return MeshWrite(f, axes, colTris, size);
}

int cMesh::PayloadEdges(FILE* f, int* size)
{
    if (!MeshWriteI32(f, edgeCount, size))
        return 0;
    for (int i = 0; i < edgeCount; ++i)
        if (!MeshWriteI32(f, edges[i], size))
            return 0;
    return 1;
}

int cMesh::PayloadStatics(FILE* f, int* size)
{
    return MeshSaveList(f, statics, size);
}

int cMesh::PayloadDummy(FILE* f, int* size)
{
    // With no skeleton the dummy chunk is still written, empty, which Load skips as size 16.
    return !skeleton || skeleton->Save(f, size);
}

int cMesh::PayloadExtras(FILE* f, int* size)
{
    return MeshSaveList(f, extras, size);
}

int cMesh::PayloadAnims(FILE* f, int* size)
{
    // Only reached through SaveAnims, which has already checked the skeleton.
    return skeleton->SaveAnims(f, size);
}

int cMesh::PayloadFlags(FILE* f, int* size)
{
    return MeshWriteI32(f, flags, size);
}

int cMesh::SaveMesh(FILE* f) { return SaveChunk(f, CHUNK_MESH, &cMesh::PayloadMesh); }
int cMesh::SaveBound(FILE* f) { return SaveChunk(f, CHUNK_BOUND, &cMesh::PayloadBound); }
int cMesh::SaveCollision(FILE* f)
{
    // Collision is written only when all four arrays exist.
    if (!vertices || !indices || !normals || !axes)
        return 1;
    return SaveChunk(f, CHUNK_COL, &cMesh::PayloadCol);
}
int cMesh::SaveEgdes(FILE* f) { return !edges || SaveChunk(f, CHUNK_EDGES, &cMesh::PayloadEdges); }
int cMesh::SaveStatics(FILE* f) { return SaveChunk(f, CHUNK_STATIC, &cMesh::PayloadStatics); }
int cMesh::SaveDummy(FILE* f) { return SaveChunk(f, CHUNK_DUMMY, &cMesh::PayloadDummy); }
int cMesh::SaveExtras(FILE* f) { return !ExtraCount() || SaveChunk(f, CHUNK_EXTRA, &cMesh::PayloadExtras); }
int cMesh::SaveAnims(FILE* f)
{
    if (!skeleton || !skeleton->BoneCount() || !skeleton->AnimCount())
        return 1;
    return SaveChunk(f, CHUNK_ANIMS, &cMesh::PayloadAnims);
}
int cMesh::SaveFlags(FILE* f) { return SaveChunk(f, CHUNK_FLAGS, &cMesh::PayloadFlags); }

// --- merging, animations -------------------------------------------------------------------

int cMesh::Merge(cFile* file)
{
    char magic[4];
    // The stream is the caller's on every path.
    if (!MeshReadBytes(file, magic, 4) || memcmp(magic, "ZDME", 4))
        return 0;
    int32_t version, reserved;
    if (!MeshReadI32(file, &version) || !MeshReadI32(file, &reserved))
        return 0;
    int64_t fileSize = file->GetSize();
    for (;;) {
        int64_t p = file->GetPos();
        tChunkHeader h;
        // A bad or missing header ends the search with success: a file without a mesh chunk merges
        // nothing.
        if (!MeshReadHeader(file, &h) || h.size < 16 || p + h.size > fileSize)
            return 1;
        // Only the first mesh chunk is merged, and the function returns straight after it.
        if ((h.kind & CHUNK_MESH) && h.tag[1] == 'M') {
            cReadLimit limit(file, p + h.size);
            return MergeChunck(file, h, version);
        }
        // The seek result is not checked; a failed seek shows up as a header read failure on the
        // next pass.
        file->Seek((int)(p + h.size), 0);
    }
}

int cMesh::MergeChunck(cFile* file, const tChunkHeader& h, int32_t)
{
    if (h.kind != CHUNK_MESH) {
        g_log.Print(LOG_MODELS, "Merge: Unknown Mesh CHUNK !: %i\n", h.kind);
        return 0;
    }
    g_log.Print(LOG_MODELS, "MERGE CHUNK MESH\n");
    int32_t n;
    // The LOD count is read past; only LOD 0 receives the merged data.
    if (!MeshReadI32(file, &n))
        return 0;
    if (!LodCount()) {
        g_log.Print(LOG_MODELS, "No LOD to merge with! \n");
        return 0;
    }
    if (!lods->Get(0)->Merge(file)) {
        g_log.Print(LOG_MODELS, "LOD merge error! \n");
        return 0;
    }
    return 1;
}

int cMesh::AddAnimation(const char* animName, const char* path, uint32_t fl, float speed)
{
    // The file is opened and closed here; the stream overload reads from it.
    if (!skeleton || !path || !g_fileManager)
        return 0;
    cFile* file = g_fileManager->Open(path);
    if (!file)
        return 0;
    int ok = AddAnimation(animName, file, fl, speed);
    file->Close();
    delete file;
    return ok;
}

int cMesh::AddAnimation(const char* animName, cFile* file, uint32_t fl, float speed)
{
    char magic[4];
    int32_t version;
    // The stream must start with "ZDAE" and a version word; the skeleton reads the rest.
    if (!skeleton || !MeshReadBytes(file, magic, 4) || memcmp(magic, "ZDAE", 4) || !MeshReadI32(file, &version))
        return 0;
    return skeleton->AddAnimation(animName, file, fl, speed);
}

// --- drawing -------------------------------------------------------------------------------

void cMesh::Draw(int lod, int shader)
{
    if (!g_render)
        return;
    if (!LodCount()) {
        // A mesh without LODs draws its imported buffer as 32-byte vertices of format 5.
        if (imported)
            g_render->DrawBuffer(imported, g_render->GetFVF(5), 32, importedShader);
        return;
    }
    if (cMeshLOD* l = Lod(lod))
        l->Draw(shader);
    const uint32_t c = 0xFFFFFFFF;
    // Each collision normal is drawn from its triangle's centroid, at the normal's own length.
    if (rdrawnrm) {
        for (int t = 0; t < colTris; ++t) {
            tVector3 m = Vec3Add(Vec3Add(vertices[indices[3 * t]], vertices[indices[3 * t + 1]]),
                                 vertices[indices[3 * t + 2]]);
            m = Vec3Scale(m, 0.33333334f);
            g_render->DrawLine3D(m, Vec3Add(m, normals[t]), c, c);
        }
        g_render->FlushLines3D();
    }
    if (rdrawfaces) {
        for (int t = 0; t < colTris; ++t)
            for (int k = 0; k < 3; ++k)
                g_render->DrawLine3D(vertices[indices[3 * t + k]], vertices[indices[3 * t + (k + 1) % 3]], c, c);
        g_render->FlushLines3D();
    }
    if (rdrawedges) {
        // Edges are read in pairs; an odd final value would be left out.
        for (int e = 0; e + 1 < edgeCount; e += 2)
            g_render->DrawLine3D(vertices[edges[e]], vertices[edges[e + 1]], c, c);
        g_render->FlushLines3D();
    }
}

void cMesh::DrawObj(int object, int lod, int shader)
{
    if (cMeshLOD* l = Lod(lod))
        l->DrawObj(object, shader);
}

// --- the big mesh --------------------------------------------------------------------------

int cMeshBig::LoadChunck(cFile* file, const tChunkHeader& h, int32_t version, int dynamic)
{
    // A later oct chunk replaces the earlier octree.
    if (h.kind == CHUNK_OCT) {
        delete oct;
        oct = new cOctKeeper;
        // Bounded to the payload: the chunks after it are the mesh's own.
        if (oct->Load(file, cReadLimit::End())) {
            // Models ask a mesh for contacts only when this count is above 0.
            colIndices = 2;
            return 1;
        }
        g_log.Print(LOG_MODELS, "CHUNK OCT refused\n");
        delete oct;
        oct = nullptr;
        return 0;
    }
    return cMesh::LoadChunck(file, h, version, dynamic);
}

cMeshBig::~cMeshBig()
{
    delete oct;
}

void cMeshBig::Draw(int lod, int shader)
{
    // An octree takes over drawing entirely; the LODs are then not drawn.
    if (oct)
        oct->Draw();
    else
        cMesh::Draw(lod, shader);
}

void cMeshBig::ReleaseBuf()
{
    cMesh::ReleaseBuf();
    if (oct)
        oct->ReleaseBuf();
}

void cMeshBig::ComputeCollision()
{
    if (!oct)
        cMesh::ComputeCollision();
    else if (!oct->ComputeCollision())
        g_log.Print(LOG_MODELS, "Octree collision refused\n");
}

int cMeshBig::RayHit(const tVector3& from, const tVector3& to, int word1, int word2, tVector3* point,
                     tVector3* normal, float* fraction)
{
    // The two words are used only by the base mesh; the octree query does not take them.
    return oct ? oct->RayHit(from, to, point, normal, fraction)
               : cMesh::RayHit(from, to, word1, word2, point, normal, fraction);
}

int cMeshBig::SphereLineColl(tCollQuery* q)
{
    return oct ? oct->SphereLineColl(q) : cMesh::SphereLineColl(q);
}

int cMeshBig::SphereColl(tCollQuery* q)
{
    return oct ? oct->SphereColl(q) : cMesh::SphereColl(q);
}

int cMeshBig::SaveHeader(FILE* f)
{
    return MeshWrite(f, "ZDMO", 4, nullptr) && MeshWrite(f, "0004", 4, nullptr) && MeshWriteI32(f, 0, nullptr);
}

int cMeshBig::SaveChunck(FILE* f)
{
    if (oct) {
        cChunkWriter w(f, 'M', CHUNK_OCT);
        if (!w.ok || !oct->Save(f, &w.size) || !w.End())
            return 0;
    }
    // A big mesh saves only the octree, bound, dummies and statics; LODs, collision, extras,
    // animations and flags are not written.
    return SaveBound(f) && SaveDummy(f) && SaveStatics(f);
}
