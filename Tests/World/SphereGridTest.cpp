// The bullets' grid of bodies: a query offers every sphere whose box may meet its own, each once;
// spheres too wide or too far out for the cells, and queries that cannot be placed, meet them all.
// Checked against a brute-force overlap over seeded random layouts at many scales.
#include "Core/Random.h"
#include "World/SphereGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A box of a sphere or a query, as the grid takes it: a negative radius is 0, one that is not a
// number is endless.
struct tBox {
    float lo[3], hi[3];
    bool endless;
};

tBox BoxOf(const tVector3& c, float r)
{
    tBox b{};
    b.endless = std::isnan(r);
    if (r < 0.0f)
        r = 0.0f;
    const float v[3] = {c.x, c.y, c.z};
    for (int a = 0; a < 3; ++a) {
        b.lo[a] = v[a] - r;
        b.hi[a] = v[a] + r;
    }
    return b;
}

bool Meet(const tBox& a, const tBox& b)
{
    if (a.endless || b.endless)
        return true;
    for (int k = 0; k < 3; ++k)
        if (!(a.lo[k] <= b.hi[k] && b.lo[k] <= a.hi[k]))
            return false;
    return true;
}

bool Finite(const tVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A box well inside the grid's reach and at most two cells wide on each axis.
bool Small(const tBox& b, float cell)
{
    if (b.endless)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(b.lo[k]) < 1e5f * cell && std::fabs(b.hi[k]) < 1e5f * cell && b.hi[k] - b.lo[k] <= 2 * cell))
            return false;
    return true;
}

// More than a cell and a half apart on some axis: no cell can hold both.
bool Apart(const tBox& a, const tBox& b, float cell)
{
    for (int k = 0; k < 3; ++k)
        if (b.lo[k] - a.hi[k] > 1.5f * cell || a.lo[k] - b.hi[k] > 1.5f * cell)
            return true;
    return false;
}

class cLayout {
public:
    explicit cLayout(uint32_t seed) : rng(seed) {}

    // Uniform in [0, 1].
    float Unit() { return float(rng.Next()) / float(RANDOM_MAX); }
    int Below(int n) { return rng.Next() % n; }
    float Signed() { return 2.0f * Unit() - 1.0f; }
    // Log-uniform over [lo, hi].
    float Log(float lo, float hi) { return lo * std::pow(hi / lo, Unit()); }

    // A coordinate within the scale, now and then laid exactly on a cell's edge.
    float Coord(float scale, float cell)
    {
        if (Below(4) == 0)
            return std::floor(Signed() * scale / cell) * cell;
        return Signed() * scale;
    }
    tVector3 Point(float scale, float cell) { return {Coord(scale, cell), Coord(scale, cell), Coord(scale, cell)}; }

    float Radius(float scale, float cell)
    {
        switch (Below(12)) {
        case 0: return 0.0f;
        case 1: return -Unit() * scale;
        case 2: return Log(1e3f, 1e30f) * scale;  // spans far more cells than any is spread over
        case 3: return kInf;
        case 4: return kNaN;
        case 5: return float(1 + Below(3)) * cell;  // its box ends on cell edges
        default: return Log(1e-4f, 1.0f) * scale;
        }
    }

    cRandom rng;
};

struct tCase {
    uint32_t seed;
    int round;
    float scale, cell;
    std::vector<tVector3> centres;
    std::vector<float> radii;

    std::string Describe() const
    {
        std::ostringstream s;
        s << "seed " << seed << " round " << round << " scale " << scale << " cell " << cell << " spheres "
          << centres.size();
        return s.str();
    }
};

