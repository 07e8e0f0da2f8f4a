// The bullets' grid of bodies: a query offers every sphere whose box may meet its own, each once;
// spheres too wide or too far out for the cells, and queries that cannot be placed, meet them all.
#include "World/SphereGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(SphereGrid, AQueryOffersWhatItMayMeetEachOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum { SMALL, ACROSS, FAR_CELL, WIDE, FAR_OUT, NAN_RADIUS, COUNT };
    const tVector3 centres[COUNT] = {{0, 0, 0}, {10, 0, 0}, {100, 0, 0}, {500, 500, 500}, {1e12f, 0, 0}, {0, 900, 0}};
    const float radii[COUNT] = {1, 9, 1, 5000, 1, nan};
    cSphereGrid grid;
    grid.Build(centres, radii, COUNT, 8.0f);
    struct {
        const char* name;
        tVector3 p;
        float r;
        std::vector<int> offered;
    } rows[] = {
        {"over two cells, both holding one sphere", {8, 0, 0}, 1, {SMALL, ACROSS, WIDE, FAR_OUT, NAN_RADIUS}},
        {"in no cell of a small one", {50, 50, 0}, 1, {WIDE, FAR_OUT, NAN_RADIUS}},
        {"a reach over many cells", {50, 0, 0}, 60, {0, 1, 2, 3, 4, 5}},
        {"far out", {-1e12f, 0, 0}, 1, {0, 1, 2, 3, 4, 5}},
        {"not a number", {nan, 0, 0}, 1, {0, 1, 2, 3, 4, 5}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> offered;
        grid.Query(r.p, r.r, [&](int i) { offered.push_back(i); });
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, r.offered);
    }
    grid.Build(nullptr, nullptr, 0, 0.0f);
    int calls = 0;
    grid.Query({0, 0, 0}, 1, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0) << "an empty grid offers nothing";
}

}  // namespace
