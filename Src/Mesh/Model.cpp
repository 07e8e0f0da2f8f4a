/*
 * One instance of a shared mesh: its own skeleton copy, chosen level, world box and collision
 * entry points. Update only banks elapsed time; InternalUpdate spends it on the skeleton at most
 * once per value of g_frameCounter, and Draw, DrawObj and the skeleton's SetAnim call it, so an
 * undrawn model runs only its always bones unless MODEL_SUBENTS is set. Collision queries work in
 * the mesh's own space: the segment or sphere is tested against the mesh box first, then handed to
 * the mesh or, with mesh flag bit 1, answered against a sphere of the mesh's radius around the
 * origin.
 */
#include "Mesh/Model.h"

#include <cmath>

#include "Mesh/MeshDummy.h"
#include "Mesh/MeshNode.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"

cModel::~cModel()
{
    delete skeleton;
    delete subEnts;
}

void cModel::CloneBones()
{
    if (!mesh)
        return;
    // The back links let SetAnim spend the model's banked time first; PostCreate runs once they
    // are set.
    skeleton = mesh->CloneBones();
    if (skeleton) {
        skeleton->mesh = mesh;
        skeleton->model = this;
        skeleton->PostCreate();
    }
}

void cModel::Update(float dt)
{
    // Example: two Update(0.02) calls with no draw between bank 0.04, applied at the next draw as
    // one skeleton update of 0.04 with a frame time of 0.02.
    pending += dt;
    frameTime = dt;
    if (flags & MODEL_SUBENTS) {
        InternalUpdate();
    } else if (skeleton && skeleton->firstAlways >= 0) {
        skeleton->owner = owner;
        skeleton->UpdateEnt(dt);
    }
}

void cModel::InternalUpdate()
{
    // A second call in the same frame does nothing, and with nothing banked the skeleton is not
    // touched.
    if (g_frameCounter == lastFrame)
        return;
    lastFrame = g_frameCounter;
    if (pending != 0.0f) {
        if (skeleton) {
            skeleton->owner = owner;
            skeleton->Update(pending, frameTime);
        }
        pending = 0.0f;
    }
}

void cModel::Draw(int shader)
{
    InternalUpdate();
    if (rdrawaxis && g_render) {
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisZ, 10), 0xFFFF0000, 0xFFFF0000);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisY, 10), 0xFF00FF00, 0xFF00FF00);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisX, 10), 0xFF0000FF, 0xFF0000FF);
        g_render->FlushLines3D();
    }
    // A mesh without levels (or one whose levels are gone) has nothing at level -1.
    if (mesh && (lod >= 0 || !mesh->LodCount()))
        mesh->Draw(lod < 0 ? 0 : lod, shader);
    if (skeleton)
        skeleton->Draw();
    if (rdrawaabb && g_render) {
        static const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        g_render->SetWorldMat(identity);
        // The twelve edges of the world box: corner bits 1, 2, 4 pick the maximum on x, y, z.
        auto corner = [&](int b) {
            return tVector3{b & 1 ? worldMax.x : worldMin.x, b & 2 ? worldMax.y : worldMin.y,
                            b & 4 ? worldMax.z : worldMin.z};
        };
        // Each corner joins the corners one missing bit away: corner 0 joins 1, 2 and 4, corner 7
        // none, and each bit is missing from four corners, which makes twelve edges.
        for (int b = 0; b < 8; ++b)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(b & bit))
                    g_render->DrawLine3D(corner(b), corner(b | bit), 0xFF00FFFF, 0xFF00FFFF);
        g_render->FlushLines3D();
    }
}

void cModel::DrawObj(int object, int shader)
{
    InternalUpdate();
    // Level -1 is drawn as level 0 here, without Draw's check of the level count.
    if (mesh)
        mesh->DrawObj(object, lod < 0 ? 0 : lod, shader);
    if (skeleton)
        skeleton->Draw();
}

void cModel::UpdateAABB()
{
    if (!mesh)
        return;
    static const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const tMatrix4& m = owner ? *owner : identity;
    worldMin = {9999999, 9999999, 9999999};
    worldMax = {-9999999, -9999999, -9999999};
    for (int i = 0; i < 8; ++i) {
        const tVector3& c = mesh->corners[i];
        // Corners go through the matrix's upper 3x3 as row vectors; boxCorners keep them
        // untranslated, and the translation is added to the bounds afterwards.
        tVector3 r = {c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0],
                      c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1],
                      c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2]};
        boxCorners[i] = r;
        worldMin = {fminf(worldMin.x, r.x), fminf(worldMin.y, r.y), fminf(worldMin.z, r.z)};
        worldMax = {fmaxf(worldMax.x, r.x), fmaxf(worldMax.y, r.y), fmaxf(worldMax.z, r.z)};
    }
    tVector3 t = {m.m[3][0], m.m[3][1], m.m[3][2]};
    worldMin = Vec3Add(worldMin, t);
    worldMax = Vec3Add(worldMax, t);
    if (skeleton) {
        const float* b = skeleton->fxBox;
        for (int k = 0; k < 2; ++k) {
            worldMin = {fminf(worldMin.x, b[3 * k]), fminf(worldMin.y, b[3 * k + 1]), fminf(worldMin.z, b[3 * k + 2])};
            worldMax = {fmaxf(worldMax.x, b[3 * k]), fmaxf(worldMax.y, b[3 * k + 1]), fmaxf(worldMax.z, b[3 * k + 2])};
        }
    }
}

