/*
 * Turns a triangle soup into an octree for a level mesh held by a cOctKeeper. BuildOctree checks
 * the triangles and clears the keeper; the builder then lays a uniform grid of root cells over the
 * bounds, cuts each triangle into pieces per cell, splits crowded cells into eight children down
 * to a depth limit, links every node to its face neighbours, and writes each shader's pieces as
 * index ranges over a shared pool of at most 65536 vertices. Links exist before snodes are
 * assigned, and the keeper's collision data is computed before each emitted triangle takes the
 * normal of the triangle it came from. BuildLevelMesh installs the result in a mesh with its
 * bounds.
 */
#include "Mesh/OctBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Core/Exceptions.h"
#include "Mesh/Mesh.h"
#include "Mesh/OctKeeper.h"

namespace {

// A triangle clipped to a box is a convex polygon of at most nine corners.
struct tPoly {
    // n 0 marks an empty piece, which callers drop.
    int n = 0;
    int shader = 0;
    int source = 0;  // the soup's triangle it was cut from
    // Room for twelve corners; Split silently drops any beyond that.
    tOctVertex v[12];
};

// Any axis other than 0 or 1 reads z.
float Coord(const tOctVertex& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetCoord(tOctVertex& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// The point where the edge crosses the plane, computed from the lower end so that both
// triangles sharing the edge, whichever way they run along it, get the very same vertex.
tOctVertex Cut(const tOctVertex& p, const tOctVertex& q, int axis, float value)
{
    const bool pLow = Coord(p, axis) < Coord(q, axis);
    const tOctVertex& lo = pLow ? p : q;
    const tOctVertex& hi = pLow ? q : p;
    // Only edges whose ends lie strictly on opposite sides are cut, so the divisor is never zero.
    // Example: lo x 0, hi x 4 and value 1 give t 0.25 for all eight floats; the coordinate is then
    // set to value exactly and the normal rescaled to unit length.
    const float t = (value - Coord(lo, axis)) / (Coord(hi, axis) - Coord(lo, axis));
    const float* a = &lo.x;
    const float* b = &hi.x;
    tOctVertex x;
    float* o = &x.x;
    for (int i = 0; i < 8; ++i)
        o[i] = a[i] + t * (b[i] - a[i]);
    SetCoord(x, axis, value);
    float len = std::sqrt(x.nx * x.nx + x.ny * x.ny + x.nz * x.nz);
    if (len > 0)
        x.nx /= len, x.ny /= len, x.nz /= len;
    return x;
}

// Splits at the plane coordinate == value. A polygon lying in the plane goes above only, so
// it is drawn once.
void Split(const tPoly& in, int axis, float value, tPoly* below, tPoly* above)
{
    below->n = above->n = 0;
    below->shader = above->shader = in.shader;
    below->source = above->source = in.source;
    bool inPlane = true;
    for (int i = 0; i < in.n; ++i)
        inPlane = inPlane && Coord(in.v[i], axis) == value;
    if (inPlane) {
        *above = in;
        return;
    }
    // A corner on the plane goes to both sides. Example: (0,0), (4,0), (0,4) cut at x 2 gives
    // below (0,0), (2,0), (2,2), (0,4) and above (2,0), (4,0), (2,2).
    for (int i = 0; i < in.n; ++i) {
        const tOctVertex& p = in.v[i];
        const tOctVertex& q = in.v[(i + 1) % in.n];
        const float dp = Coord(p, axis) - value, dq = Coord(q, axis) - value;
        if (dp <= 0 && below->n < 12)
            below->v[below->n++] = p;
        if (dp >= 0 && above->n < 12)
            above->v[above->n++] = p;
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            tOctVertex x = Cut(p, q, axis, value);
            if (below->n < 12)
                below->v[below->n++] = x;
            if (above->n < 12)
                above->v[above->n++] = x;
        }
    }
    // Fewer than three corners has no area, so that side is emptied.
    if (below->n < 3)
        below->n = 0;
    if (above->n < 3)
        above->n = 0;
}

struct tVertexKey {
    tOctVertex v;
    // Bytewise, so 0 and -0 are different vertices; BuildOctree has already rejected values that
    // are not finite.
    bool operator==(const tVertexKey& o) const { return std::memcmp(&v, &o.v, sizeof v) == 0; }
};
struct tVertexHash {
    size_t operator()(const tVertexKey& k) const
    {
        // Hashes the same 32 bytes the equality compares, one 32-bit word at a time.
        uint32_t w[8];
        std::memcpy(w, &k.v, sizeof w);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t x : w)
            h = (h ^ x) * 1099511628211ull;
        return (size_t)h;
    }
};

class cTreeBuilder {
public:
    cTreeBuilder(const tOctBuildParams& p, int shaderCount, cOctKeeper* o) : params(p), shaders(shaderCount), oct(o) {}

