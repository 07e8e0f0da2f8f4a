/*
 * Keeps a field of rocks drawn from one mesh inside a cube of side cubeSize that follows the
 * viewer. SetModel sizes the rocks from the mesh box and scatters them with GenerateField; Update
 * re-centres the cube and sends a rock that leaves it one cube side across, first fading it out in
 * Draw, then moving it and fading it back in. The field's volume is a cylinder from m_pos to
 * fieldEnd with radius fieldRange, and rocks outside it are neither drawn nor given bodies. Each
 * body's indexInOwner leads collision pairs back to its rock for the sphere and ray tests.
 */
#include "Ships/AsteroidField.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/Random.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshNode.h"
#include "Mesh/Model.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ExportRows.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"
#include "World/ZoneMan.h"

#include <cmath>
#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cObjAField, cBaseEntity)

namespace {

const tMatrix4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const float kFadeRate = 500.0f;
const float kNoHit = 9999999.0f;
const float kBodyMass = 45.0f;

float Comp(const tVector3& v, int k)
{
    // Component k of v: 0 is x, 1 is y, any other value z; the overload below returns it writable.
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

float& Comp(tVector3& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

tVector3 Row(const tMatrix4& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// The world axis of the smallest component of v.
tVector3 SmallestAxis(const tVector3& v)
{
    tVector3 a = g_vecAxisX;
    float smallest = v.x;
    // Compares signed values; ties go to Y over X, and Z needs to be strictly smaller: (0.2, 0.2,
    // 0.9) gives Y, (0.5, 0.9, 0.5) gives X.
    if (v.y <= v.x) {
        a = g_vecAxisY;
        smallest = v.y;
    }
    if (v.z < smallest)
        a = g_vecAxisZ;
    return a;
}

// A point of the asteroid's frame in the world, and a direction.
tVector3 PointToWorld(const tMatrix4& m, const tVector3& p)
{
    // Rows 0..2 of m are the frame's axes and row 3 its origin; DirToWorld leaves the origin out.
    return Vec3Add(Vec3Add(Vec3Add(Vec3Scale(Row(m, 0), p.x), Vec3Scale(Row(m, 1), p.y)), Vec3Scale(Row(m, 2), p.z)),
                   Row(m, 3));
}

tVector3 DirToWorld(const tMatrix4& m, const tVector3& d)
{
    return Vec3Add(Vec3Add(Vec3Scale(Row(m, 0), d.x), Vec3Scale(Row(m, 1), d.y)), Vec3Scale(Row(m, 2), d.z));
}

tVector3 PointToLocal(const tMatrix4& m, const tVector3& w)
{
    // Projecting onto the rows inverts PointToWorld while rows 0..2 are orthonormal, as
    // GenerateField builds them.
    tVector3 d = Vec3Sub(w, Row(m, 3));
    return {Vec3Dot(d, Row(m, 0)), Vec3Dot(d, Row(m, 1)), Vec3Dot(d, Row(m, 2))};
}

// Clips a..b against the box planes -x, -y, -z, +x, +y, +z; 0 when it lies wholly beyond one.
int ClipSegment(tVector3 a, tVector3 b, const tVector3& lo, const tVector3& hi)
{
    // Planes 0..2 test the lower bound of axis plane % 3 and planes 3..5 the upper; da and db tell
    // how far a and b lie beyond the plane.
    for (int plane = 0; plane < 6; ++plane) {
        int k = plane % 3;
        float da, db;
        if (plane < 3) {
            da = Comp(lo, k) - Comp(a, k);
            db = Comp(lo, k) - Comp(b, k);
        } else {
            da = Comp(a, k) - Comp(hi, k);
            db = Comp(b, k) - Comp(hi, k);
        }
        if (da > 0.0f && db > 0.0f)
            return 0;
        // With one end beyond, t is where the distance crosses zero, and that end moves to the cut
        // so the later planes test the shortened segment: da = 2, db = -6 gives t = 0.25.
        if ((da > 0.0f) != (db > 0.0f)) {
            float t = da / (da - db);
            tVector3 cut = Vec3Add(a, Vec3Scale(Vec3Sub(b, a), t));
            if (da > 0.0f)
                a = cut;
            else
                b = cut;
        }
    }
    // Some part of the segment lies within all six planes; the clipped ends are not passed back.
    return 1;
}

void SetBodyPose(cPhysBase* body, const tAsteroid& ast)
{
    // Both pose slots of the body get the rock's position and the 3x3 rotation of its matrix, so
    // neither keeps an old pose.
    for (int s = 0; s < 2; ++s) {
        body->position[s] = ast.Pos();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                body->orientation[s].m[r][c] = ast.matrix.m[r][c];
    }
}

}  // namespace

// cubeDiagonal is the cube's space diagonal, side times the root of 3: 1000 gives about 1732.
// SetModel works it out again.
cObjAField::cObjAField() : cubeDiagonal(std::sqrt(3.0f * cubeSize * cubeSize))
{
    // m_box points at the field's own box, which Update moves with the viewer.
    m_box = m_ownBox;
    // Rocks take bullets without wearing the field away.
    m_hull = m_maxHull = -1.0f;
}

cObjAField::~cObjAField()
{
    FreeBodies();
}

cExportInf* cObjAField::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseEntity");
    if (cExportKey* k = ExportFnc<&cObjAField::SetFieldEnd>("SetFieldEnd"))
        inf->AddFunction(k);
    if (cExportKey* k = ExportFnc<&cObjAField::SetFieldRange>("SetFieldRange"))
        inf->AddFunction(k);
    return inf;
}

void cObjAField::SetFieldEnd(float x, float y, float z)
{
    tVector3 end = {x, y, z};
    tVector3 axis = Vec3Sub(end, m_pos);
    float length = std::sqrt(Vec3LengthSq(axis));
    // A zero or non-finite length would turn the axis into a division by zero or NaN, so the old
    // end stays.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        g_log.Print(LOG_GAME, "cObjAField::SetFieldEnd: the end must differ from the field's position\n");
        return;
    }
    // End (3, 4, 0) seen from a position at the origin gives length 5 and axis (0.6, 0.8, 0).
    fieldEnd = end;
    fieldLength = length;
    fieldAxis = Vec3Scale(axis, 1.0f / length);
}

void cObjAField::Measure(const tVector3& p, float& a, float& d) const
{
    // a is the signed distance along the axis from m_pos and d the distance from the axis line;
    // both stay 0 while fieldLength is not positive. Axis (1, 0, 0) and p (4, 3, 0) relative to
    // m_pos give a = 4, d = 3.
    a = d = 0.0f;
    if (fieldLength <= 0.0f)
        return;
    tVector3 v = Vec3Sub(p, m_pos);
    a = Vec3Dot(v, fieldAxis);
    d = std::sqrt(Vec3LengthSq(Vec3Sub(v, Vec3Scale(fieldAxis, a))));
}

int cObjAField::Inside(const tVector3& p) const
{
    float a, d;
    Measure(p, a, d);
    return a >= 0.0f && a <= fieldLength && d <= fieldRange;
}

int cObjAField::Generated() const
{
    // Counts slots with lod >= 0; GenerateField sets -1 on those it could not place.
    int n = 0;
    for (const tAsteroid& ast : asteroids)
        n += ast.lod >= 0;
    return n;
}

void cObjAField::SetModel(const char* meshName)
{
    TRACE_BEGIN("cObjAField::SetModel");
    // Kept so that setting the same model again leaves the rocks and bodies alone.
    cModel* before = m_model;
    cBaseEntity::SetModel(meshName);
    m_box = m_ownBox;
    if (!m_model || m_model == before || !m_model->mesh)
        return;
    // The old rocks' bodies go before new rocks replace them; a spawned field gets new ones.
    bool hadBodies = false;
    // FreeBodies clears every AST_FLAG_PHYS, so whether any rock had a body is read first and
    // decides whether the new rocks get bodies.
    for (const tAsteroid& ast : asteroids)
        hadBodies = hadBodies || (ast.flags & AST_FLAG_PHYS);
    FreeBodies();
    tVector3 size = Vec3Sub(m_model->mesh->boxMax, m_model->mesh->boxMin);
    // Half the largest box side is the rock radius: a 4 by 6 by 10 mesh box gives r = 5 and a rock
    // box of 10 on each side.
    float r = std::fmax(size.x, std::fmax(size.y, size.z)) * 0.5f;
    m_radius = r;
    asteroidHalf = {r, r, r};
    cubeHalf = cubeSize * 0.5f;
    cubeDiagonal = std::sqrt(3.0f * cubeSize * cubeSize);
    GenerateField();
    if (hadBodies)
        AddPhysics();
    TRACE_END;
}

void cObjAField::GenerateField()
{
    TRACE_BEGIN("cObjAField::GenerateField");
    // Rocks are scattered around the viewer, or around the origin when there is none.
    tVector3 centre = g_viewEntity ? g_viewEntity->m_pos : g_vecZero;
    // Rocks stay at least five radii apart, compared squared: radius 5 needs 25 units, 625
    // squared.
    float minDist = 5.0f * m_radius;
    float minDistSq = minDist * minDist;
    // Offsets are n % span minus cubeHalf; with cubeSize 1000, n = 730 gives 230. A cube under one
    // unit still uses span 1.
    int span = int(cubeSize);
    if (span < 1)
        span = 1;
    for (int i = 0; i < AFIELD_COUNT; ++i) {
        tAsteroid& ast = asteroids[i];
        tVector3 offset, pos;
        bool placed = false;
        // Each rock gets AFIELD_PLACE_TRIES positions, each checked against every rock placed
        // before it.
        for (int tries = 0; tries < AFIELD_PLACE_TRIES && !placed; ++tries) {
            int nx = Random15(), ny = Random15(), nz = Random15();
            offset = {float(nx % span) - cubeHalf, float(ny % span) - cubeHalf, float(nz % span) - cubeHalf};
            pos = Vec3Add(centre, offset);
            placed = true;
            for (int j = 0; j < i && placed; ++j)
                if (Vec3LengthSq(Vec3Sub(pos, asteroids[j].Pos())) < minDistSq)
                    placed = false;
        }
        if (!placed) {
            // No room left at this spacing: the rest of the field stays empty.
            g_log.Print(LOG_GAME, "cObjAField: room for only %d of %d asteroids (radius %g)\n", i, AFIELD_COUNT,
                        double(m_radius));
            // lod -1 makes Update, Draw, AddPhysics and the collision and ray tests pass these
            // slots over.
            for (int j = i; j < AFIELD_COUNT; ++j)
                asteroids[j].lod = -1;
            break;
        }
        ast.matrix = kIdentity;
        ast.SetPos(pos);
        ast.home = pos;
        ast.body = nullptr;
        // This flag decides whether the rock is drawn and given a body.
        if (Inside(pos))
            ast.flags &= uint8_t(~AST_FLAG_OUTSIDE);
        else
            ast.flags |= AST_FLAG_OUTSIDE;
        // The z row points along the rock's offset from the centre; y and x follow by cross
        // products with the axis SmallestAxis picks.
        tVector3 z = offset;
        Vec3Normalize(z);
        tVector3 y = Vec3Cross(z, SmallestAxis(z));
        Vec3Normalize(y);
        tVector3 x = Vec3Cross(y, z);
        const tVector3 rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) {
            ast.matrix.m[r][0] = rows[r].x;
            ast.matrix.m[r][1] = rows[r].y;
            ast.matrix.m[r][2] = rows[r].z;
        }
        ast.lod = 0;
    }
    TRACE_END;
}