void cModel::SetLODDistance(float distanceSq)
{
    int n = mesh ? mesh->LodCount() : 0;
    // Clamped: a mesh without levels still names level 0, never -1.
    lod = n > 0 ? n - 1 : 0;
    // The result is the last level whose distance does not exceed distanceSq, and level 0's
    // distance is never read: with distances 0, 100 and 400, distanceSq 150 gives level 1 and 500
    // gives level 2.
    for (int i = 1; i < n; ++i)
        if (mesh->Lod(i)->distance > distanceSq) {
            lod = i - 1;
            break;
        }
}

void cModel::AddSubEnt(void* entity)
{
    if (!subEnts)
        subEnts = new cPtrArray<void>(1, 1);
    subEnts->Append(entity);
}

static float Sign(float v)
{
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

int cModel::ClipToBox(tVector3& a, tVector3& b, float grow, int* entry) const
{
    *entry = -1;
    const float* mn = &mesh->boxMin.x;
    const float* mx = &mesh->boxMax.x;
    // Planes 0 to 2 are the minimum faces and 3 to 5 the maximum; ha and hb say how far a and b
    // lie outside. Both outside rejects, both inside moves on; otherwise the outside end moves to
    // u = ha / (ha - hb), so ha 2 and hb -2 meet at the midpoint.
    for (int p = 0; p < 6; ++p) {
        int axis = p % 3;
        float* pa = &a.x;
        float* pb = &b.x;
        float ha, hb;
        if (p < 3) {
            ha = (mn[axis] - grow) - pa[axis];
            hb = (mn[axis] - grow) - pb[axis];
        } else {
            ha = pa[axis] - (mx[axis] + grow);
            hb = pb[axis] - (mx[axis] + grow);
        }
        if (Sign(ha) == Sign(hb)) {
            if (ha > 0)
                return 0;
            continue;
        }
        float u = ha / (ha - hb);
        tVector3 cut = Vec3Add(a, Vec3Scale(Vec3Sub(b, a), u));
        if (ha > 0) {
            // entry ends as the last plane that moved a.
            a = cut;
            *entry = p;
        } else {
            b = cut;
        }
    }
    return 1;
}

int cModel::RayHit(const tVector3& from, const tVector3& to, int word1, int fl, tVector3* point, tVector3* normal,
                   float* fraction)
{
    if (!mesh)
        return 0;
    tVector3 a = from, b = to;
    int entry;
    if (!ClipToBox(a, b, 0.0f, &entry))
        return 0;
    if (point)
        *point = a;
    if (fl & 1) {
        if (mesh->colIndices > 0)
            return mesh->RayHit(from, to, word1, fl, point, normal, fraction) ? 1 : 0;
        return 0;
    }
    // A start inside the box gives entry -1, which takes the first normal.
    if (normal)
        *normal = g_vecNegAxes[entry < 0 ? 0 : entry];
    return 1;
}

int cModel::SphereColl(tCollQuery* q)
{
    if (!mesh || mesh->colIndices <= 0)
        return 0;
    const tVector3& c = q->end;
    float r = q->radius;
    // q->end is compared with the untransformed mesh box, so it is given in mesh space.
    if (!(c.x > mesh->boxMin.x - r && c.y > mesh->boxMin.y - r && c.z > mesh->boxMin.z - r &&
          c.x < mesh->boxMax.x + r && c.y < mesh->boxMax.y + r && c.z < mesh->boxMax.z + r))
        return 0;
    if (!(mesh->flags & 1)) {
        q->flags &= ~(uint32_t)(COLL_EDGE | COLL_CONTACT);
        return mesh->SphereColl(q);
    }
    float R = mesh->radius + r;
    float len = sqrtf(Vec3LengthSq(c));
    if (len >= R)
        return 0;
    q->t = 0;
    // Example: mesh radius 1, query radius 0.5, centre (1.2, 0, 0): 1.2 is under 1.5, the normal
    // is (1, 0, 0) and the contact (0.7, 0, 0) lies on the query sphere.
    tVector3 n = len > 0 ? Vec3Scale(c, 1.0f / len) : c;
    if (q->point)
        *q->point = Vec3Sub(c, Vec3Scale(n, r));
    if (q->normal)
        *q->normal = n;
    q->flags |= COLL_CONTACT;
    return 1;
}

int cModel::SphereLineColl(tCollQuery* q)
{
    if (!mesh || mesh->colIndices <= 0)
        return 0;
    tVector3 a = q->start, b = q->end;
    int entry;
    if (!ClipToBox(a, b, q->radius, &entry))
        return 0;
    if (!(mesh->flags & 1)) {
        q->flags &= ~(uint32_t)COLL_EDGE;
        return mesh->SphereLineColl(q);
    }
    float R = mesh->radius + q->radius;
    float L = sqrtf(q->moveLenSq);
    if (L < 0.0003f)
        return 0;
    tVector3 d = Vec3Scale(q->move, 1.0f / L);
    // p is how far along the move the point nearest the origin lies; a negative p means moving
    // away, and beyond R + L it is out of reach.
    float p = -Vec3Dot(d, q->start);
    if (p < 0 || p > R + L)
        return 0;
    tVector3 c = Vec3Add(q->start, Vec3Scale(d, p));
    float c2 = Vec3LengthSq(c);
    if (c2 >= R * R)
        return 0;
    // e is the distance travelled to first contact. Example: start (-5, 0, 0), move (10, 0, 0), R
    // 2 give p 5, c2 0, e 3, t 0.3 and normal (-1, 0, 0); a start already inside gives e below 0
    // and t 0.
    float e = p - sqrtf(R * R - c2);
    if (e >= L)
        return 0;
    q->t = e < 0 ? 0 : e / L;
    tVector3 n = Vec3Add(q->start, Vec3Scale(d, e));
    Vec3Normalize(n);
    if (q->point)
        *q->point = Vec3Scale(n, mesh->radius);
    if (q->normal)
        *q->normal = n;
    return 1;
}
