/*
 * Keeps one cMesh per file path and builds a new cModel over it for every request, so models share
 * the loaded meshes. A static object registers creation, destruction and device-loss callbacks
 * with the renderer. On device loss the meshes release their buffers; on restore each named mesh
 * reopens its file and reloads only the device chunks. The first four bytes of a file choose the
 * mesh class before loading.
 */
#include "Mesh/MeshManager.h"

#include <cstring>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Mesh/Mesh.h"
#include "Mesh/Model.h"
#include "Render/Render.h"

// Stays null until the renderer calls the create hook.
cMeshManager* g_meshManager = nullptr;

namespace {

// The renderer makes and deletes the manager and tells it about device loss.
struct tHookInstaller {
    // Runs when s_hooks is constructed, so the hooks are in place before the renderer calls them.
    tHookInstaller()
    {
        // Creates the manager only once; later calls keep the one that exists.
        g_renderMeshHooks.create = [] {
            if (!g_meshManager)
                g_meshManager = new cMeshManager;
        };
        g_renderMeshHooks.destroy = [] {
            delete g_meshManager;
            g_meshManager = nullptr;
        };
        g_renderMeshHooks.resetVolatiles = [] {
            if (g_meshManager)
                g_meshManager->ResetVolatiles();
        };
        g_renderMeshHooks.reloadVolatiles = [](int) {
            if (g_meshManager)
                g_meshManager->ReloadVolatiles();
        };
    }
} s_hooks;

}  // namespace

cMeshManager::cMeshManager() : meshes(10, 10) {}

cMeshManager::~cMeshManager()
{
    ReleaseMeshes();
}

void cMeshManager::ReleaseMeshes()
{
    for (int i = 0; i < meshes.Count(); ++i)
        delete meshes.Get(i);
    meshes.Clear();
}

void cMeshManager::ResetVolatiles()
{
    // Only the buffers are released; the meshes and their names stay so that ReloadVolatiles can
    // use them.
    for (int i = 0; i < meshes.Count(); ++i)
        meshes.Get(i)->ReleaseBuf();
}

void cMeshManager::ReloadVolatiles()
{
    for (int i = 0; i < meshes.Count(); ++i) {
        cMesh* mesh = meshes.Get(i);
        // A mesh without a name has no file to reload from and stays without its buffers.
        if (!mesh->name)
            continue;
        cFile* file = g_fileManager ? g_fileManager->Open(mesh->name) : nullptr;
        if (!file) {
            g_log.Print(LOG_SYSTEM, "(Reload)Model file not found: %s\n", mesh->name);
            continue;
        }
        // The four magic bytes are read only to move past them. CHUNK_DEVICE is CHUNK_MESH plus
        // CHUNK_OCT (1 + 8), so only those chunks are loaded again.
        char magic[4];
        // A file that lost its head cannot be read; the other meshes still can.
        if (file->Read(magic, 4) != 4)
            g_log.Print(LOG_SYSTEM, "(Reload)Model file unreadable: %s\n", mesh->name);
        else
            mesh->Load(file, CHUNK_DEVICE, 0);
        file->Close();
        delete file;
    }
}

cModel* cMeshManager::GetMesh(const char* path)
{
    if (!path)
        return nullptr;
    cMesh* mesh = nullptr;
    // Whole names only: a path that starts another loaded path is another file.
    for (int i = 0; i < meshes.Count() && !mesh; ++i)
        if (meshes.Get(i)->name && !strcmp(meshes.Get(i)->name, path))
            mesh = meshes.Get(i);
    if (!mesh) {
        g_log.Print(LOG_SYSTEM, "Loading: %s\n", path);
        cFile* file = g_fileManager ? g_fileManager->Open(path) : nullptr;
        if (!file) {
            g_log.Print(LOG_SYSTEM, "Model file not found: %s\n", path);
            return nullptr;
        }
        char magic[4];
        // A file shorter than four bytes leaves mesh null, and null is returned once the file is
        // closed.
        int got = file->Read(magic, 4);
        if (got == 4) {
            if (!memcmp(magic, "ZDME", 4))
                mesh = new cMesh;
            else if (!memcmp(magic, "ZDMO", 4))
                mesh = new cMeshBig;
            else
                g_log.Print(LOG_SYSTEM, "Model file not found: %s\n", path);
        }
        // A failed load deletes the mesh, so no partly loaded mesh goes into the list.
        if (mesh && !mesh->Load(file, CHUNK_ALL, 0)) {
            delete mesh;
            mesh = nullptr;
        }
        file->Close();
        delete file;
        if (!mesh)
            return nullptr;
        // The name is set only after a successful load; later lookups and reloads match on it.
        mesh->SetName(path);
        mesh->PrecacheEData();
        meshes.Append(mesh);
    }
    // Every call returns a distinct model, even for a mesh that is already loaded, and CloneBones
    // runs on each new model.
    cModel* model = new cModel;
    model->mesh = mesh;
    model->CloneBones();
    return model;
}
