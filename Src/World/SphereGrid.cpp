/*
 * Builds the grid with a counting sort into one flat items array: Build finds each sphere's range
 * of cells, counts the spheres of each hashed cell, turns the counts into begin offsets and then
 * fills items, so a cell's spheres sit in items from begin to end. Cells are found by open
 * addressing with linear probing, and Range serves both Build and Query.
 */
#include "World/SphereGrid.h"

#include <cmath>

namespace {

const float kMinCell = 1.0f / 64.0f;

}  // namespace

uint64_t cSphereGrid::Key(int x, int y, int z)
{
    // Range keeps every coordinate strictly between -kReach and kReach, so each offset fits 21
    // bits and bit 63 stays clear, which keeps any key from equalling kEmpty.
    return uint64_t(x + kReach) | uint64_t(y + kReach) << 21 | uint64_t(z + kReach) << 42;
}

size_t cSphereGrid::Slot(uint64_t key) const
{
    // The table holds at least twice as many slots as cell entries, so an empty slot always exists
    // and the probe ends.
    size_t s = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (keys[s] != kEmpty && keys[s] != key)
        s = (s + 1) & mask;
    return s;
}

bool cSphereGrid::Range(const tVector3& p, float r, tRange& out) const
{
    if (r < 0.0f)
        r = 0.0f;
    const float c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        // Compared in float first: a coordinate far out (or not finite) must not reach the cast.
        float lo = std::floor((c[a] - r) * inv), hi = std::floor((c[a] + r) * inv);
        // With cell 1, x 0.5 and r 1.4 cover cells -1 to 1; r 2 covers -2 to 2, a span of 4, and
        // the sphere goes to wide.
        if (!(lo > float(-kReach) && hi < float(kReach)) || hi - lo >= float(kMaxSpan))
            return false;
        out.lo[a] = int(lo);
        out.hi[a] = int(hi);
    }
    return true;
}

void cSphereGrid::Build(const tVector3* centres, const float* radii, int n, float side)
{
    count = n > 0 ? n : 0;
    cell = side >= kMinCell ? side : kMinCell;  // also when side is not a number
    inv = 1.0f / cell;
    ranges.resize(size_t(count));
    seen.assign(size_t(count), 0u);
    query = 0;
    wide.clear();
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        tRange& r = ranges[size_t(i)];
        if (!Range(centres[i], radii[i], r)) {
            r.lo[0] = 1;
            r.hi[0] = 0;
            wide.push_back(i);
            continue;
        }
        total += size_t(r.hi[0] - r.lo[0] + 1) * size_t(r.hi[1] - r.lo[1] + 1) * size_t(r.hi[2] - r.lo[2] + 1);
    }
    items.assign(total, 0);
    size_t size = 16;
    while (size < 2 * total)
        size *= 2;
    mask = size - 1;
    keys.assign(size, kEmpty);
    begin.assign(size, 0);
    end.assign(size, 0);
    // Count the spheres of each cell, lay the cells out one after another, then fill them.
    for (const tRange& r : ranges)
        if (r.lo[0] <= r.hi[0])
            EachCell(r, [&](uint64_t key) {
                size_t s = Slot(key);
                keys[s] = key;
                ++end[s];
            });
    int next = 0;
    for (size_t s = 0; s < size; ++s) {
        begin[s] = next;
        next += end[s];
        end[s] = begin[s];
    }
    for (int i = 0; i < count; ++i) {
        const tRange& r = ranges[size_t(i)];
        if (r.lo[0] <= r.hi[0])
            EachCell(r, [&](uint64_t key) { items[size_t(end[Slot(key)]++)] = i; });
    }
}
