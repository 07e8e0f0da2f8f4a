// The octree builder: a generated level goes through the builder and the file, and the game's
// reader answers rays and moving spheres as a linear scan of the original triangles does.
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

class OctBuildTest : public MeshFixture {
protected:
    // Built, saved and read back as the game reads a level mesh.
    std::unique_ptr<cMesh> BuildAndLoad(const tLevelSoup& soup, const tOctBuildParams& params = {})
    {
        std::string error;
        std::unique_ptr<cMeshBig> built(new cMeshBig);
        if (!BuildLevelMesh(built.get(), soup.triangles, soup.shaders, params, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        std::string path = MakeTempDir("octbuild") + "/level.zdm";
        EXPECT_EQ(built->Save(path.c_str()), 1);
        cMeshBytes bytes;
        std::string saved = ReadWholeFile(path);
        bytes.bytes.assign(saved.begin(), saved.end());
        return Load(bytes);
    }
    static cOctKeeper* Oct(const std::unique_ptr<cMesh>& m)
    {
        auto* big = dynamic_cast<cMeshBig*>(m.get());
        return big ? big->oct : nullptr;
    }
};

}  // namespace

TEST_F(OctBuildTest, BuiltLevelAnswersAsALinearScanOfItsTriangles)
{
    const tLevelSoup soup = MakeLevelSoup(50000, 7);
    ASSERT_GE(soup.triangles.size(), 49000u);
    auto mesh = BuildAndLoad(soup);
    cOctKeeper* oct = Oct(mesh);
    ASSERT_NE(oct, nullptr);
    EXPECT_GT(oct->nodes.size(), (size_t)oct->header.roots) << "busy cells are split";

    const cLevelScan scan(soup.triangles);
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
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
        tVector3 from = {uni(lo[0] - 10, hi[0] + 10), uni(lo[1] - 10, hi[1] + 10), uni(lo[2] - 10, hi[2] + 10)};
        tVector3 d = direction(i % 2 == 0);
        float len = i % 10 == 0 ? uni(0, 1) : uni(1, 300);
        tVector3 to = {from.x + d.x * len, from.y + d.y * len, from.z + d.z * len};
        cLevelScan::tHit ref = scan.Ray(from, to);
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
        do
            from = {uni(lo[0] - 5, hi[0] + 5), uni(lo[1], hi[1] + 5), uni(lo[2] - 5, hi[2] + 5)};
        while (!soup.Clear(from, radius));
        tVector3 d = direction(i % 2 == 0);
        float len = uni(0.5f, 30);
        tVector3 to = {from.x + d.x * len, from.y + d.y * len, from.z + d.z * len};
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
