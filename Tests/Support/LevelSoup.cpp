/*
 * Builds a seeded triangle soup: a heightfield, boxes and lumpy spheres, each triangle wound to
 * face outward. The boxes and spheres are also kept as simple shapes, so Clear can tell whether a
 * ball of a given size fits at a point. cLevelScan copies every non-degenerate triangle with its
 * plane, inward edge normals, centroid, bounding radius and box. Ray and Sweep then test each
 * triangle in turn and report the earliest contact. They also flag a result as ambiguous when some
 * triangle came within a small margin of deciding otherwise.
 */
#include "Support/LevelSoup.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Geometry is done in double, even though vertices are floats.
struct tD3 {
    double x, y, z;
};
tD3 D(const tVector3& v) { return {v.x, v.y, v.z}; }
tD3 D(const tOctVertex& v) { return {v.x, v.y, v.z}; }
// Reads back the double arrays stored in tTri.
tD3 D(const double* v) { return {v[0], v[1], v[2]}; }
void Put(double* out, const tD3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
tD3 operator-(tD3 a, tD3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
tD3 operator+(tD3 a, tD3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
tD3 operator*(tD3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(tD3 a, tD3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
tD3 Cross(tD3 a, tD3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(tD3 a) { return std::sqrt(Dot(a, a)); }

// A zero normal is kept as it is. Texture coordinates project from above at a tenth of the
// position, so (20, y, 30) gets (2, 3).
tOctVertex Vtx(float x, float y, float z, tD3 normal)
{
    double l = Len(normal);
    if (l > 0)
        normal = normal * (1 / l);
    return {x, y, z, (float)normal.x, (float)normal.y, (float)normal.z, x * 0.1f, z * 0.1f};
}

// Adds the triangle wound so its face normal, (b - a) x (c - a), points along `out`.
void Add(tLevelSoup& soup, const tOctVertex& a, const tOctVertex& b, const tOctVertex& c, tD3 out, int shader)
{
    // When the face normal is zero or at right angles to out, the test is still >= 0, so the order
    // given is kept.
    tD3 n = Cross(D(b) - D(a), D(c) - D(a));
    if (Dot(n, out) >= 0)
        soup.triangles.push_back({{a, b, c}, shader});
    else
        soup.triangles.push_back({{a, c, b}, shader});
}

// Finds the closest point by testing, in turn, the regions of vertex a, vertex b, edge ab, vertex
// c, edge ac and edge bc. A point in none of them projects into the face.
tD3 ClosestOnTri(tD3 p, tD3 a, tD3 b, tD3 c)
{
    tD3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // p lies behind a along both edges, so a is the closest point.
    if (d1 <= 0 && d2 <= 0)
        return a;
    tD3 bp = p - b;
    double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc is the barycentric weight of c. When it is not positive and p projects between a and b,
    // the answer lies on edge ab at d1 / (d1 - d3) along it.
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    tD3 cp = p - c;
    double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // In the face, the weights of b and c are vb and vc over their sum with va. A point straight
    // above the centroid has three equal weights and projects to the centroid.
    double den = 1 / (va + vb + vc);
    return a + ab * (vb * den) + ac * (vc * den);
}

}  // namespace

bool tLevelSoup::Clear(const tVector3& p, float radius) const
{
    // The test compares against the highest terrain sample, not the height under p. With groundTop
    // 3 and radius 1, p.y = 4 is already not clear.
    if (p.y - radius <= groundTop)
        return false;
    // A ball touching a rock's recorded sphere, or exactly meeting it, counts as blocked.
    for (const tBall& b : balls)
        if (Len(D(p) - D(b.centre)) <= b.radius + radius)
            return false;
    // Each crate is tested as its box grown by the radius on every side, so the corners block a
    // little farther out than a true sphere would.
    for (const tCrate& c : crates)
        if (p.x > c.lo.x - radius && p.x < c.hi.x + radius && p.y > c.lo.y - radius && p.y < c.hi.y + radius &&
            p.z > c.lo.z - radius && p.z < c.hi.z + radius)
            return false;
    return true;
}

tLevelSoup MakeLevelSoup(int triangles, uint32_t seed)
{
    // The same seed gives the same soup with the same standard library.
    std::mt19937 rng(seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    tLevelSoup soup;
    // Positions in this list are the shader numbers given to Add: 0 for terrain, 1 for crates and
    // 2 for rocks.
    soup.shaders = {"Rock", "Hull", "Glass"};
    // Terrain: 60% of the triangles, quads of 2 units, heights up to 3.
    const int n = std::max(2, (int)std::sqrt(0.6 * triangles / 2));
    const float step = 2;
    // For 10000 triangles, n = floor(sqrt(3000)) = 54, giving 55 x 55 heights and 5832 terrain
    // triangles. The floor of 2 gives at least 8.
    std::vector<float> height((size_t)(n + 1) * (n + 1));
    // groundTop ends as the highest height sample.
    soup.groundTop = -1e30f;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            // The wave reaches at most 2.5 either way, plus noise of 0 to 0.5, so heights lie
            // within about -2.5 to 3.
            float h = 2.5f * std::sin(x * 0.21f) * std::cos(z * 0.13f) + uni(0, 0.5f);
            height[(size_t)z * (n + 1) + x] = h;
            soup.groundTop = std::max(soup.groundTop, h);
        }
    auto ground = [&](int x, int z) {
        // Every ground vertex gets a straight-up normal, whatever the slope.
        return Vtx(x * step, height[(size_t)z * (n + 1) + x], z * step, {0, 1, 0});
    };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Each cell becomes two triangles, both turned to face +y.
            Add(soup, ground(x, z), ground(x, z + 1), ground(x + 1, z + 1), {0, 1, 0}, 0);
            Add(soup, ground(x, z), ground(x + 1, z + 1), ground(x + 1, z), {0, 1, 0}, 0);
        }
    // In the 10000 example, size is 108.
    const float size = n * step;
    // Crates: 40 boxes of 12 triangles.
    for (int i = 0; i < 40; ++i) {
        // Centres stay 5 in from the edges and at least 4 above groundTop. Half-heights are below
        // 3, so every box's bottom is more than 1 above the highest ground.
        tD3 c = {uni(5, size - 5), uni(soup.groundTop + 4, 40), uni(5, size - 5)};
        // These are half-extents: each box is 1 to 6 units along each axis.
        tD3 h = {uni(0.5f, 3), uni(0.5f, 3), uni(0.5f, 3)};
        auto corner = [&](int k) {
            // Bits 0, 1 and 2 of k pick the sign of x, y and z, so corner 0 is all-minus and
            // corner 7 is all-plus. Each normal points from the centre to its corner.
            tD3 d = {k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z};
            return Vtx((float)(c.x + d.x), (float)(c.y + d.y), (float)(c.z + d.z), d);
        };
        // Each face names four corners in a ring, and outs gives its outward axis. Add fixes the
        // winding, so the order of the ring is free.
        static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        static const tD3 outs[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (int f = 0; f < 6; ++f) {
            const int* q = faces[f];
            Add(soup, corner(q[0]), corner(q[1]), corner(q[2]), outs[f], 1);
            Add(soup, corner(q[0]), corner(q[2]), corner(q[3]), outs[f], 1);
        }
        // Corners 0 and 7 are the box's minimum and maximum, which Clear tests against.
        const tOctVertex lo = corner(0), hi = corner(7);
        soup.crates.push_back({{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}});
    }
    // Rocks: lumpy spheres of 16 slices by 12 stacks until the budget is spent.
    const int slices = 16, stacks = 12;
    // One rock adds 2 x 16 x 11 = 352 triangles: 32 at the poles and 320 in 10 bands. A rock is
    // added only while it fits the budget; in the 10000 example, 5832 + 480 crate triangles leave
    // room for 10 rocks, 9832 in all. If terrain and crates already exceed the budget, no rocks
    // are made.
    while ((int)soup.triangles.size() + 2 * slices * (stacks - 1) <= triangles) {
        const float radius = uni(2, 7);
        // The centre stays a radius from the edges and at least radius + 2 above groundTop.
        tD3 c = {uni(radius, size - radius), uni(soup.groundTop + radius + 2, 60), uni(radius, size - radius)};
        std::vector<tOctVertex> v;
        auto at = [&](double polar, double azimuth) {
            tD3 d = {std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
            // Each vertex draws its own radius factor, which makes the lumps. The normal stays the
            // direction on the unit sphere.
            double r = radius * uni(0.8f, 1.0f);
            return Vtx((float)(c.x + d.x * r), (float)(c.y + d.y * r), (float)(c.z + d.z * r), d);
        };
        const double pi = 3.14159265358979;
        // Vertex 0 is the top pole (polar 0 gives straight up), followed by 11 rings of 16 and
        // then the bottom pole: 178 vertices.
        v.push_back(at(0, 0));
        for (int k = 1; k < stacks; ++k)
            for (int s = 0; s < slices; ++s)
                v.push_back(at(pi * k / stacks, 2 * pi * s / slices));
        v.push_back(at(pi, 0));
        // s wraps around, so s + 1 on the last slice closes the ring back to slice 0.
        auto ring = [&](int k, int s) { return v[1 + (size_t)(k - 1) * slices + (s % slices)]; };
        // The outward direction runs from the rock's centre to the triangle's centroid, which
        // keeps the winding outward despite the lumps.
        auto out = [&](const tOctVertex& a, const tOctVertex& b, const tOctVertex& d) {
            return (D(a) + D(b) + D(d)) * (1.0 / 3) - c;
        };
        for (int s = 0; s < slices; ++s) {
            Add(soup, v.front(), ring(1, s), ring(1, s + 1), out(v.front(), ring(1, s), ring(1, s + 1)), 2);
            Add(soup, v.back(), ring(stacks - 1, s), ring(stacks - 1, s + 1),
                out(v.back(), ring(stacks - 1, s), ring(stacks - 1, s + 1)), 2);
            for (int k = 1; k + 1 < stacks; ++k) {
                Add(soup, ring(k, s), ring(k + 1, s), ring(k + 1, s + 1), out(ring(k, s), ring(k + 1, s), ring(k + 1, s + 1)), 2);
                Add(soup, ring(k, s), ring(k + 1, s + 1), ring(k, s + 1), out(ring(k, s), ring(k + 1, s + 1), ring(k, s + 1)), 2);
            }
        }
        soup.balls.push_back({{(float)c.x, (float)c.y, (float)c.z}, radius});
    }
    // The bounds cover every vertex of every triangle.
    std::fill(soup.lo, soup.lo + 3, 1e30f);
    std::fill(soup.hi, soup.hi + 3, -1e30f);
    for (const tOctTriangle& t : soup.triangles)
        for (const tOctVertex& v : t.v) {
            const float p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
                soup.lo[a] = std::min(soup.lo[a], p[a]), soup.hi[a] = std::max(soup.hi[a], p[a]);
        }
    return soup;
}

cLevelScan::cLevelScan(const std::vector<tOctTriangle>& triangles)
{
    for (const tOctTriangle& t : triangles) {
        tTri x;
        const tD3 a = D(t.v[0]), b = D(t.v[1]), c = D(t.v[2]);
        // The normal follows the stored winding, so the sides of the plane match the order in
        // which the vertices were given.
        tD3 n = Cross(b - a, c - a);
        const double l = Len(n);
        if (!(l > 0))
            continue;  // no face to cross; its edges belong to neighbours too
        n = n * (1 / l);
        const tD3 v[3] = {a, b, c};
        tD3 mid = (a + b + c) * (1.0 / 3);
        x.bound = 0;
        for (int k = 0; k < 3; ++k) {
            // n crossed with edge k points into the triangle in its plane, because n comes from
            // the same winding. Its dot product with x - v[k] is the in-plane distance from that
            // edge.
            tD3 in = Cross(n, v[(k + 1) % 3] - v[k]);
            in = in * (1 / Len(in));
            Put(x.v[k], v[k]);
            Put(x.inward[k], in);
            x.bound = std::max(x.bound, Len(v[k] - mid));
            const float p[3] = {t.v[k].x, t.v[k].y, t.v[k].z};
            for (int ax = 0; ax < 3; ++ax) {
                // The first vertex seeds the box, and the next two widen it.
                x.lo[ax] = k ? std::min(x.lo[ax], p[ax]) : p[ax];
                x.hi[ax] = k ? std::max(x.hi[ax], p[ax]) : p[ax];
            }
        }
        Put(x.n, n);
        Put(x.mid, mid);
        tris.push_back(x);
    }
}


// Only a crossing from the front (s0 > 0) onto or behind the plane (s1 <= 0) inside the triangle
// is a hit, so back faces never stop the ray. The fraction runs from 0 at from to 1 at to.
cLevelScan::tHit cLevelScan::Ray(const tVector3& from, const tVector3& to) const
{
    const double margin = 1e-3;
    const tD3 f = D(from), t = D(to), d = t - f;
    // The segment's box, grown by 0.01, rejects triangles cheaply before any plane test.
    const float lo[3] = {std::min(from.x, to.x) - 0.01f, std::min(from.y, to.y) - 0.01f, std::min(from.z, to.z) - 0.01f};
    const float hi[3] = {std::max(from.x, to.x) + 0.01f, std::max(from.y, to.y) + 0.01f, std::max(from.z, to.z) + 0.01f};
    tHit best;
    double nearDecision = INFINITY;  // the nearest fraction where a triangle was almost decided otherwise
    for (const tTri& tri : tris) {
        if (tri.hi[0] < lo[0] || tri.lo[0] > hi[0] || tri.hi[1] < lo[1] || tri.lo[1] > hi[1] || tri.hi[2] < lo[2] ||
            tri.lo[2] > hi[2])
            continue;
        const tD3 n = D(tri.n), a = D(tri.v[0]);
        const double s0 = Dot(n, f - a), s1 = Dot(n, t - a);
        // A triangle is dropped only when the segment starts clearly behind it or ends clearly in
        // front of it. Near-plane cases stay in so they can mark ambiguity.
        if (s0 <= -margin || s1 >= margin)
            continue;
        const bool crosses = s0 > 0 && s1 <= 0;
        // The fraction is where the segment meets the plane: s0 = 3 and s1 = -1 give 0.75. When s0
        // - s1 is not positive, 0 is used.
        const double frac = s0 - s1 > 0 ? s0 / (s0 - s1) : 0;
        const tD3 x = f + d * frac;
        // Distances from the edges within the plane, positive inside.
        double inside = INFINITY;
        // inside is the least of the three edge distances. It is negative outside the triangle.
        for (int e = 0; e < 3; ++e)
            inside = std::min(inside, Dot(D(tri.inward[e]),
                                          x - D(tri.v[e])));
        if (inside <= -margin)
            continue;
        // Lying within the margin of an edge, or having an end within the margin of the plane,
        // means rounding could flip the outcome, so the fraction is noted.
        if (std::fabs(inside) < margin || std::fabs(s0) < margin || std::fabs(s1) < margin)
            nearDecision = std::min(nearDecision, frac);
        // The earliest crossing inside the triangle, edges included, wins.
        if (crosses && inside >= 0 && (!best.hit || frac < best.fraction)) {
            best.hit = true;
            best.fraction = frac;
            best.point = {(float)x.x, (float)x.y, (float)x.z};
        }
    }
    // The result is ambiguous if a near decision came with no hit, or at or before the hit plus a
    // slack in fraction units. A segment of length 10 has a slack of 1e-4.
    best.ambiguous = nearDecision < INFINITY && (!best.hit || nearDecision <= best.fraction + margin / Len(d));
    return best;
}

// A ball of the given radius moves from from to to. For each nearby triangle, the closest approach
// is found first, then the earliest t at which the distance drops to the radius. t runs from 0 to
// 1.
cLevelScan::tSweep cLevelScan::Sweep(const tVector3& from, const tVector3& to, float radius) const
{
    const double margin = 1e-3, r = radius;
    const tD3 f = D(from), d = D(to) - D(from);
    const double len = Len(d);
    // The move's box is grown by the radius plus 0.01.
    const float reach = radius + 0.01f;
    const float lo[3] = {std::min(from.x, to.x) - reach, std::min(from.y, to.y) - reach, std::min(from.z, to.z) - reach};
    const float hi[3] = {std::max(from.x, to.x) + reach, std::max(from.y, to.y) + reach, std::max(from.z, to.z) + reach};
    tSweep best;
    double graze = INFINITY;
    for (const tTri& tri : tris) {
        if (tri.hi[0] < lo[0] || tri.lo[0] > hi[0] || tri.hi[1] < lo[1] || tri.lo[1] > hi[1] || tri.hi[2] < lo[2] ||
            tri.lo[2] > hi[2])
            continue;
        const tD3 a = D(tri.v[0]), b = D(tri.v[1]),
                    c = D(tri.v[2]), mid = D(tri.mid);
        // The triangle's bounding sphere against the swept segment.
        double u = len > 0 ? std::clamp(Dot(mid - f, d) / (len * len), 0.0, 1.0) : 0;
        // u is where the move comes nearest the centroid, or 0 for a move of zero length. If even
        // there the ball is farther than the triangle's bounding radius plus r plus margin, the
        // triangle is skipped.
        if (Len(f + d * u - mid) > tri.bound + r + margin)
            continue;
        auto dist = [&](double t) {
            const tD3 p = f + d * t;
            return Len(p - ClosestOnTri(p, a, b, c));
        };
        // The distance is convex along the move: its minimum by golden section.
        double l = 0, h = 1;
        // The bracket shrinks by this factor each step. After 60 steps it is about 3e-13 of the
        // move wide.
        const double g = 0.6180339887498949;
        double x1 = h - g * (h - l), x2 = l + g * (h - l), f1 = dist(x1), f2 = dist(x2);
        for (int k = 0; k < 60; ++k) {
            if (f1 < f2) {
                h = x2, x2 = x1, f2 = f1, x1 = h - g * (h - l), f1 = dist(x1);
            } else {
                l = x1, x1 = x2, f1 = f2, x2 = l + g * (h - l), f2 = dist(x2);
            }
        }
        double tMin = (l + h) / 2, fMin = dist(tMin);
        // The end of the move is checked directly, in case the distance is still falling there.
        if (dist(1) < fMin)
            tMin = 1, fMin = dist(1);
        // The ball never comes within r + margin of this triangle, so there is no contact.
        if (fMin > r + margin)
            continue;
        // A minimum within the margin of r is a graze. It marks ambiguity, and it counts as a hit
        // only when the distance actually reaches r.
        if (std::fabs(fMin - r) <= margin) {
            graze = std::min(graze, tMin);
            if (fMin > r)
                continue;
        }
        // Decreasing up to the minimum: the first touch by bisection.
        double below = 0, above = tMin;
        // Fifty halvings narrow [0, tMin] to tMin / 2^50. When the ball already touches at t = 0,
        // above converges to 0.
        for (int k = 0; k < 50; ++k) {
            double m = (below + above) / 2;
            (dist(m) > r ? below : above) = m;
        }
        // The earliest touch over all triangles wins.
        if (!best.hit || above < best.t) {
            best.hit = true;
            best.t = above;
        }
    }
    // The test matches Ray's, with the slack measured along the move. The length is floored at
    // 1e-9 so a move of zero length does not divide by zero.
    best.ambiguous = graze < INFINITY && (!best.hit || graze <= best.t + margin / std::max(len, 1e-9));
    return best;
}