void cObjAField::RefreshZones()
{
    cZoneMan* zones = g_location ? g_location->zones : nullptr;
    // The field enters the global zone with its own box only when it is not yet in the current
    // zone manager or that manager's serial has changed.
    if (m_model && zones && !(m_zones == zones && m_zonesSerial == zones->Serial())) {
        int key = ZONE_GLOBAL;
        EnterZones(zones, &key, 1, m_ownBox);
    }
}

void cObjAField::Update(float dt)
{
    TRACE_BEGIN("cObjAField::Update");
    if (!(m_flags & ENTF_NO_ZONES))
        RefreshZones();
    // Kept for Draw, which steps the fades.
    lastDt = dt;
    tVector3 c = g_viewEntity ? g_viewEntity->m_pos : g_vecZero;
    // The cube of side cubeSize is centred on the viewer at each update.
    m_ownBox[0] = c.x - cubeHalf;
    m_ownBox[1] = c.y - cubeHalf;
    m_ownBox[2] = c.z - cubeHalf;
    m_ownBox[3] = c.x + cubeHalf;
    m_ownBox[4] = c.y + cubeHalf;
    m_ownBox[5] = c.z + cubeHalf;
    m_box = m_ownBox;

    // Zone 1 is farther than one cube diagonal outside the cylinder, 3 farther than one inside it,
    // 2 the band between. With length 10000, range 2000 and diagonal 1732, a = 500 gives 2, and a
    // = 5000 with d = 100 gives 3.
    float a, d, m = cubeDiagonal;
    Measure(c, a, d);
    if (a < -m || a > fieldLength + m || d > fieldRange + m)
        viewerZone = 1;
    else if (a <= m || a >= fieldLength - m || d >= fieldRange - m)
        viewerZone = 2;
    else
        viewerZone = 3;

    for (int i = 0; i < AFIELD_COUNT; ++i) {
        tAsteroid& ast = asteroids[i];
        if (ast.lod < 0)
            continue;
        // A steady rock is checked against the cube; a wrapping one waits until its fade has
        // brought alpha under 5.
        if (!(ast.flags & AST_FLAG_WRAP)) {
            if (ast.alpha > 250.0f)
                ast.flags &= uint8_t(~AST_FLAG_FADEIN);
            tVector3 p = Vec3Sub(ast.Pos(), c);
            bool moved = false;
            // An axis sticking out past a cube face moves home one cube side back: with cubeHalf
            // 500, a rock 620 ahead on x gets a home 380 behind the viewer.
            for (int k = 0; k < 3; ++k) {
                if (Comp(p, k) > cubeHalf) {
                    Comp(ast.home, k) -= cubeSize;
                    moved = true;
                } else if (Comp(p, k) < -cubeHalf) {
                    Comp(ast.home, k) += cubeSize;
                    moved = true;
                }
            }
            if (moved) {
                // Nobody sees it fade: it may move on the next update.
                if ((ast.flags & AST_FLAG_OUTSIDE) || viewerZone == 1)
                    ast.alpha = 0.0f;
                // Only home has moved; the rock stays put, marked WRAP so that Draw fades it out.
                ast.flags = uint8_t((ast.flags & ~AST_FLAG_FADEIN) | AST_FLAG_WRAP);
            }
        } else if (ast.alpha < 5.0f) {
            // Faded out, the rock jumps to home and starts fading in, its body colliding again at
            // the new pose.
            ast.flags = uint8_t((ast.flags & ~(AST_FLAG_WRAP | AST_FLAG_OUTSIDE)) | AST_FLAG_FADEIN);
            ast.SetPos(ast.home);
            if (ast.body) {
                ast.body->flags &= uint16_t(~PHYSF_NOCOLL);
                SetBodyPose(ast.body, ast);
                // A pair scheduled for the old place must look again at the new one.
                if (g_physManager)
                    g_physManager->ForceUpdate(ast.body);
            }
            // Near the cylinder's edge, a rock that lands outside is hidden at full alpha and its
            // body stops colliding.
            if (viewerZone == 2 && !Inside(ast.Pos())) {
                ast.flags = uint8_t((ast.flags & ~(AST_FLAG_FADEIN | AST_FLAG_WRAP)) | AST_FLAG_OUTSIDE);
                ast.alpha = 255.0f;
                if (ast.body)
                    ast.body->flags |= PHYSF_NOCOLL;
            }
            // A rock now inside without a body gets one here, which is how rocks entering the
            // volume gain physics.
            if (!(ast.flags & (AST_FLAG_OUTSIDE | AST_FLAG_PHYS)) && g_physManager)
                AddOnePhys(i);
        }
    }
    TRACE_END;
}