    int Build(const std::vector<tOctTriangle>& triangles, std::string* error);

private:
    // Held by reference, so the builder must not outlive the parameters it was given.
    const tOctBuildParams& params;
    const int shaders;
    cOctKeeper* oct;
    // Both grow with oct->nodes and share its numbering; only leaves keep pieces.
    std::vector<std::vector<tPoly>> leafPolys;  // by node
    std::vector<int> depthOf;                   // by node
    std::vector<tOctVertex> vertices;
    std::unordered_map<tVertexKey, int, tVertexHash> vertexIndex;
    std::vector<uint16_t> indices;
    // One entry per emitted triangle, in emit order, naming the input triangle it was cut from.
    std::vector<int> sources;  // by emitted triangle
    bool tooManyVertices = false;

    void MakeGrid(const std::vector<tOctTriangle>& triangles);
    void Node(int node, std::vector<tPoly> polys, int depth);
    void Link();
    void Emit(int node, int shader);
    int Vertex(const tOctVertex& v);
};

void cTreeBuilder::MakeGrid(const std::vector<tOctTriangle>& triangles)
{
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const tOctTriangle& t : triangles)
        for (const tOctVertex& v : t.v)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], Coord(v, a));
                hi[a] = std::max(hi[a], Coord(v, a));
            }
    const float longest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // At most 64 cells along an axis: deeper detail comes from splitting.
    float cell = params.cell > 0 ? params.cell : longest / 16;
    // Example: longest extent 128 gives a default cell of 8, and a requested cell of 1 is raised
    // to 2; a soup with no extent gets cell 1.
    cell = std::max(cell, longest / 64);
    if (!(cell > 0))
        cell = 1;
    tOctHeader& h = oct->header;
    h = tOctHeader{};
    h.cell = cell;
    for (int a = 0; a < 3; ++a) {
        // The loop covers rounding after ceil: extent 10 with cell 3 gives 4 cells and a box 12
        // wide.
        int n = std::max(1, (int)std::ceil((hi[a] - lo[a]) / cell));
        while (lo[a] + n * cell < hi[a])
            ++n;
        h.n[a] = n;
        h.box[a] = lo[a];
        h.box[a + 3] = lo[a] + n * cell;
    }
    h.roots = h.n[0] * h.n[1] * h.n[2];
    oct->haveHeader = true;

    // Each triangle cut into slabs along x, those along y, those along z: every cut face is
    // made once, so the pieces on its two sides share their corners exactly.
    std::vector<std::vector<tPoly>> cells(h.roots);
    auto cellOf = [&](float v, int a) {
        float f = (v - h.box[a]) / cell;
        // Clamped into 0..n-1; !(f > 0) also catches NaN.
        return !(f > 0) ? 0 : f >= (float)h.n[a] ? h.n[a] - 1 : (int)f;
    };
    std::vector<std::pair<tPoly, int>> stage, next;
    for (const tOctTriangle& t : triangles) {
        tPoly p;
        p.n = 3;
        p.shader = t.shader;
        p.source = (int)(&t - triangles.data());
        std::copy(t.v, t.v + 3, p.v);
        stage.assign(1, {p, 0});
        for (int a = 0; a < 3; ++a) {
            next.clear();
            // Root cells are numbered x fastest, then y, then z; at adds each axis's cell times
            // its stride.
            const int stride = a == 0 ? 1 : a == 1 ? h.n[0] : h.n[0] * h.n[1];
            for (auto& [piece, at] : stage) {
                float mn = INFINITY, mx = -INFINITY;
                for (int i = 0; i < piece.n; ++i)
                    mn = std::min(mn, Coord(piece.v[i], a)), mx = std::max(mx, Coord(piece.v[i], a));
                int c0 = cellOf(mn, a), c1 = cellOf(mx, a);
                tPoly rest = piece, below, above;
                // A piece spanning cells 1 to 3 is cut at the boundaries above cells 1 and 2, one
                // piece per cell; a piece lying on a boundary goes to the upper cell.
                for (int c = c0; c < c1 && rest.n; ++c) {
                    Split(rest, a, h.box[a] + (c + 1) * cell, &below, &above);
                    if (below.n)
                        next.push_back({below, at + c * stride});
                    rest = above;
                }
                if (rest.n)
                    next.push_back({rest, at + c1 * stride});
            }
            stage.swap(next);
        }
        for (auto& [piece, at] : stage)
            cells[at].push_back(piece);
    }
    oct->nodes.assign(h.roots, tONode{});
    leafPolys.assign(h.roots, {});
    depthOf.assign(h.roots, 0);
    for (int z = 0; z < h.n[2]; ++z)
        for (int y = 0; y < h.n[1]; ++y)
            for (int x = 0; x < h.n[0]; ++x) {
                int i = (z * h.n[1] + y) * h.n[0] + x;
                // Root boxes are set before any Node call, since splitting reads the parent's box.
                float* b = oct->nodes[i].box;
                b[0] = h.box[0] + x * cell, b[1] = h.box[1] + y * cell, b[2] = h.box[2] + z * cell;
                b[3] = b[0] + cell, b[4] = b[1] + cell, b[5] = b[2] + cell;
            }
    for (int i = 0; i < h.roots; ++i)
        Node(i, std::move(cells[i]), 0);
}

