// The octree builder: a generated level goes through the builder and the file, and the game's
// reader answers rays and moving spheres as a linear scan of the uncut triangles does.
#include <cmath>
#include <random>

#include "MeshFixture.h"
#include "Mesh/OctBuilder.h"
#include "Mesh/OctKeeper.h"
#include "Support/LevelSoup.h"

namespace {

float Dist(const tVector3& a, const tVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Fixture that builds level meshes from triangle soups and reads them back as the game does.
class OctBuildTest : public MeshFixture {
protected:
    // Built, saved and read back as the game reads a level mesh.
    std::unique_ptr<cMesh> BuildAndLoad(const tLevelSoup& soup, const tOctBuildParams& params = {})
    {
        std::string error;
        std::unique_ptr<cMeshBig> built(new cMeshBig);
        // On a failed build the test fails with the builder's reason and gets null.
        if (!BuildLevelMesh(built.get(), soup.triangles, soup.shaders, params, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        std::string path = MakeTempDir("octbuild") + "/level.zdm";
        EXPECT_EQ(built->Save(path.c_str()), 1);
        cMeshBytes bytes;
        std::string saved = ReadWholeFile(path);
        bytes.bytes.assign(saved.begin(), saved.end());
        // The tree under test is the one read back from the saved file, not the builder's copy in
        // memory.
        return Load(bytes);
    }
    static cOctKeeper* Oct(const std::unique_ptr<cMesh>& m)
    {
        // Null when the loaded mesh is not a cMeshBig.
        auto* big = dynamic_cast<cMeshBig*>(m.get());
        return big ? big->oct : nullptr;
    }
};

}  // namespace

TEST_F(OctBuildTest, BuiltLevelAnswersAsALinearScanOfItsTriangles)
{
    // 50000 triangles from seed 7, of which at least 49000 must be present.
    const tLevelSoup soup = MakeLevelSoup(50000, 7);
    ASSERT_GE(soup.triangles.size(), 49000u);
    auto mesh = BuildAndLoad(soup);
    cOctKeeper* oct = Oct(mesh);
    ASSERT_NE(oct, nullptr);
    // More nodes than roots means at least one busy cell was split.
    EXPECT_GT(oct->nodes.size(), (size_t)oct->header.roots) << "busy cells are split";

    const cLevelScan scan(soup.triangles);
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // Rejection sampling: draws from the cube, keeps lengths in (0.1, 1] and normalises. With down
    // set, y is at most 0.
    auto direction = [&](bool down) {
        for (;;) {
            tVector3 d = {uni(-1, 1), uni(-1, down ? 0 : 1), uni(-1, 1)};
            float l = Dist(d, {0, 0, 0});
            if (l > 0.1f && l <= 1)
                return tVector3{d.x / l, d.y / l, d.z / l};
        }
    };
    const float* lo = soup.lo;
    const float* hi = soup.hi;
    int mismatches = 0, hits = 0, unclear = 0;
    for (int i = 0; i < 10000; ++i) {
        // Starts anywhere within 10 units around the soup's bounds, so some rays begin outside it.
        tVector3 from = {uni(lo[0] - 10, hi[0] + 10), uni(lo[1] - 10, hi[1] + 10), uni(lo[2] - 10, hi[2] + 10)};
        tVector3 d = direction(i % 2 == 0);
        // One ray in ten is shorter than 1, and the rest run 1 to 300 units.
        float len = i % 10 == 0 ? uni(0, 1) : uni(1, 300);
        tVector3 to = {from.x + d.x * len, from.y + d.y * len, from.z + d.z * len};
        cLevelScan::tHit ref = scan.Ray(from, to);
        // Rays the linear scan itself cannot settle are not compared. Fewer than 100 of them are
        // allowed.
        if (ref.ambiguous) {
            ++unclear;
            continue;
        }
        tVector3 point{}, normal{};
        float fraction = -1;
        int hit = oct->RayHit(from, to, &point, &normal, &fraction);
        bool agrees = hit == (int)ref.hit;
        if (agrees && hit) {
            ++hits;
            // The nearest hit, on the triangle the scan found there.
            agrees = std::fabs(fraction - ref.fraction) * len < 2e-3f && Dist(point, ref.point) < 2e-3f;
        }
        // Only the first five mismatches are reported, to keep the output short.
        if (!agrees && ++mismatches <= 5)
            ADD_FAILURE() << "ray " << i << " from " << from.x << "," << from.y << "," << from.z << " to " << to.x
                          << "," << to.y << "," << to.z << ": tree " << hit << " at " << fraction << ", scan "
                          << ref.hit << " at " << ref.fraction;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 2000);
    EXPECT_LT(unclear, 100);

    mismatches = hits = unclear = 0;
    for (int i = 0; i < 10000; ++i) {
        float radius = uni(0.2f, 3);
        tVector3 from;
        // Starts no lower than the soup's floor and is drawn again until the sphere touches no
        // triangle.
        do
            from = {uni(lo[0] - 5, hi[0] + 5), uni(lo[1], hi[1] + 5), uni(lo[2] - 5, hi[2] + 5)};
        while (!soup.Clear(from, radius));
        tVector3 d = direction(i % 2 == 0);
        float len = uni(0.5f, 30);
        tVector3 to = {from.x + d.x * len, from.y + d.y * len, from.z + d.z * len};
        // Every third sweep ends at a random triangle's centroid, and len is reset to the new
        // distance.
        if (i % 3 == 0) {
            // Aimed at a triangle's middle, so many sweeps touch something.
            const tOctTriangle& t = soup.triangles[rng() % soup.triangles.size()];
            to = {(t.v[0].x + t.v[1].x + t.v[2].x) / 3, (t.v[0].y + t.v[1].y + t.v[2].y) / 3,
                  (t.v[0].z + t.v[1].z + t.v[2].z) / 3};
            len = Dist(from, to);
        }
        cLevelScan::tSweep ref = scan.Sweep(from, to, radius);
        if (ref.ambiguous) {
            ++unclear;
            continue;
        }
        tVector3 point{}, normal{};
        tCollQuery q{};
        q.start = from;
        q.end = to;
        q.radius = radius;
        q.point = &point;
        q.normal = &normal;
        int hit = oct->SphereLineColl(&q);
        bool agrees = hit == (int)ref.hit;
        if (agrees && hit) {
            ++hits;
            // As with rays, the difference in t is scaled by len, here within 5e-3 units.
            agrees = std::fabs(q.t - ref.t) * len < 5e-3f;
        }
        if (!agrees && ++mismatches <= 5)
            ADD_FAILURE() << "sphere " << i << " r " << radius << " from " << from.x << "," << from.y << "," << from.z
                          << " to " << to.x << "," << to.y << "," << to.z << ": tree " << hit << " at " << q.t
                          << ", scan " << ref.hit << " at " << ref.t;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 2000);
    EXPECT_LT(unclear, 100);
}

namespace {

// Half the length of the cross product of two edges, in double so small slivers keep their area.
double Area(const tVector3& a, const tVector3& b, const tVector3& c)
{
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return std::sqrt(x * x + y * y + z * z) / 2;
}

tVector3 P(const tOctVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

// The tree's shape on a small level split deep: what the walks and the whole-node draw rely on.
TEST_F(OctBuildTest, BuiltTreeCoversTheSoupOnceWithLinkedCellsAndNestedRanges)
{
    // 3000 triangles from seed 3, then split deep with cell 8 and a leaf budget of 16.
    tLevelSoup soup = MakeLevelSoup(3000, 3);
    // A wall lying in the plane that splits a cell (x 8..16) is kept on one side only.
    soup.triangles.push_back({{{12, 0, 0, 1, 0, 0, 0, 0}, {12, 0, 8, 1, 0, 0, 0, 0}, {12, 8, 0, 1, 0, 0, 0, 0}}, 1});
    tOctBuildParams params;
    params.cell = 8;
    params.leafBudget = 16;
    cOctKeeper oct;
    std::string error;
    ASSERT_EQ(BuildOctree(soup.triangles, soup.shaders, params, &oct, &error), 1) << error;
    const std::vector<tONode>& nodes = oct.nodes;
    // More than roots + 8 nodes means at least one cell was split into eight children.
    ASSERT_GT(nodes.size(), (size_t)oct.header.roots + 8);

    double soupArea = 0, builtArea = 0;
    for (const tOctTriangle& t : soup.triangles)
        soupArea += Area(P(t.v[0]), P(t.v[1]), P(t.v[2]));
    // colVerts packs x, y and z for each collision vertex.
    auto corner = [&](int index) {
        return tVector3{oct.colVerts[3 * index], oct.colVerts[3 * index + 1], oct.colVerts[3 * index + 2]};
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        const tONode& n = nodes[i];
        // Each face leads to a node touching it, or out of the grid.
        for (int f = 0; f < 6; ++f) {
            // box holds min x, y, z and then max x, y, z. Face f lies on axis f % 3, and faces 0-2
            // are the low ones. For example, face 0 is min x, and the neighbour there must have
            // its max x, box[3], equal to it.
            const int a = f % 3, across = n.neighbour[f];
            if (across < 0) {
                EXPECT_EQ(n.box[f], oct.header.box[f]) << "only the grid's border has no neighbour";
                continue;
            }
            const float* b = nodes[across].box;
            EXPECT_EQ(b[f < 3 ? a + 3 : a], n.box[f]);
            for (int o = 0; o < 3; ++o)
                if (o != a)
                    EXPECT_TRUE(b[o] <= n.box[o] && b[o + 3] >= n.box[o + 3]) << "as large as the face or larger";
        }
        // Nodes with no triangles hold no shader ranges to check.
        if (!(n.flags & OCT_TRIS))
            continue;
        for (size_t s = 0; s < oct.shaders.size(); ++s) {
            const tSNode& sn = oct.snodes[n.firstSNode + s];
            if (n.firstChild >= 0) {
                // The node's range is its children's, back to back.
                int at = sn.v[4];
                for (int k = 0; k < 8; ++k) {
                    const tONode& c = nodes[n.firstChild + k];
                    if (!(c.flags & OCT_TRIS))
                        continue;
                    const tSNode& cs = oct.snodes[c.firstSNode + s];
                    EXPECT_EQ(cs.v[4], at);
                    at += cs.v[0];
                }
                EXPECT_EQ(at, sn.v[4] + sn.v[0]);
                continue;
            }
            // With budget 16 the bound is 3 * (16 * 4 + 16) = 240.
            EXPECT_LE(sn.v[0], 3 * (params.leafBudget * 4 + 16)) << "leaves stay near the budget";
            // v[5] is the leaf's first collision triangle and v[6] its count.
            for (int t = sn.v[5]; t < sn.v[5] + sn.v[6]; ++t) {
                const tVector3 c[3] = {corner(oct.colIndices[3 * t]), corner(oct.colIndices[3 * t + 1]),
                                       corner(oct.colIndices[3 * t + 2])};
                builtArea += Area(c[0], c[1], c[2]);
                for (const tVector3& p : c) {
                    const float q[3] = {p.x, p.y, p.z};
                    for (int a = 0; a < 3; ++a)
                        EXPECT_TRUE(q[a] >= n.box[a] - 1e-4f && q[a] <= n.box[a + 3] + 1e-4f) << "inside its leaf";
                }
            }
        }
    }
    // The pieces' total area equals the soup's within a relative 1e-5. Every part is kept, and
    // none twice, including the wall on the split plane.
    EXPECT_NEAR(builtArea, soupArea, soupArea * 1e-5) << "every piece once";
}

TEST_F(OctBuildTest, SoupsThatCannotBeBuiltAreRefusedWithTheirReason)
{
    // A vertex with the given position and a fixed +y normal.
    auto V = [](float x, float y, float z) { return tOctVertex{x, y, z, 0, 1, 0, 0, 0}; };
    const tOctTriangle good = {{V(0, 0, 0), V(0, 0, 1), V(1, 0, 0)}, 0};
    std::vector<tOctTriangle> apart;
    // Unshared corners past what 16-bit indices can name.
    for (int i = 0; i < 22000; ++i)
        apart.push_back({{V((float)i, 0, 0), V((float)i, 0, 0.5f), V(i + 0.5f, 0, 0)}, 0});
    struct tCase {
        const char* name;
        std::vector<tOctTriangle> soup;
        std::string reason;
    } cases[] = {
        {"nothing", {}, "no triangles"},
        {"shader past the names", {{{V(0, 0, 0), V(0, 0, 1), V(1, 0, 0)}, 1}}, "names shader 1 of 1"},
        {"not finite", {good, {{V(0, NAN, 0), V(0, 0, 1), V(1, 0, 0)}, 0}}, "not finite"},
        {"no area", {{{V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, 0}}, "no triangle with an area"},
        {"too many vertices", apart, "more than 65536 vertices"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        cMeshBig mesh;
        std::string error;
        // One shader name, "Rock", so shader 1 is past the names.
        EXPECT_EQ(BuildLevelMesh(&mesh, c.soup, {"Rock"}, {}, &error), 0);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused soup leaves no tree on the mesh.
        EXPECT_EQ(mesh.oct, nullptr);
    }
}
