/*
 * Implements the world-test natives: replicator hookups for the four test classes, the flyer's
 * script exports, its per-frame path flight and its zone ray, the MakeBody script native, a
 * generated cube mesh file, and a folder that swaps in its own file and mesh managers. A flyer's
 * path runs in this order: AddPoint fills it, StartPath places the flyer at the first point and
 * raises BRAIN_LEG_NOW, and then each AddLifeTime calls FlyOnPath and steps toward m_targetPoint
 * until BRAIN_PATH_ENDED is set. cMeshFolder shares the global g_fileManager and g_meshManager,
 * installing its own for its lifetime and restoring the saved ones when it ends.
 */
#include "WorldFixture.h"

#include "Mesh/Mesh.h"
#include "Support/MeshBytes.h"

#include <cmath>
#include <new>

IMPLEMENT_REPLICATOR(cTestRock, cBaseEntity)
EXPORT_PARENT_ONLY(cTestRock, cBaseEntity)

IMPLEMENT_REPLICATOR(cTestFlyer, cBaseEntity)
IMPLEMENT_REPLICATOR(cTestTask, cAITask)
EXPORT_PARENT_ONLY(cTestTask, cAITask)
IMPLEMENT_REPLICATOR(cTestShip, cObjShip)
EXPORT_PARENT_ONLY(cTestShip, cObjShip)

cExportInf* cTestFlyer::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseEntity");
    // Without an export record no methods can be added, so the flyer exports nothing to scripts.
    if (!inf)
        return nullptr;
    // A null key is skipped, and the other functions are still added.
    for (cExportKey* k : {ExportFnc<&cTestFlyer::AddPoint>("AddPoint"), ExportFnc<&cTestFlyer::StartPath>("StartPath"),
                          ExportFnc<&cTestFlyer::FireRay>("FireRay")})
        if (k)
            inf->AddFunction(k);
    return inf;
}

void cTestFlyer::StartPath()
{
    if (m_path.empty())
        return;
    // The flyer jumps to the first point, so the first leg starts there and not from wherever it
    // stood.
    SetPos(m_path[0]);
    m_pathIndex = 0;
    // The other brain bits are kept; clearing the ended bit makes AddLifeTime fly again.
    m_brainFlags = (m_brainFlags & ~uint32_t(BRAIN_PATH_ENDED)) | BRAIN_LEG_NOW;
}

void cTestFlyer::AddLifeTime(float dt)
{
    cBaseEntity::AddLifeTime(dt);
    // An ended path leaves the flyer still, though the base call above still ages it.
    if (m_brainFlags & BRAIN_PATH_ENDED)
        return;
    // FlyOnPath runs first, so the step below aims at the current leg's target.
    FlyOnPath();
    tVector3 to = Vec3Sub(m_targetPoint, m_pos);
    float left = std::sqrt(Vec3LengthSq(to)), step = speed * dt;
    // A step that would reach or pass the target snaps onto it, so the flyer never overshoots, and
    // left 0 never divides. For example, a target 100 away at speed 200 with dt 0.1 gives a step
    // of 20, so the flyer moves 20/100 of the way.
    SetPos(left <= step ? m_targetPoint : Vec3Add(m_pos, Vec3Scale(to, step / left)));
    m_toTarget = Vec3Sub(m_targetPoint, m_pos);
    UpdateWorldMatrix();
}

int cTestFlyer::FireRay(float dx, float dy, float dz, float length)
{
    if (!g_location || !g_location->zones)
        return -1;
    tZoneQuery q{};
    q.entity = this;
    // Setting q.entity to this together with ZONERAY_SKIP leaves the flyer out even when the ray
    // starts inside its own box.
    if (!g_location->zones->RayHit(m_pos, {dx, dy, dz}, q, length, ZONERAY_MESH | ZONERAY_SKIP))
        return -1;
    // On a hit, RayHit overwrites q.entity with the entity it hit.
    return q.entity->m_objectID;
}

void RegisterWorldTestClasses()
{
    RegisterGameClasses();
    cTestRock::Register();
    cTestFlyer::Register();
    cTestTask::Register();
    cTestShip::Register();
}

void s_MakeBody(int id, float mass, float radius, float x, float vx)
{
    if (cBaseEntity* e = EntityByID(id))
        cWorldHarness::MakeBody(e, mass, radius, {x, 0, 0}, {vx, 0, 0});
}

std::string CubeMeshFile(float h, const std::vector<tDummyPlace>& dummies,
                         const std::vector<std::pair<int, std::string>>& extras)
{
    const float v[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                           {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    // Two triangles for each face, 12 in all.
    const int idx[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                         2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    cMeshBytes b;
    b.Header();
    b.Begin(CHUNK_BOUND);
    CubeCorners(b, h);
    b.End();
    // The counts written are 8 vertices, 36 indices and 12 triangles; one normal and one axis byte
    // per triangle follow.
    b.Begin(CHUNK_COL).I32(8).I32(36).I32(12);
    for (auto& p : v)
        b.F32(p[0]).F32(p[1]).F32(p[2]);
    for (int i : idx)
        b.I32(i);
    std::string axes;
    for (int t = 0; t < 12; ++t) {
        // Outward: from the cube's centre through the triangle's centre, on its main axis.
        float c[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                c[a] += v[idx[3 * t + k]][a];
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(c[a]) > std::fabs(c[axis]))
                axis = a;
        float n[3] = {0, 0, 0};
        n[axis] = c[axis] > 0 ? 1.0f : -1.0f;
        b.F32(n[0]).F32(n[1]).F32(n[2]);
        // The axis is stored as a raw byte 0, 1 or 2, not as a digit.
        axes += char(axis);
    }
    b.Raw(axes.data(), axes.size()).End();
    if (!dummies.empty()) {
        b.Begin(CHUNK_DUMMY).I32(int32_t(dummies.size()));
        for (auto& d : dummies)
            b.I32(0).DummyBase(d.name, d.pos.x, d.pos.y, d.pos.z);
        b.End();
    }
    if (!extras.empty()) {
        b.Begin(CHUNK_EXTRA).I32(int32_t(extras.size()));
        for (auto& e : extras)
            b.I32(e.first).I32(0).I32(int32_t(e.second.size() + 1)).Text(e.second).Raw("", 1);
        b.End();
    }
    return std::string(b.bytes.begin(), b.bytes.end());
}

cMeshFolder::cMeshFolder(const std::vector<std::pair<std::string, std::string>>& list)
    : savedFiles(g_fileManager), savedMeshes(g_meshManager)
{
    for (auto& f : list)
        tree.File(f.first, f.second);
    files.AddDir(tree.Path().c_str());
    g_fileManager = &files;
    g_meshManager = &meshes;
}

cMeshFolder::~cMeshFolder()
{
    // Each manager is restored only while ours is still installed, so a manager installed later is
    // left in place.
    if (g_meshManager == &meshes)
        g_meshManager = savedMeshes;
    if (g_fileManager == &files)
        g_fileManager = savedFiles;
}