void cObjAField::DrawVolume()
{
    g_render->SetWorldMat(kIdentity);
    // u and w are unit vectors across the axis; half-lengths of fieldLength / 2 along it and
    // fieldRange across give a box around the cylinder.
    tVector3 u = Vec3Cross(SmallestAxis(fieldAxis), fieldAxis);
    Vec3Normalize(u);
    tVector3 w = Vec3Cross(fieldAxis, u);
    tVector3 centre = Vec3Scale(Vec3Add(m_pos, fieldEnd), 0.5f);
    tVector3 ha = Vec3Scale(fieldAxis, fieldLength * 0.5f), hu = Vec3Scale(u, fieldRange),
             hw = Vec3Scale(w, fieldRange);
    tVector3 corner[8];
    // Bit 0 of i picks the end along the axis, bit 1 the side along u and bit 2 the side along w.
    for (int i = 0; i < 8; ++i)
        corner[i] = Vec3Add(Vec3Add(Vec3Add(centre, Vec3Scale(ha, (i & 1) ? 1.0f : -1.0f)),
                                    Vec3Scale(hu, (i & 2) ? 1.0f : -1.0f)),
                            Vec3Scale(hw, (i & 4) ? 1.0f : -1.0f));
    // Joining each corner to those with one more bit set draws each of the 12 edges once.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                g_render->DrawLine3D(corner[i], corner[i | bit], 0xFFFFFFFFu, 0xFFFFFFFFu);
    g_render->FlushLines3D();
}

