// A uniform grid of spheres rebuilt whenever they move: answers which spheres a box about a
// point may meet without looking at the rest. Cells live in a hash table, so the world has no
// bounds; spheres wider than a few cells, and those the grid cannot place (very far out, or not
// finite), are kept aside and offered to every query.
#pragma once
#include "Core/Vector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class cSphereGrid {
public:
    // Takes the spheres of centres[i] and radii[i] (a negative radius counts as 0, one that is
    // not a number as endless), with cells of the given side (at least a small minimum).
    void Build(const tVector3* centres, const float* radii, int count, float cell);
    // Calls visit(i) once for every sphere whose box may overlap the box of half side r about p
    // (all of them when that box cannot be placed on the grid). The caller decides exactly.
    template <class F>
    void Query(const tVector3& p, float r, F visit);

    int Count() const { return count; }
    float Cell() const { return cell; }

private:
    // Grid coordinates are kept within 2^20 cells of the origin so that three fit one key.
    static constexpr int kReach = 1 << 20;
    // Boxes spanning more cells on an axis than this are not spread over the cells.
    static constexpr int kMaxSpan = 4;
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    struct tRange {
        int lo[3], hi[3];
    };
    // The cells a box covers; false when it is too wide or cannot be placed.
    bool Range(const tVector3& p, float r, tRange& out) const;
    static uint64_t Key(int x, int y, int z);
    // The table slot of a key, or of the empty slot where it would go.
    size_t Slot(uint64_t key) const;
    template <class F>
    void EachCell(const tRange& r, F f) const;

    int count = 0;
    float cell = 1.0f, inv = 1.0f;
    std::vector<uint64_t> keys;  // per slot
    std::vector<int> begin, end; // per slot: its spheres in items
    std::vector<int> items;      // sphere indices, cell by cell
    std::vector<int> wide;       // spheres offered to every query
    std::vector<tRange> ranges;  // per sphere while building; lo[0] > hi[0] marks a wide one
    std::vector<uint32_t> seen;  // per sphere: the last query that visited it
    uint32_t query = 0;
    size_t mask = 0;
};

template <class F>
void cSphereGrid::EachCell(const tRange& r, F f) const
{
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z)
                f(Key(x, y, z));
}

template <class F>
void cSphereGrid::Query(const tVector3& p, float r, F visit)
{
    if (++query == 0) {  // the marks wrapped: forget them all
        std::fill(seen.begin(), seen.end(), 0u);
        query = 1;
    }
    auto once = [&](int i) {
        if (seen[size_t(i)] != query) {
            seen[size_t(i)] = query;
            visit(i);
        }
    };
    tRange range;
    if (!Range(p, r, range)) {
        for (int i = 0; i < count; ++i)
            once(i);
        return;
    }
    if (!items.empty())
        EachCell(range, [&](uint64_t key) {
            size_t s = Slot(key);
            if (keys[s] == key)
                for (int k = begin[s]; k < end[s]; ++k)
                    once(items[size_t(k)]);
        });
    for (int i : wide)
        once(i);
}