// Spheres at one scale, some heaped on one point, some far out or not finite; cells from far
// below the minimum to far above the spheres' sizes.
tCase MakeCase(cLayout& g, uint32_t seed, int round)
{
    static const float scales[] = {0.01f, 1.0f, 37.0f, 1e3f, 1e5f, 1e6f};
    tCase c;
    c.seed = seed;
    c.round = round;
    c.scale = scales[g.Below(6)];
    switch (g.Below(12)) {
    case 0: c.cell = 0.0f; break;
    case 1: c.cell = kNaN; break;
    case 2: c.cell = 1e-6f; break;
    case 3: c.cell = -c.scale; break;
    case 4: c.cell = kInf; break;
    case 5: c.cell = 1e30f; break;
    default: c.cell = g.Log(1e-3f, 1.0f) * c.scale; break;
    }
    const float cell = c.cell >= 1.0f / 64 ? c.cell : 1.0f / 64;  // the grid's own floor
    const int count = g.Below(4) == 0 ? 0 : 1 + g.Below(150);
    const tVector3 heap = g.Point(c.scale, cell);
    const int heapShare = g.Below(3) == 0 ? 12 : 3;  // of sixteen
    for (int i = 0; i < count; ++i) {
        tVector3 p = g.Point(c.scale, cell);
        const int pick = g.Below(16);
        if (pick < heapShare)
            p = heap;
        else switch (pick) {
        case 13: p.x = g.Signed() * 1e30f; break;
        case 14: p.y = g.Below(2) ? kInf : -kInf; break;
        case 15: p.z = kNaN; break;
        default: break;
        }
        c.centres.push_back(p);
        c.radii.push_back(g.Radius(c.scale, cell));
    }
    return c;
}

// Every query offers each sphere at most once, every sphere whose box meets the query's and
// every sphere the grid cannot place; a small query on the grid offers no small sphere that
// lies cells away from it.
TEST(SphereGrid, QueriesOfferWhatMeetsThemOnceOverSeededLayouts)
{
    cSphereGrid grid;  // built again for each case: what one layout leaves must not reach the next
    std::vector<int> offers;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        cLayout g(seed * 2654435761u);
        for (int round = 0; round < 2; ++round) {
            const tCase c = MakeCase(g, seed, round);
            const int n = int(c.centres.size());
            grid.Build(c.centres.data(), c.radii.data(), n, c.cell);
            ASSERT_EQ(grid.Count(), n) << c.Describe();
            const float cell = grid.Cell();
            std::vector<tBox> boxes;
            for (int i = 0; i < n; ++i)
                boxes.push_back(BoxOf(c.centres[size_t(i)], c.radii[size_t(i)]));
            for (int q = 0; q < 24; ++q) {
                tVector3 p = g.Point(c.scale, cell);
                if (n && g.Below(3) == 0)
                    p = c.centres[size_t(g.Below(n))];  // on a sphere, the heap's point among them
                if (g.Below(20) == 0)
                    p.x = g.Below(2) ? kNaN : 1e30f;
                float r = g.Below(5) == 0 ? g.Radius(c.scale, cell) : g.Log(1e-4f, 1.0f) * cell;
                const tBox query = BoxOf(p, r);
                offers.assign(size_t(n), 0);
                bool strayIndex = false;
                grid.Query(p, r, [&](int i) {
                    if (i < 0 || i >= n)
                        strayIndex = true;
                    else
                        ++offers[size_t(i)];
                });
                auto where = [&](int i) {
                    const tVector3& s = c.centres[size_t(i)];
                    std::ostringstream at;
                    at << c.Describe() << " query " << q << " at (" << p.x << ", " << p.y << ", " << p.z << ") r " << r
                       << ": sphere " << i << " at (" << s.x << ", " << s.y << ", " << s.z << ") r "
                       << c.radii[size_t(i)];
                    return at.str();
                };
                ASSERT_FALSE(strayIndex) << c.Describe() << " query " << q << ": an index outside the spheres";
                const bool smallQuery = Small(query, cell);
                for (int i = 0; i < n; ++i) {
                    const int offered = offers[size_t(i)];
                    ASSERT_LE(offered, 1) << where(i) << " offered twice";
                    if (!offered && (Meet(boxes[size_t(i)], query) || !Finite(c.centres[size_t(i)])))
                        FAIL() << where(i) << " meets the query but was not offered";
                    if (offered && smallQuery && Small(boxes[size_t(i)], cell) && Apart(boxes[size_t(i)], query, cell))
                        FAIL() << where(i) << " lies cells away but was offered";
                }
            }
        }
    }
}

TEST(SphereGrid, AnEmptyGridOffersNothing)
{
    cSphereGrid grid;
    const tVector3 one{0, 0, 0};
    const float r = 1.0f;
    grid.Build(&one, &r, 1, 8.0f);
    grid.Build(nullptr, nullptr, 0, 0.0f);
    int calls = 0;
    for (float qr : {1.0f, kNaN})
        grid.Query({0, 0, 0}, qr, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