void cObjAField::Draw()
{
    TRACE_BEGIN("cObjAField::Draw");
    if (!g_render)
        return;
    if (rdrawoobb)
        DrawVolume();
    // In zone 1 the viewer is far outside the field and no rock is drawn.
    if (viewerZone == 1 || !m_model || !m_model->mesh)
        return;
    // Alpha goes into the diffuse colour of the shader of LOD 0's first node; without that shader
    // rocks draw at whatever alpha it had.
    cShader* shader = nullptr;
    if (cMeshLOD* lod = m_model->mesh->Lod(0))
        if (cMeshNode* node = lod->Node(0))
            if (g_shaderManager)
                shader = g_shaderManager->GetShader(node->shader);
    cCamera* cam = g_render->GetCurCamera();
    for (tAsteroid& ast : asteroids) {
        if (ast.lod < 0 || (ast.flags & AST_FLAG_OUTSIDE))
            continue;
        // Fades move 500 per second: at dt 0.02 a step is 10, so a full fade of 255 takes 26
        // frames.
        if (ast.flags & AST_FLAG_WRAP)
            ast.alpha -= lastDt * kFadeRate;
        if (ast.flags & AST_FLAG_FADEIN)
            ast.alpha += lastDt * kFadeRate;
        ast.alpha = std::fmin(255.0f, std::fmax(0.0f, ast.alpha));
        if (cam) {
            tVector3 p = ast.Pos();
            // A rock whose box lies beyond any frustum plane is skipped, after its alpha has been
            // stepped, so fades go on off screen.
            float box[6] = {p.x - asteroidHalf.x, p.y - asteroidHalf.y, p.z - asteroidHalf.z,
                            p.x + asteroidHalf.x, p.y + asteroidHalf.y, p.z + asteroidHalf.z};
            bool culled = false;
            for (const tFrustumPlane& plane : cam->planes)
                if (BoxOutsidePlane(plane, box)) {
                    culled = true;
                    break;
                }
            if (culled)
                continue;
        }
        g_render->SetWorldMat(ast.matrix);
        m_model->lod = ast.lod;
        if (shader)
            shader->diffuse = (shader->diffuse & 0x00FFFFFFu) | (uint32_t(int(ast.alpha)) << 24);
        m_model->Draw(-1);
    }
    TRACE_END;
}

