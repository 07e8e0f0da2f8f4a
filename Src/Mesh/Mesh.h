// A mesh file's shared data: levels of detail, box, collision triangles and edges, skeleton,
// statics, extra records and flags; and the big mesh whose geometry lives in an octree.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Mesh/MeshIO.h"

class cFile;
class cVBuffer;
class cMeshLOD;
class cMeshDummy;
class cMeshSkeleton;

// The sphere query of the physics manager, models and meshes.
struct tCollQuery {
    tVector3 start, end, move;
    float moveLenSq;
    float radius;
    uint32_t flags;  // COLL_CONTACT, COLL_EDGE set by the queries; other bits are the caller's
    float t;
    tVector3* point;
    tVector3* normal;
};
enum { COLL_EDGE = 0x100, COLL_CONTACT = 0x400 };

class cMeshExtraData {
public:
    virtual ~cMeshExtraData() { delete[] data; }
    virtual int Save(FILE* f, int* size);
    virtual int Load(cFile* file);
    int32_t id = 0, type = 0, size = 0;
    uint8_t* data = nullptr;
};

class cMesh {
public:
    cMesh();
    virtual ~cMesh();
    virtual void ReleaseBuf();
    virtual void SetName(const char* text);
    virtual int Load(cFile* file, int mask, int dynamic);
    virtual int Load(const char* path, int mask, int dynamic);
    virtual int Save(const char* path);
    virtual int Merge(cFile* file);
    virtual int MergeChunck(cFile* file, const tChunkHeader& header, int32_t version);
    virtual int LoadChunck(cFile* file, const tChunkHeader& header, int32_t version, int dynamic);
    virtual int SaveChunck(FILE* f);
    virtual int ImportOldFormat(const char* path, int shader);
    virtual cMeshSkeleton* CloneBones();
    virtual void PrecacheEData();
    virtual void Draw(int lod, int shader);
    virtual void DrawObj(int object, int lod, int shader);
    virtual void ComputeCollision();
    virtual int RayHit(const tVector3& from, const tVector3& to, int word1, int word2, tVector3* point,
                       tVector3* normal, float* fraction);
    virtual int SphereLineColl(tCollQuery* q);
    virtual int SphereColl(tCollQuery* q);
    virtual void AddExtraString(int id, int type, const char* text);
    virtual int AddAnimation(const char* name, cFile* file, uint32_t flags, float speed);
    virtual int AddAnimation(const char* name, const char* path, uint32_t flags, float speed);
    virtual cMeshSkeleton* GetSkeleton() { return skeleton; }
    virtual void CreateExtras(int n);
    virtual void ReleaseCol();
    virtual void ReleaseLod();
    virtual int SaveHeader(FILE* f);
    virtual int SaveMesh(FILE* f);
    virtual int SaveBound(FILE* f);
    virtual int SaveDummy(FILE* f);
    virtual int SaveCollision(FILE* f);
    virtual int SaveEgdes(FILE* f);
    virtual int SaveStatics(FILE* f);
    virtual int SaveExtras(FILE* f);
    virtual int SaveAnims(FILE* f);
    virtual int SaveFlags(FILE* f);

    void CreateLODs(int n);
    void CreateStatics(int n);
    const char* GetEData(int id, int type) const;
    int GetStatic(const char* name) const;
    int LodCount() const { return lods ? lods->Count() : 0; }
    cMeshLOD* Lod(int i) const { return lods ? lods->Get(i) : nullptr; }
    int StaticCount() const { return statics ? statics->Count() : 0; }
    int ExtraCount() const { return extras ? extras->Count() : 0; }
    // The box and radius from the eight corners.
    void SetBound(const tVector3 corners[8]);

    tVector3 corners[8];
    tVector3 boxMin, boxMax;
    cVBuffer* imported = nullptr;
    int importedShader = -1;
    int colVerts = 0, colIndices = 0, colTris = 0, edgeCount = 0;
    tVector3* vertices = nullptr;
    tVector3* normals = nullptr;
    int32_t* indices = nullptr;
    int32_t* edges = nullptr;
    uint8_t* axes = nullptr;
    float radius = 0.0f;
    cMeshSkeleton* skeleton = nullptr;
    cPtrArray<cMeshDummy>* statics = nullptr;
    char* name = nullptr;
    cPtrArray<cMeshLOD>* lods = nullptr;
    cPtrArray<cMeshExtraData>* extras = nullptr;
    int32_t flags = 0;
    // The imported older format's vertex total and corners per face, so Save can write a level.
    int importedVerts = 0;
    std::vector<uint8_t> importedCorners;

protected:
    int ReadDummies(cFile* file, int32_t version, bool statics);
    int SaveChunk(FILE* f, int kind, int (cMesh::*payload)(FILE*, int*));
    int PayloadMesh(FILE* f, int* size);
    int PayloadBound(FILE* f, int* size);
    int PayloadCol(FILE* f, int* size);
    int PayloadEdges(FILE* f, int* size);
    int PayloadStatics(FILE* f, int* size);
    int PayloadDummy(FILE* f, int* size);
    int PayloadExtras(FILE* f, int* size);
    int PayloadAnims(FILE* f, int* size);
    int PayloadFlags(FILE* f, int* size);
    void ApplyLodDistances();
    int SaveImportedLevel(FILE* f, int* size);
};

class cOctKeeper;

// A big mesh: level geometry in an octree, plus the usual bound, dummies and statics.
class cMeshBig : public cMesh {
public:
    ~cMeshBig() override;
    cOctKeeper* oct = nullptr;
    // With an octree these go through it; without one they act as for any mesh.
    void Draw(int lod, int shader) override;
    void ReleaseBuf() override;
    void ComputeCollision() override;
    int RayHit(const tVector3& from, const tVector3& to, int word1, int word2, tVector3* point, tVector3* normal,
               float* fraction) override;
    int SphereLineColl(tCollQuery* q) override;
    int SphereColl(tCollQuery* q) override;
    int LoadChunck(cFile* file, const tChunkHeader& header, int32_t version, int dynamic) override;
    int SaveChunck(FILE* f) override;
    int SaveHeader(FILE* f) override;
};

// Reads a whole mesh file from a stream positioned at its start: magic, then the rest. A new
// mesh, or null with the stream left to the caller.
cMesh* LoadMeshStream(cFile* file, int mask);
