// Mesh collision queries, the model's box and sphere answers, and the collision builder.
#include <cmath>

#include "MeshFixture.h"
#include "Mesh/Model.h"

namespace {

// A mesh whose collision data is one triangle in the plane z = 0 facing +z, with its edges.
std::unique_ptr<cMesh> Triangle(cMeshBytes extra = {})
{
    cMeshBytes b;
    // Collision data for one triangle at (0,0,0), (4,0,0), (0,4,0) with normal +z. The edge chunk
    // lists three index pairs 0-1, 1-2, 2-0, and the bound chunk lists the box 0..4 × 0..4 ×
    // −1..1.
    b.Header().Begin(CHUNK_COL).I32(3).I32(3).I32(1);
    b.F32(0).F32(0).F32(0).F32(4).F32(0).F32(0).F32(0).F32(4).F32(0);
    b.I32(0).I32(1).I32(2).F32(0).F32(0).F32(1).Raw("\2", 1).End();
    b.Begin(CHUNK_EDGES).I32(6).I32(0).I32(1).I32(1).I32(2).I32(2).I32(0).End();
    b.Begin(CHUNK_BOUND);
    const float c[8][3] = {{4, 4, 1}, {0, 4, 1}, {0, 4, -1}, {4, 4, -1}, {4, 0, 1}, {0, 0, 1}, {0, 0, -1}, {4, 0, -1}};
    for (auto& v : c)
        b.F32(v[0]).F32(v[1]).F32(v[2]);
    b.End();
    b.bytes.insert(b.bytes.end(), extra.bytes.begin(), extra.bytes.end());
    std::unique_ptr<cFile> f(b.Stream());
    return std::unique_ptr<cMesh>(LoadMeshStream(f.get(), CHUNK_ALL));
}

tCollQuery Query(tVector3 start, tVector3 end, float r, tVector3* point, tVector3* normal)
{
    // Zero-initialised, so flags and t start at 0; moveLenSq is stored for the queries to use.
    tCollQuery q{};
    q.start = start;
    q.end = end;
    q.move = Vec3Sub(end, start);
    q.moveLenSq = Vec3LengthSq(q.move);
    q.radius = r;
    q.point = point;
    q.normal = normal;
    return q;
}

}  // namespace

TEST_F(MeshFixture, CollisionQueriesAnswerAsTheTableSays)
{
    auto mesh = Triangle();
    ASSERT_EQ(mesh->colTris, 1);
    struct tRay {
        const char* name;
        tVector3 from, to;
        int hit;
        float fraction;
    };
    // The triangle is one-sided, so only rays from the +z side hit. z 2 → −2 crosses the plane
    // halfway, giving fraction 0.5, and (5,5) lies outside x + y ≤ 4.
    const tRay rays[] = {
        {"through the front", {1, 1, 2}, {1, 1, -2}, 1, 0.5f},
        {"from behind", {1, 1, -2}, {1, 1, 2}, 0, 0},
        {"ends on the plane", {1, 1, 2}, {1, 1, 0}, 1, 1},
        {"beside", {5, 5, 2}, {5, 5, -2}, 0, 0},
    };
    for (const tRay& r : rays) {
        SCOPED_TRACE(r.name);
        tVector3 p{}, n{};
        float f = -1;
        EXPECT_EQ(mesh->RayHit(r.from, r.to, 0, 0, &p, &n, &f), r.hit);
        if (r.hit) {
            EXPECT_FLOAT_EQ(f, r.fraction);
            EXPECT_FLOAT_EQ(n.z, 1);
        }
    }

    struct tSphere {
        const char* name;
        tVector3 c;
        float r;
        int hit;
        uint32_t flags;
    };
    // The first sphere's centre is 0.5 above the face with radius 1, so it touches at z 0. (2,
    // −0.5) is 0.5 from the edge y = 0, inside radius 1, so the contact carries COLL_EDGE.
    const tSphere spheres[] = {
        {"resting on the face", {1, 1, 0.5f}, 1, 1, COLL_CONTACT},
        {"centre in the plane", {1, 1, 0}, 0.1f, 0, 0},
        {"beside an edge", {2, -0.5f, 0}, 1, 1, COLL_CONTACT | COLL_EDGE},
        {"far", {10, 10, 10}, 1, 0, 0},
    };
    for (const tSphere& s : spheres) {
        SCOPED_TRACE(s.name);
        tVector3 p{}, n{};
        tCollQuery q = Query(s.c, s.c, s.r, &p, &n);
        EXPECT_EQ(mesh->SphereColl(&q), s.hit);
        EXPECT_EQ(q.flags, s.flags);
        if (s.hit && !(s.flags & COLL_EDGE)) {
            EXPECT_FLOAT_EQ(p.z, 0);
            EXPECT_FLOAT_EQ(n.z, 1);
            EXPECT_FLOAT_EQ(q.t, 0);
        }
    }

    struct tMove {
        const char* name;
        tVector3 a, b;
        float r;
        int hit;
        float t;
        uint32_t flags;
    };
    // Falling from z 3 to −1 with radius 1 touches when the centre reaches z 1, after 2 of 4
    // units, so t = 0.5. Side-on from y −3 to 1 touches the edge at y −1, also t = 0.5. A zero
    // move reports nothing even where the static sphere query finds contact.
    const tMove moves[] = {
        {"down onto the face", {1, 1, 3}, {1, 1, -1}, 1, 1, 0.5f, 0},
        {"stops short", {1, 1, 3}, {1, 1, 1.5f}, 1, 0, 0, 0},
        {"parallel below the radius", {1, 1, 0.5f}, {1.2f, 1, 0.5f}, 1, 0, 0, 0},
        {"into an edge from the side", {2, -3, 0}, {2, 1, 0}, 1, 1, 0.5f, COLL_EDGE},
        {"no move", {2, -0.5f, 0}, {2, -0.5f, 0}, 1, 0, 0, 0},
    };
    for (const tMove& m : moves) {
        SCOPED_TRACE(m.name);
        tVector3 p{}, n{};
        tCollQuery q = Query(m.a, m.b, m.r, &p, &n);
        EXPECT_EQ(mesh->SphereLineColl(&q), m.hit);
        EXPECT_EQ(q.flags, m.flags);
        if (m.hit) {
            EXPECT_NEAR(q.t, m.t, 1e-5);
        }
    }
}

