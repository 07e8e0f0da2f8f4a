// A generated level for the octree builder's tests and benchmarks: a rolling terrain, rock
// spheres and crates above it, three shaders. Vertices are shared within each shape so a level
// of some 50,000 triangles fits the 16-bit index buffer. Also the solids' shapes, so queries can
// start outside all of them, and a linear scan of the triangles as reference.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Vector.h"
#include "Mesh/OctBuilder.h"

struct tLevelSoup {
    std::vector<tOctTriangle> triangles;
    std::vector<std::string> shaders;
    float lo[3], hi[3];  // the bounds of all vertices
    float groundTop;     // no terrain vertex lies higher
    struct tBall {
        tVector3 centre;
        float radius;
    };
    std::vector<tBall> balls;  // each rock lies inside its ball
    struct tCrate {
        tVector3 lo, hi;
    };
    std::vector<tCrate> crates;

    // 1 when a sphere of the radius at p overlaps no solid and floats above the terrain.
    bool Clear(const tVector3& p, float radius) const;
};

// About `triangles` triangles (terrain quads of the given size plus rocks and crates), placed
// from the seed.
tLevelSoup MakeLevelSoup(int triangles, uint32_t seed);

// A linear scan of the triangles, as the reference for the tree's queries.
class cLevelScan {
public:
    explicit cLevelScan(const std::vector<tOctTriangle>& triangles);

    // The nearest crossing of from..to, one-sided as the engine tests: from strictly in front of
    // the plane, to on or behind it, the point inside the triangle (edges included).
    struct tHit {
        bool hit = false;
        double fraction = 0;  // along from..to
        tVector3 point{};
        // A triangle within the margin of deciding otherwise (an edge, the plane at an end): the
        // float walk may rightly disagree here.
        bool ambiguous = false;
    };
    tHit Ray(const tVector3& from, const tVector3& to) const;

    // The first contact of a sphere moving from..to with any triangle (two-sided; the sphere
    // starts clear of all of them), found on the convex distance along the move.
    struct tSweep {
        bool hit = false;
        double t = 0;            // along from..to
        bool ambiguous = false;  // a graze within the margin of the radius
    };
    tSweep Sweep(const tVector3& from, const tVector3& to, float radius) const;

private:
    struct tTri {
        double v[3][3];
        double n[3];          // unit face normal
        double inward[3][3];  // unit in-plane normals of the edges, pointing inside
        double mid[3];
        double bound;  // radius around mid
        float lo[3], hi[3];
    };
    std::vector<tTri> tris;
};
