// One user's instance of a shared mesh: its own skeleton copy, level of detail, effect flags
// and world box, with a box pre-test before every collision query.
#pragma once
#include <cstdint>

#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "Mesh/Mesh.h"

class cMeshSkeleton;

enum { MODEL_SUBENTS = 2 };

class cModel {
public:
    cModel() {}
    virtual ~cModel();
    virtual void CloneBones();
    virtual void Draw(int shader);
    virtual void DrawObj(int object, int shader);
    virtual void Update(float dt);
    virtual void InternalUpdate();
    virtual void UpdateAABB();
    virtual void SetLODDistance(float distanceSq);
    virtual void AddSubEnt(void* entity);
    virtual int RayHit(const tVector3& from, const tVector3& to, int word1, int flags, tVector3* point,
                       tVector3* normal, float* fraction);
    virtual int SphereColl(tCollQuery* q);
    virtual int SphereLineColl(tCollQuery* q);

    int lod = 0;
    cMesh* mesh = nullptr;
    cMeshSkeleton* skeleton = nullptr;
    cPtrArray<void>* subEnts = nullptr;
    const tMatrix4* owner = nullptr;
    float pending = 0.0f, frameTime = 0.0f;
    uint32_t fxFlags = 0;
    int lastFrame = -1;
    uint16_t flags = 0;
    tVector3 worldMin = g_vecZero, worldMax = g_vecZero;
    tVector3 boxCorners[8];

private:
    // Clips a..b to the mesh box grown by grow; 0 when it lies wholly outside. *entry gets the
    // entry plane (0..5) or -1 when a starts inside.
    int ClipToBox(tVector3& a, tVector3& b, float grow, int* entry) const;
};
