// The mesh file reader over arbitrary bytes: every count, length and index is checked against
// the chunk it sits in, so nothing reads outside the input, loops, or allocates what the input
// cannot hold; whatever loads must answer queries and write itself out again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/File.h"
#include "Mesh/MemRender.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshNode.h"
#include "Mesh/Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static cMemRender* render = new cMemRender;
    g_render = render;
    char* block = (char*)std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.Open(block, (int)size);
    cMesh* mesh = LoadMeshStream(&file, CHUNK_ALL);
    if (!mesh)
        return 0;
    // Indices the reader accepted must stay inside their arrays.
    for (int i = 0; i < mesh->colIndices; ++i)
        if (mesh->indices[i] < 0 || mesh->indices[i] >= mesh->colVerts)
            std::abort();
    for (int i = 0; i < mesh->edgeCount; ++i)
        if (mesh->edges[i] < 0 || mesh->edges[i] >= mesh->colVerts)
            std::abort();
    cModel model;
    model.mesh = mesh;
    model.CloneBones();
    model.SetLODDistance(100);
    if (model.skeleton && model.skeleton->AnimCount()) {
        model.skeleton->SetAnim(0);
        model.skeleton->Update(0.25f, 0.25f);
    }
    tVector3 p, n;
    float f;
    mesh->RayHit({0, 0, 10}, {0, 0, -10}, 0, 0, &p, &n, &f);
    tCollQuery q{};
    q.start = {0, 0, 1};
    q.end = {0, 0, -1};
    q.move = {0, 0, -2};
    q.moveLenSq = 4;
    q.radius = 0.5f;
    mesh->SphereColl(&q);
    mesh->SphereLineColl(&q);
    model.Draw(-1);
    mesh->Save("/dev/null");
    delete mesh;
    return 0;
}