void cObjAField::AddPhysics()
{
    TRACE_BEGIN("cObjAField::AddPhysics");
    if (!g_physManager)
        return;
    // Only placed rocks inside the volume and without a body get one.
    for (int i = 0; i < AFIELD_COUNT; ++i)
        if (asteroids[i].lod >= 0 && !(asteroids[i].flags & (AST_FLAG_OUTSIDE | AST_FLAG_PHYS)))
            AddOnePhys(i);
    TRACE_END;
}

void cObjAField::AddOnePhys(int index)
{
    if (index < 0 || index >= AFIELD_COUNT || !g_physManager)
        return;
    tAsteroid& ast = asteroids[index];
    // indexInOwner is how PairAsteroid finds the rock again from a collision pair.
    cPhysBase* body = new cPhysBase;
    body->owner = this;
    body->SetMass(kBodyMass);
    body->SetDim(m_radius, m_radius, m_radius);
    body->flags |= PHYSF_IMMOVABLE | PHYSF_STATIC;
    SetBodyPose(body, ast);
    body->indexInOwner = index;
    // An old body leaves the manager before it is deleted, so the manager keeps no freed pointer.
    if (ast.body && (ast.body->flags & PHYSF_IN_MANAGER))
        g_physManager->RemObject(ast.body);
    delete ast.body;
    ast.body = body;
    ast.flags |= AST_FLAG_PHYS;
    g_physManager->AddObject(body);
}