TEST_F(MeshFixture, ZeroLengthEdgesAreSkipped)
{
    auto mesh = Triangle();
    // The second edge collapses onto vertex 0.
    mesh->edges[2] = 0;
    mesh->edges[3] = 0;
    tVector3 p{}, n{};
    tCollQuery q = Query({-0.5f, 0, 0}, {-0.5f, 0, 0}, 1, &p, &n);
    EXPECT_EQ(mesh->SphereColl(&q), 1);
    EXPECT_FALSE(std::isnan(p.x));
}

TEST_F(MeshFixture, ComputeCollisionOnACubeKeepsEighteenEdges)
{
    cMeshBytes b;
    b.Header().Begin(CHUNK_MESH).I32(1).Begin(1, 'L').I32(1);
    std::vector<float> v = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    std::vector<uint16_t> idx = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    b.UnlitNode("", v, idx).End().End();
    auto mesh = Load(b);
    cLogCapture log;
    mesh->ComputeCollision();
    EXPECT_EQ(mesh->colVerts, 8);
    EXPECT_EQ(mesh->colTris, 12);
    // edgeCount counts indices, two per edge. A cube's 12 sides plus 6 face diagonals give 18
    // edges and 36 indices.
    EXPECT_EQ(mesh->edgeCount, 36);
    EXPECT_NE(log.DebugText().find("Edges found: 36\n"), std::string::npos);
    // Outward normals: the bottom face (z = -1) points down.
    EXPECT_FLOAT_EQ(std::fabs(mesh->normals[0].z), 1);
    // The first triangle lies on z = −1, so its normal's largest axis is 2.
    EXPECT_EQ(mesh->axes[0], 2);

    cMesh empty;
    empty.ComputeCollision();
    EXPECT_EQ(empty.colIndices, 0);
}

TEST_F(MeshFixture, ModelPretestsWithTheBoxAndAnswersSphereMeshesAsSpheres)
{
    auto mesh = Triangle();
    cModel model;
    model.mesh = mesh.get();
    tVector3 p{-9, -9, -9}, n{-9, -9, -9};
    // Beside the box: nothing written.
    EXPECT_EQ(model.RayHit({9, 9, 2}, {9, 9, -2}, 0, 0, &p, &n, nullptr), 0);
    EXPECT_FLOAT_EQ(p.x, -9);
    // Starting inside without triangle precision: the box answers with -X.
    EXPECT_EQ(model.RayHit({1, 1, 0.5f}, {1, 1, -0.5f}, 0, 0, &p, &n, nullptr), 1);
    EXPECT_FLOAT_EQ(n.x, -1);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    // Entering through the top: +Z.
    EXPECT_EQ(model.RayHit({1, 1, 5}, {1, 1, -5}, 0, 0, &p, &n, nullptr), 1);
    EXPECT_FLOAT_EQ(n.z, 1);
    float f = 0;
    // With precision 1 the fraction comes from the triangle at z 0, halfway from 5 to −5. The box
    // top at z 1 would give 0.4.
    EXPECT_EQ(model.RayHit({1, 1, 5}, {1, 1, -5}, 0, 1, &p, &n, &f), 1);
    EXPECT_FLOAT_EQ(f, 0.5f);

    // Flag 1 makes the model answer with the bounding sphere, so a sphere at the centre is in
    // contact.
    mesh->flags = 1;  // collide as the bounding sphere
    tCollQuery q = Query({0, 0, 0}, {0, 0, 0}, 0.5f, &p, &n);
    EXPECT_EQ(model.SphereColl(&q), 1);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_EQ(q.flags, (uint32_t)COLL_CONTACT);

    cMesh bare;
    model.mesh = &bare;
    q = Query({0, 0, 0}, {0, 0, 0}, 0.5f, &p, &n);
    // A mesh with no collision data answers 0 to every query.
    EXPECT_EQ(model.SphereColl(&q), 0);
    EXPECT_EQ(model.SphereLineColl(&q), 0);
    EXPECT_EQ(model.RayHit({0, 0, 1}, {0, 0, -1}, 0, 1, &p, &n, nullptr), 0);
}

TEST_F(MeshFixture, LevelOfDetailFollowsTheSquaredDistance)
{
    cMesh mesh;
    mesh.CreateLODs(3);
    const float d[] = {0, 100, 400};
    for (float x : d) {
        cMeshLOD* l = new cMeshLOD;
        l->distance = x;
        mesh.lods->Append(l);
    }
    cModel model;
    model.mesh = &mesh;
    // The chosen level is the last one whose distance does not exceed the value: 100 reaches level
    // 1, 399 stays below 400, and 1000 reaches level 2.
    const float asked[] = {50, 100, 399, 1000};
    const int chosen[] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        model.SetLODDistance(asked[i]);
        EXPECT_EQ(model.lod, chosen[i]) << asked[i];
    }
    cMesh none;
    model.mesh = &none;
    model.SetLODDistance(10);
    EXPECT_EQ(model.lod, 0);
    model.Draw(-1);
}