void cTreeBuilder::Node(int node, std::vector<tPoly> polys, int depth)
{
    {
        // The reference is dropped before the resize below, which can move oct->nodes; the
        // parent's box is copied for the same reason.
        tONode& n = oct->nodes[node];
        std::fill(n.neighbour, n.neighbour + 6, -1);
        n.firstChild = -1;
        n.firstSNode = -1;
        n.stamp = 0;
        n.flags = polys.empty() ? 0 : OCT_TRIS;
    }
    // A cell becomes a leaf when its pieces fit leafBudget or depth reaches the smaller of
    // maxDepth and kMaxOctDepth - 1.
    if ((int)polys.size() <= params.leafBudget || depth >= std::min(params.maxDepth, kMaxOctDepth - 1)) {
        leafPolys[node] = std::move(polys);
        return;
    }
    // The eight children take consecutive numbers from first and are made even when empty; empty
    // ones get no OCT_TRIS.
    const int first = (int)oct->nodes.size();
    oct->nodes.resize(first + 8);
    leafPolys.resize(first + 8);
    depthOf.resize(first + 8, depth + 1);
    float box[6];
    std::memcpy(box, oct->nodes[node].box, sizeof box);
    const float mid[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    oct->nodes[node].firstChild = first;
    oct->nodes[node].flags |= OCT_SPLIT;
    std::vector<tPoly> octant[8];
    for (const tPoly& p : polys) {
        tPoly x[2], y[2][2], z[2][2][2];
        Split(p, 0, mid[0], &x[0], &x[1]);
        for (int i = 0; i < 2; ++i) {
            if (!x[i].n)
                continue;
            Split(x[i], 1, mid[1], &y[i][0], &y[i][1]);
            for (int j = 0; j < 2; ++j) {
                if (!y[i][j].n)
                    continue;
                Split(y[i][j], 2, mid[2], &z[i][j][0], &z[i][j][1]);
                // Octant bits: 1 upper x, 2 upper y, 4 upper z, the numbering the child boxes and
                // Link also use.
                for (int k = 0; k < 2; ++k)
                    if (z[i][j][k].n)
                        octant[i | j << 1 | k << 2].push_back(z[i][j][k]);
            }
        }
    }
    // The parent's pieces are freed before recursing; Emit reaches them through the children.
    polys.clear();
    polys.shrink_to_fit();
    for (int k = 0; k < 8; ++k) {
        float* b = oct->nodes[first + k].box;
        for (int a = 0; a < 3; ++a) {
            bool upper = (k >> a) & 1;
            b[a] = upper ? mid[a] : box[a];
            b[a + 3] = upper ? box[a + 3] : mid[a];
        }
        Node(first + k, std::move(octant[k]), depth + 1);
    }
}

// Root cells link across the grid; a child links to its sibling inside the parent, or across
// the parent's face to the same-sized child there, or else to the coarser node itself.
void cTreeBuilder::Link()
{
    std::vector<tONode>& nodes = oct->nodes;
    const tOctHeader& h = oct->header;
    for (int z = 0; z < h.n[2]; ++z)
        for (int y = 0; y < h.n[1]; ++y)
            for (int x = 0; x < h.n[0]; ++x) {
                const int c[3] = {x, y, z}, stride[3] = {1, h.n[0], h.n[0] * h.n[1]};
                const int i = (z * h.n[1] + y) * h.n[0] + x;
                for (int a = 0; a < 3; ++a) {
                    // Faces 0 to 2 look to the lower x, y, z side and 3 to 5 to the upper; grid
                    // edges get -1.
                    nodes[i].neighbour[a] = c[a] > 0 ? i - stride[a] : -1;
                    nodes[i].neighbour[a + 3] = c[a] + 1 < h.n[a] ? i + stride[a] : -1;
                }
            }
    // Children always have larger numbers than their parent, so each parent's links are final
    // before its children read them.
    for (size_t p = 0; p < nodes.size(); ++p) {
        const int first = nodes[p].firstChild;
        if (first < 0)
            continue;
        for (int k = 0; k < 8; ++k)
            for (int f = 0; f < 6; ++f) {
                const int a = f % 3, bit = (k >> a) & 1;
                const bool upperFace = f >= 3;
                int& link = nodes[first + k].neighbour[f];
                // Example: child 1 (upper x) links face 0 to sibling 0, and face 3 to the
                // neighbour's child 0 when that neighbour is split at the same depth, else to the
                // neighbour itself.
                if (upperFace != (bit == 1)) {
                    link = first + (k ^ (1 << a));
                    continue;
                }
                const int across = nodes[p].neighbour[f];
                link = across;
                if (across >= 0 && nodes[across].firstChild >= 0 && depthOf[across] == depthOf[p])
                    link = nodes[across].firstChild + (k ^ (1 << a));
            }
    }
}

int cTreeBuilder::Vertex(const tOctVertex& v)
{
    auto it = vertexIndex.find({v});
    if (it != vertexIndex.end())
        return it->second;
    // Past 65536 distinct vertices the flag is set and 0 returned; Build then fails, since indices
    // are 16-bit.
    if (vertices.size() >= 65536) {
        tooManyVertices = true;
        return 0;
    }
    vertices.push_back(v);
    vertexIndex.emplace(tVertexKey{v}, (int)vertices.size() - 1);
    return (int)vertices.size() - 1;
}

// The pieces of one shader under the node, depth first: a node's range holds its children's,
// so a node wholly in view draws with one call.
void cTreeBuilder::Emit(int node, int shader)
{
    const tONode n = oct->nodes[node];
    if (!(n.flags & OCT_TRIS))
        return;
    // The range starts before the children emit, so it covers theirs; Build runs one shader over
    // all roots at a time, keeping each shader's ranges together.
    const int start = (int)indices.size();
    if (n.firstChild >= 0) {
        for (int k = 0; k < 8; ++k)
            Emit(n.firstChild + k, shader);
    } else {
        for (const tPoly& p : leafPolys[node]) {
            if (p.shader != shader)
                continue;
            // A fan from corner 0: n corners give n - 2 triangles, so five give three.
            for (int i = 1; i + 1 < p.n; ++i) {
                const tOctVertex& a = p.v[0];
                const tOctVertex& b = p.v[i];
                const tOctVertex& c = p.v[i + 1];
                // Slivers of no area would only add triangles with no normal.
                float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
                float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
                if (cx == 0 && cy == 0 && cz == 0)
                    continue;
                indices.push_back((uint16_t)Vertex(a));
                indices.push_back((uint16_t)Vertex(b));
                indices.push_back((uint16_t)Vertex(c));
                sources.push_back(p.source);
            }
        }
    }
    const int count = (int)indices.size() - start;
    // Written for every shader of a node with pieces, even when the count is 0.
    tSNode& s = oct->snodes[n.firstSNode + shader];
    s = tSNode{};
    s.v[0] = s.v[1] = count;
    s.v[4] = start;
    s.v[5] = start / 3;
    s.v[6] = count / 3;
    s.v[7] = -1;
}

int cTreeBuilder::Build(const std::vector<tOctTriangle>& triangles, std::string* error)
{
    MakeGrid(triangles);
    Link();
    int withTriangles = 0;
    // With three shaders, the second node with pieces owns snodes 3 to 5, one per shader.
    for (tONode& n : oct->nodes)
        if (n.flags & OCT_TRIS)
            n.firstSNode = shaders * withTriangles++;
    oct->snodes.assign((size_t)shaders * withTriangles, tSNode{});
    for (int s = 0; s < shaders; ++s)
        for (int r = 0; r < oct->header.roots; ++r)
            Emit(r, s);
    if (tooManyVertices) {
        *error = "more than 65536 vertices after cutting the level into cells (a coarser grid or a smaller level)";
        return 0;
    }
    if (indices.empty()) {
        *error = "no triangle with an area";
        return 0;
    }
    // 32 bytes per vertex, copied raw.
    oct->vertices.resize(vertices.size() * 32);
    std::memcpy(oct->vertices.data(), vertices.data(), oct->vertices.size());
    oct->indices = std::move(indices);
    // Runs on the finished vertices and indices, and SetNormal must follow it; triangle t of
    // sources is index triple t.
    if (!oct->ComputeCollision()) {
        *error = "the built tree did not pass the octree's own checks";
        return 0;
    }
    // A thin piece's own corners, rounded where they were cut, tilt its plane; the whole
    // triangle's normal keeps contacts on the true surface.
    for (size_t t = 0; t < sources.size(); ++t) {
        const tOctVertex* v = triangles[sources[t]].v;
        // Computed in double from the uncut triangle; a source with no area keeps whatever
        // ComputeCollision gave it.
        double ux = (double)v[1].x - v[0].x, uy = (double)v[1].y - v[0].y, uz = (double)v[1].z - v[0].z;
        double wx = (double)v[2].x - v[0].x, wy = (double)v[2].y - v[0].y, wz = (double)v[2].z - v[0].z;
        double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        double l = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (l > 0)
            oct->SetNormal((int)t, {(float)(nx / l), (float)(ny / l), (float)(nz / l)});
    }
    return 1;
}

}  // namespace