void cObjAField::RemPhysics()
{
    TRACE_BEGIN("cObjAField::RemPhysics");
    if (!g_physManager)
        return;
    // Bodies leave the manager but stay with their rocks; FreeBodies deletes them.
    for (tAsteroid& ast : asteroids)
        if ((ast.flags & AST_FLAG_PHYS) && ast.body && (ast.body->flags & PHYSF_IN_MANAGER))
            g_physManager->RemObject(ast.body);
    TRACE_END;
}

void cObjAField::FreeBodies()
{
    RemPhysics();
    for (tAsteroid& ast : asteroids) {
        // RemPhysics has taken every body out of the manager there is.
        delete ast.body;
        ast.body = nullptr;
        ast.flags &= uint8_t(~AST_FLAG_PHYS);
    }
}

const tAsteroid* cObjAField::PairAsteroid(const tCollPair* pair) const
{
    // Needs a mesh with collision indices; the pair's first body leads to its rock, and an
    // unplaced slot gives null.
    if (!m_model || !m_model->mesh || m_model->mesh->colIndices <= 0 || !pair || !pair->first)
        return nullptr;
    int i = pair->first->indexInOwner;
    if (i < 0 || i >= AFIELD_COUNT || asteroids[i].lod < 0)
        return nullptr;
    return &asteroids[i];
}

int cObjAField::HitResult(const tAsteroid& ast, tSphereQuery& q, tCollPair* pair)
{
    // The model test works in the rock's frame: normal and point go back to the world through the
    // rock's matrix, and the hit time is the query's t.
    tVector3 n = pair->hitNormal;
    Vec3Normalize(n);
    pair->hitNormal = DirToWorld(ast.matrix, n);
    pair->hitPoint = PointToWorld(ast.matrix, pair->hitPoint);
    pair->hitTime = q.t;
    return 1;
}

int cObjAField::TestHeavyCol(tSphereQuery& q, tCollPair* pair)
{
    const tAsteroid* ast = PairAsteroid(pair);
    if (!ast)
        return 0;
    // The query is in the rock's frame, where its box is centred at zero; growing it by the sphere
    // radius lets a segment clip reject a swept sphere: half 5, radius 2 give bounds of -7 and 7.
    tVector3 grow = {q.radius, q.radius, q.radius};
    if (!ClipSegment(q.start, q.end, Vec3Sub(g_vecZero, Vec3Add(asteroidHalf, grow)), Vec3Add(asteroidHalf, grow)))
        return 0;
    q.flags &= ~uint32_t(COLL_EDGE);
    if (!m_model->SphereLineColl(&q))
        return 0;
    return HitResult(*ast, q, pair);
}

