// Loads every mesh file once and hands out models over the shared meshes; carries the meshes
// through a loss of the device.
#pragma once
#include "Core/PtrArray.h"

class cMesh;
class cModel;

class cMeshManager {
public:
    cMeshManager();
    virtual ~cMeshManager();
    virtual void ReleaseMeshes();
    virtual void ResetVolatiles();
    virtual void ReloadVolatiles();
    // A new model (the caller's) over the shared mesh of the file, or null.
    virtual cModel* GetMesh(const char* path);

    int MeshCount() const { return meshes.Count(); }
    cMesh* Mesh(int i) const { return meshes.Get(i); }

    cPtrArray<cMesh> meshes;
};

extern cMeshManager* g_meshManager;