int BuildOctree(const std::vector<tOctTriangle>& triangles, const std::vector<std::string>& shaderNames,
                const tOctBuildParams& params, cOctKeeper* oct, std::string* error)
{
    TRACE_BEGIN("BuildOctree");
    std::string ignored;
    // A null error still lets the checks write their message.
    if (!error)
        error = &ignored;
    if (triangles.empty()) {
        *error = "no triangles";
        return 0;
    }
    // The checks come before the keeper is cleared, so bad input leaves it as it was; a later
    // failure leaves it partly rebuilt.
    for (size_t i = 0; i < triangles.size(); ++i) {
        const tOctTriangle& t = triangles[i];
        if (t.shader < 0 || t.shader >= (int)shaderNames.size()) {
            *error = "triangle " + std::to_string(i) + " names shader " + std::to_string(t.shader) + " of " +
                     std::to_string(shaderNames.size());
            return 0;
        }
        // All eight floats of each vertex must be finite, not only the position.
        for (const tOctVertex& v : t.v)
            for (const float* f = &v.x; f < &v.x + 8; ++f)
                if (!std::isfinite(*f)) {
                    *error = "triangle " + std::to_string(i) + " has a coordinate that is not finite";
                    return 0;
                }
    }
    oct->ReleaseBuf();
    oct->ReleaseCol();
    oct->vertices.clear();
    oct->indices.clear();
    oct->nodes.clear();
    oct->snodes.clear();
    oct->shaders.assign(shaderNames.size(), 0);
    oct->shaderNames = shaderNames;
    cTreeBuilder builder(params, (int)shaderNames.size(), oct);
    return builder.Build(triangles, error);
    TRACE_END;
    return 0;
}

int BuildLevelMesh(cMeshBig* mesh, const std::vector<tOctTriangle>& triangles,
                   const std::vector<std::string>& shaderNames, const tOctBuildParams& params, std::string* error)
{
    // On failure the mesh ends with no octree rather than the old one.
    delete mesh->oct;
    mesh->oct = new cOctKeeper;
    if (!BuildOctree(triangles, shaderNames, params, mesh->oct, error)) {
        delete mesh->oct;
        mesh->oct = nullptr;
        return 0;
    }
    const float* b = mesh->oct->header.box;
    // Corner 0 the maximum, corner 6 the minimum.
    const tVector3 c[8] = {{b[3], b[4], b[5]}, {b[0], b[4], b[5]}, {b[0], b[4], b[2]}, {b[3], b[4], b[2]},
                           {b[3], b[1], b[5]}, {b[0], b[1], b[5]}, {b[0], b[1], b[2]}, {b[3], b[1], b[2]}};
    mesh->SetBound(c);
    return 1;
}