int cObjAField::TestHeavyStaticCol(tSphereQuery& q, tCollPair* pair)
{
    const tAsteroid* ast = PairAsteroid(pair);
    if (!ast)
        return 0;
    // Quick rejection: the sphere's start must lie strictly within half plus radius on every axis.
    for (int k = 0; k < 3; ++k) {
        float lim = Comp(asteroidHalf, k) + q.radius;
        float s = Comp(q.start, k);
        if (!(-lim < s && s < lim))
            return 0;
    }
    q.flags &= ~uint32_t(COLL_EDGE | COLL_CONTACT);
    if (!m_model->SphereColl(&q))
        return 0;
    return HitResult(*ast, q, pair);
}

const float* cObjAField::GetCustomAABB(int index)
{
    // An index outside the field gives the whole field's box.
    if (index < 0 || index >= AFIELD_COUNT)
        return m_box;
    tVector3 p = asteroids[index].Pos();
    asteroidBox[0] = p.x - asteroidHalf.x;
    asteroidBox[1] = p.y - asteroidHalf.y;
    asteroidBox[2] = p.z - asteroidHalf.z;
    asteroidBox[3] = p.x + asteroidHalf.x;
    asteroidBox[4] = p.y + asteroidHalf.y;
    asteroidBox[5] = p.z + asteroidHalf.z;
    // Remembered so a RayHit with AFIELD_RAY_LASTBOX tests only this rock; the next call rewrites
    // the shared box.
    asteroidBoxIndex = index;
    return asteroidBox;
}

int cObjAField::RayHit(const tVector3& from, const tVector3& to, float length, int flags, tVector3* point,
                       tVector3* normal)
{
    if (!m_model)
        return 0;
    // The model takes the length as an int word, so the float's bits are copied unchanged rather
    // than converted.
    int word1;
    static_assert(sizeof word1 == sizeof length, "the length travels as a word");
    std::memcpy(&word1, &length, sizeof word1);
    if (flags & AFIELD_RAY_LASTBOX) {
        if (asteroidBoxIndex < 0 || asteroidBoxIndex >= AFIELD_COUNT)
            return 0;
        const tAsteroid& ast = asteroids[asteroidBoxIndex];
        if (ast.lod < 0 || (ast.flags & AST_FLAG_OUTSIDE))
            return 0;
        tVector3 p = g_vecZero, n = g_vecZero;
        if (!m_model->RayHit(PointToLocal(ast.matrix, from), PointToLocal(ast.matrix, to), word1, flags, &p, &n,
                             nullptr))
            return 0;
        if (point)
            *point = PointToWorld(ast.matrix, p);
        if (normal)
            *normal = DirToWorld(ast.matrix, n);
        return 1;
    }
    // Otherwise each visible rock whose box the segment crosses is tested in its own frame; the
    // nearest hit from the start wins, and point and normal are written only when one is nearer.
    float best = kNoHit;
    for (int i = 0; i < AFIELD_COUNT; ++i) {
        const tAsteroid& ast = asteroids[i];
        if (ast.lod < 0 || (ast.flags & AST_FLAG_OUTSIDE))
            continue;
        tVector3 pos = ast.Pos();
        if (!ClipSegment(from, to, Vec3Sub(pos, asteroidHalf), Vec3Add(pos, asteroidHalf)))
            continue;
        tVector3 a = PointToLocal(ast.matrix, from);
        tVector3 p = g_vecZero, n = g_vecZero;
        if (!m_model->RayHit(a, PointToLocal(ast.matrix, to), word1, flags, &p, &n, nullptr))
            continue;
        float dist = std::sqrt(Vec3LengthSq(Vec3Sub(p, a)));
        if (dist < best) {
            best = dist;
            if (point)
                *point = PointToWorld(ast.matrix, p);
            if (normal)
                *normal = DirToWorld(ast.matrix, n);
        }
    }
    // kNoHit doubles as no hit, so a hit at that distance or farther counts as none.
    return best < kNoHit;
}
