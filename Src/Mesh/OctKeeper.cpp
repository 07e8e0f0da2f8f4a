/*
 * Loads, checks, saves, queries and draws a big mesh's octree, kept as flat arrays: 32-byte draw
 * vertices with 16-bit indices, nodes, S-nodes (one per node and shader), shader names, a header
 * holding the root grid and bounding box, collision triangles and edges. Load (or
 * ComputeCollision) must end in a successful Check before any query or draw, because those index
 * the arrays without bounds tests. RayHit, SphereColl and SphereLineColl start from root cells
 * found by RootCell, bump counter so each node is stamped once per query, and read triangles from
 * leaf S-nodes. Draw moves the frustum into mesh space, builds device buffers once and recurses
 * from every root for each shader.
 */
#include "Mesh/OctKeeper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshIO.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "Render/VBuffer.h"

namespace {

float Dot(const tVector3& a, const tVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
tVector3 Sub(const tVector3& a, const tVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
tVector3 Add(const tVector3& a, const tVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
tVector3 Mul(const tVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
tVector3 Cross(const tVector3& a, const tVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Boxes keep their minimum at box[a] and their maximum at box[a + 3], so an axis number also picks
// the low face (a) or the high face (a + 3).
float Axis(const tVector3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// A double vector for the sweep quadratics in SweepTri, with its own small set of helpers.
struct tDV {
    double x, y, z;
};
tDV DV(const tVector3& v) { return {v.x, v.y, v.z}; }
tVector3 FV(const tDV& v) { return {(float)v.x, (float)v.y, (float)v.z}; }
double DDot(const tDV& a, const tDV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
tDV DSub(const tDV& a, const tDV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
tDV DAdd(const tDV& a, const tDV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
tDV DMul(const tDV& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Returns the point of triangle abc nearest p by testing Voronoi regions in turn: corner a, corner
// b, edge ab, corner c, edge ac, edge bc, then the interior by barycentrics. With a=(0,0,0),
// b=(1,0,0), c=(0,1,0) and p=(-1,-1,0), d1 = d2 = -1, so a is returned.
tVector3 ClosestOnTri(const tVector3& p, const tVector3& a, const tVector3& b, const tVector3& c)
{
    tVector3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    tVector3 bp = Sub(p, b);
    float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return Add(a, Mul(ab, d1 / (d1 - d3)));
    tVector3 cp = Sub(p, c);
    float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return Add(a, Mul(ac, d2 / (d2 - d6)));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    float den = 1.0f / (va + vb + vc);
    return Add(a, Add(Mul(ab, vb * den), Mul(ac, vc * den)));
}

// The 12-byte chunk header: two tag bytes, a kind that picks the payload, a version, and a length
// that counts the header itself.
struct tRO {
    uint8_t tag[2];
    uint16_t kind;
    int32_t version;
    int32_t length;
};

// Reads count records of elem bytes into a vector of T sized count*elem/sizeof(T). For example, 10
// vertices of 32 bytes fill 320 bytes, and 10 collision vertices of 12 bytes fill 30 floats. A
// negative count, or one MeshFits rejects, fails before anything is allocated.
template <class T>
int ReadArray(cFile* file, std::vector<T>* out, int32_t count, int elem = sizeof(T))
{
    if (count < 0 || !MeshFits(file, count, elem))
        return 0;
    out->assign((size_t)count * elem / sizeof(T), T{});
    return count == 0 || MeshReadBytes(file, out->data(), count * elem);
}

// The ID of a named shader with its textures precached; 0 when no shader has that name.
int LookUpShader(const char* name)
{
    // Without a shader manager the ID is taken as -1, so the name counts as not found.
    int id = g_shaderManager ? g_shaderManager->GetShaderID(name) : -1;
    if (id < 0) {
        g_log.Print(LOG_RENDER, "Mesh Shader %s Not Found\n", name);
        return 0;
    }
    if (cShader* shader = g_shaderManager->GetShader(id))
        shader->LoadTextures();
    return id;
}

}  // namespace

cOctKeeper::~cOctKeeper()
{
    ReleaseBuf();
}

// Nulling both pointers lets MakeBuffers see that no buffers exist and build new ones.
void cOctKeeper::ReleaseBuf()
{
    delete vb;
    vb = nullptr;
    delete vi;
    vi = nullptr;
}

// Only collision data and edges are dropped; draw data, the tree and the header stay.
void cOctKeeper::ReleaseCol()
{
    colVerts.clear();
    colNormals.clear();
    colIndices.clear();
    colAxes.clear();
    edges.clear();
}

// Reads chunks until end, or until fewer than 12 bytes are left. Each chunk is read under a read
// limit set at its own end. The file is then sought past the chunk, so a payload that was only
// partly read is skipped. Only the second tag byte is tested; chunks with other tags and kinds not
// known here are passed over. The result is Check's, so arrays that loaded but are inconsistent
// still fail.
int cOctKeeper::Load(cFile* file, int64_t end)
{
    if (!file)
        return 0;
    for (;;) {
        int64_t p = file->GetPos();
        tRO h;
        // Running out of room for a header ends the list normally and is not an error.
        if (p + 12 > end || file->Read(&h, 12) != 12)
            break;
        // A length below the header would loop; one past the payload belongs to the next chunk.
        if (h.length < 12 || p + h.length > end) {
            g_log.Print(LOG_MODELS, "Bad octree chunk length %d\n", h.length);
            return 0;
        }
        cReadLimit limit(file, p + h.length);
        int32_t n = 0, m = 0, k = 0;
        int ok = 1;
        if (h.tag[1] == 'O') {
            switch (h.kind) {
            case 1:
                // Draw data: a vertex count in 32-byte records, then an index count.
                ok = MeshReadI32(file, &n) && ReadArray(file, &vertices, n, 32) && MeshReadI32(file, &m) &&
                     ReadArray(file, &indices, m);
                break;
            case 2:
                ok = MeshReadI32(file, &n) && ReadArray(file, &nodes, n);
                break;
            case 4:
                ok = MeshReadI32(file, &n) && ReadArray(file, &snodes, n);
                break;
            case 8:
                // Each entry needs at least its 4-byte length, so n is measured against that
                // before the arrays are sized.
                ok = MeshReadI32(file, &n) && n >= 0 && MeshFits(file, n, 4);
                shaders.assign(ok ? n : 0, 0);
                shaderNames.assign(shaders.size(), std::string());
                for (int i = 0; ok && i < n; ++i) {
                    int32_t len;
                    ok = MeshReadI32(file, &len);
                    // A length below 1 leaves the name empty and the shader ID 0, the same result
                    // as a missing shader.
                    if (ok && len >= 1) {
                        std::vector<char> name;
                        ok = ReadArray(file, &name, len);
                        if (ok) {
                            // The name stops at its first NUL, or at len bytes when there is none.
                            shaderNames[i].assign(name.data(), strnlen(name.data(), name.size()));
                            shaders[i] = LookUpShader(shaderNames[i].c_str());
                        }
                    }
                }
                break;
            case 16:
                ok = MeshReadBytes(file, &header, sizeof header);
                // Check treats a tree without this chunk as valid only when there are no nodes.
                haveHeader = ok;
                break;
            case 32:
                // Three counts come first: collision vertices (12 bytes each), indices, and
                // triangles. Each triangle has a 12-byte normal and a one-byte axis.
                ok = MeshReadI32(file, &n) && MeshReadI32(file, &m) && MeshReadI32(file, &k) && n >= 0 &&
                     m >= 0 && k >= 0 && ReadArray(file, &colVerts, n, 12) && ReadArray(file, &colIndices, m) &&
                     ReadArray(file, &colNormals, k, 12) && ReadArray(file, &colAxes, k);
                break;
            case 64:
                ok = MeshReadI32(file, &n) && ReadArray(file, &edges, n);
                break;
            default:
                g_log.Print(LOG_MODELS, "Unknown LOD CHUNK !: %i\n", (int)h.kind);
            }
        }
        // Every chunk, even one that was skipped, must end in a successful seek to its end.
        if (!ok || file->Seek((int)(p + h.length), 0) != 0)
            return 0;
    }
    return Check();
}

// Validates every count and cross-index that queries and drawing read without checks, logging the
// first entry out of range and returning 0. As a side effect it resets every node's stamp to 0.
int cOctKeeper::Check()
{
    auto bad = [](const char* what, int i) {
        g_log.Print(LOG_MODELS, "Octree %s out of range at %d\n", what, i);
        return 0;
    };
    const int nn = (int)nodes.size(), ns = (int)snodes.size(), nsh = (int)shaders.size();
    const int verts = (int)colVerts.size() / 3, tris = (int)colNormals.size() / 3;
    if (!haveHeader)
        return nodes.empty() ? 1 : bad("header", 0);
    // Each factor is bounded by the node count before multiplying, so the product cannot overflow.
    for (int axis = 0; axis < 3; ++axis)
        if (header.n[axis] < 1 || header.n[axis] > nn)
            return bad("root count", header.roots);
    // Kept in 64 bits. For example, n = {4,4,2} with 100 nodes passes 16 <= 100, then requires
    // header.roots to equal 32.
    int64_t roots = (int64_t)header.n[0] * header.n[1];
    if (roots > nn)
        return bad("root count", header.roots);
    roots *= header.n[2];
    // The cell size must be positive; a NaN also fails this test.
    if (roots != header.roots || roots > nn || !(header.cell > 0))
        return bad("root count", header.roots);
    // The triangle count comes from the normals, and each triangle needs three collision indices.
    if ((int64_t)tris * 3 > (int64_t)colIndices.size())
        return bad("triangle", tris);
    for (size_t i = 0; i < colIndices.size(); ++i)
        if (colIndices[i] < 0 || colIndices[i] >= verts)
            return bad("collision index", (int)i);
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i] < 0 || edges[i] >= verts)
            return bad("edge", (int)i);
    // The device reads what the draw indices name.
    const size_t drawVerts = vertices.size() / 32;
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= drawVerts)
            return bad("draw index", (int)i);
    // S-node fields as read here: v[5] and v[6] are the first collision triangle and the count,
    // v[4] and v[0] the first index and the index count. The draw range runs from v[4] for 3*v[6]
    // indices.
    for (int i = 0; i < ns; ++i) {
        const int32_t* s = snodes[i].v;
        if (s[5] < 0 || s[6] < 0 || (int64_t)s[5] + s[6] > tris || s[4] < 0 || s[0] < 0 ||
            (int64_t)s[4] + s[0] > (int64_t)colIndices.size() || (int64_t)s[4] + 3 * (int64_t)s[6] > (int64_t)indices.size())
            return bad("S-node", i);
    }
    for (int i = 0; i < nn; ++i) {
        tONode& n = nodes[i];
        n.stamp = 0;
        // -1 means no neighbour across that face; RayHit's walk stops there.
        for (int f = 0; f < 6; ++f)
            if (n.neighbour[f] < -1 || n.neighbour[f] >= nn)
                return bad("neighbour", i);
        // Children after their parent keep every descent finite.
        if (n.firstChild != -1 && (n.firstChild <= i || (int64_t)n.firstChild + 8 > nn))
            return bad("child", i);
        if ((n.flags & OCT_SPLIT) && n.firstChild < 0)
            return bad("split leaf", i);
        // A node with triangles owns one S-node for each shader, starting at firstSNode.
        if ((n.flags & OCT_TRIS) && (n.firstSNode < 0 || (int64_t)n.firstSNode + nsh > ns))
            return bad("first S-node", i);
    }
    // A tree: each node below the roots has one parent, and the depth stays where boxes still
    // halve, so a recursive draw neither revisits nodes nor runs deep.
    std::vector<int8_t> depth(nn, -1);
    // The first header.roots nodes are the root cells, in RootCell's order.
    for (int i = 0; i < header.roots; ++i)
        depth[i] = 0;
    for (int i = 0; i < nn; ++i) {
        const int c = nodes[i].firstChild;
        if (c < 0)
            continue;
        // Children come after their parents, so a reachable node has its depth set before the scan
        // reaches it. A node with children that no root reaches still has depth -1 and fails here.
        if (depth[i] < 0 || depth[i] >= kMaxOctDepth)
            return bad("tree depth", i);
        for (int k = 0; k < 8; ++k) {
            // A depth already set means this child is a root or already belongs to another parent.
            if (depth[c + k] >= 0)
                return bad("shared child", c + k);
            depth[c + k] = (int8_t)(depth[i] + 1);
        }
    }
    return 1;
}

// The root-cell column along axis a, clamped to [0, n[a]-1]; NaN and points below the box give 0.
// With box[0]=-100, cell 50 and n=4: v=30 gives f=2.6, so 2, and v=500 gives f=12, so 3.
int cOctKeeper::RootCell(float v, int a) const
{
    float f = (v - header.box[a]) / header.cell;
    return !(f > 0) ? 0 : f >= (float)header.n[a] ? header.n[a] - 1 : (int)f;
}

// x varies fastest, then y, then z; WalkNodes numbers roots the same way.
int cOctKeeper::RootCell(const tVector3& p) const
{
    return (RootCell(p.z, 2) * header.n[1] + RootCell(p.y, 1)) * header.n[0] + RootCell(p.x, 0);
}

// Bit a of the octant is set when p lies above the node's centre on axis a. Above in x and z gives
// child 5.
int cOctKeeper::ChildAt(const tONode& n, const tVector3& p) const
{
    int k = 0;
    for (int a = 0; a < 3; ++a)
        if (Axis(p, a) > 0.5f * (n.box[a] + n.box[a + 3]))
            k |= 1 << a;
    return n.firstChild + k;
}

// Returns the face the ray leaves n through, and the distance to it. Each axis with motion offers
// its face ahead, and the nearest wins. A point just outside, giving a negative t, steps 0. A zero
// direction gives -1.
int cOctKeeper::Exit(const tONode& n, const tVector3& p, const tVector3& dir, float* dist) const
{
    int best = -1;
    float bestD = INFINITY;
    for (int a = 0; a < 3; ++a) {
        float d = Axis(dir, a);
        if (d == 0)
            continue;
        int face = d < 0 ? a : a + 3;
        float t = (n.box[face] - Axis(p, a)) / d;
        if (t < bestD) {
            bestD = t;
            best = face;
        }
    }
    *dist = bestD < 0 ? 0 : bestD;
    return best;
}

// Only a segment that starts strictly in front of the triangle's plane and ends on or behind it
// can hit, so back faces and starts behind the plane are ignored. The crossing point is
// interpolated by the signed distances.
int cOctKeeper::TriSegment(int tri, const tVector3& a, const tVector3& b, tVector3* hit) const
{
    const int32_t* ix = &colIndices[3 * tri];
    tVector3 p0 = V(ix[0]), p1 = V(ix[1]), p2 = V(ix[2]), n = N(tri);
    float d = Dot(n, p0), sa = Dot(n, a) - d, sb = Dot(n, b) - d;
    if (!(sa > 0 && sb <= 0))
        return 0;
    tVector3 x = Add(a, Mul(Sub(b, a), sa / (sa - sb)));
    // Inside when x lies on the inner side of all three edges, edges included.
    const tVector3 c[3] = {p0, p1, p2};
    tVector3 face = Cross(Sub(p1, p0), Sub(p2, p0));
    for (int e = 0; e < 3; ++e)
        if (Dot(Cross(Sub(c[(e + 1) % 3], c[e]), Sub(x, c[e])), face) < 0)
            return 0;
    *hit = x;
    return 1;
}

// Clips the segment to the tree's box, then walks cells through neighbour links. In each cell it
// descends to the leaf at the current point and tests that leaf's triangles. It keeps the hit
// nearest the start and reports its fraction of the full segment.
int cOctKeeper::RayHit(const tVector3& from0, const tVector3& to0, tVector3* point, tVector3* normal,
                       float* fraction)
{
    if (nodes.empty() || !haveHeader)
        return 0;
    tVector3 dir = Sub(to0, from0);
    float total = std::sqrt(Dot(dir, dir));
    if (!(total > 0))
        return 0;
    dir = Mul(dir, 1.0f / total);
    // A fresh stamp value, so nodes stamped by earlier queries count as unvisited.
    ++counter;
    // Clip the segment to the bounding box; a segment wholly outside finds nothing.
    float t0 = 0, t1 = total;
    for (int a = 0; a < 3; ++a) {
        float o = Axis(from0, a), d = Axis(dir, a), lo = header.box[a], hi = header.box[a + 3];
        if (d == 0) {
            if (o < lo || o > hi)
                return 0;
            continue;
        }
        float ta = (lo - o) / d, tb = (hi - o) / d;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1)
        return 0;
    tVector3 cur = Add(from0, Mul(dir, t0)), bestHit{};
    float walked = t0, bestAlong = INFINITY;
    // RootCell clamps, so a start on the box's surface lands in the boundary cell.
    int node = RootCell(cur), bestTri = -1;
    while (node >= 0) {
        tONode* n = &nodes[node];
        if (n->stamp == counter)
            break;  // a corrupt neighbour ring: stop instead of cycling
        n->stamp = counter;
        // Only nodes with triangles are descended. A node without them is crossed as empty, and
        // the walk goes on from it.
        while (n->flags & OCT_TRIS && n->firstChild >= 0) {
            n = &nodes[ChildAt(*n, cur)];
        }
        if (n->flags & OCT_TRIS && n->firstChild < 0) {
            // Back off so a triangle on the cell face the walk entered through is not missed, but
            // never behind the ray's start.
            tVector3 a = Sub(cur, Mul(dir, std::min(1.5f, walked))), hit;
            for (size_t s = 0; s < shaders.size(); ++s) {
                const tSNode& sn = snodes[n->firstSNode + s];
                for (int t = sn.v[5]; t < sn.v[5] + sn.v[6]; ++t)
                    if (TriSegment(t, a, to0, &hit)) {
                        // Distance along the unit direction from the true start, so dividing by
                        // total gives the fraction.
                        float along = Dot(Sub(hit, from0), dir);
                        if (along < bestAlong)
                            bestAlong = along, bestTri = t, bestHit = hit;
                    }
            }
        }
        float step;
        // The exit is taken from the leaf the walk descended to, so the neighbour link followed is
        // that leaf's.
        int face = Exit(*n, cur, dir, &step);
        walked += step;
        // A triangle listed in this cell may reach past it: its hit stands once the walk has
        // passed the point, as no later cell can hold a nearer one.
        if (bestTri >= 0 && bestAlong <= walked + 1e-4f)
            break;
        if (face < 0 || walked >= t1)
            break;  // the segment ends inside this cell
        cur = Add(cur, Mul(dir, step));
        // A missing neighbour (-1) ends the loop.
        node = n->neighbour[face];
    }
    if (bestTri < 0)
        return 0;
    if (point)
        *point = bestHit;
    if (normal)
        *normal = N(bestTri);
    if (fraction)
        *fraction = bestAlong / total;
    return 1;
}

// Pushes every root cell that overlaps [lo,hi], then pops nodes depth first. A node is skipped
// when already stamped or without triangles, or when accept refuses it. Accepted inner nodes push
// their eight children; accepted leaves hand each triangle of their S-nodes to leaf. walk and
// counter are members, so a callback must not start another walk.
template <class Accept, class Leaf>
void cOctKeeper::WalkNodes(const tVector3& lo, const tVector3& hi, Accept accept, Leaf leaf)
{
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        // A range wholly outside the tree's box, or one holding NaN, visits nothing.
        if (!(Axis(hi, a) >= header.box[a] && Axis(lo, a) <= header.box[a + 3]))
            return;
        from[a] = RootCell(Axis(lo, a), a);
        to[a] = RootCell(Axis(hi, a), a);
    }
    ++counter;
    walk.clear();
    for (int z = from[2]; z <= to[2]; ++z)
        for (int y = from[1]; y <= to[1]; ++y)
            for (int x = from[0]; x <= to[0]; ++x)
                walk.push_back((z * header.n[1] + y) * header.n[0] + x);
    while (!walk.empty()) {
        tONode& n = nodes[walk.back()];
        walk.pop_back();
        if (n.stamp == counter || !(n.flags & OCT_TRIS))
            continue;
        n.stamp = counter;
        if (!accept(n))
            continue;
        if (n.firstChild >= 0) {
            for (int k = 0; k < 8; ++k)
                walk.push_back(n.firstChild + k);
            continue;
        }
        for (size_t s = 0; s < shaders.size(); ++s) {
            const tSNode& sn = snodes[n.firstSNode + s];
            for (int t = sn.v[5]; t < sn.v[5] + sn.v[6]; ++t)
                leaf(t);
        }
    }
}

// Finds the triangle nearest the sphere centre q->end, within the radius. Ties go to the later
// triangle. On contact q->t is 0 and COLL_CONTACT is set; otherwise q->t stays 99999.
int cOctKeeper::SphereColl(tCollQuery* q)
{
    q->t = 99999.0f;
    if (nodes.empty() || !haveHeader)
        return 0;
    const tVector3 c = q->end;
    const float r = q->radius;
    // Starting at r squared admits only triangles within the radius.
    float best = r * r;
    int found = 0;
    // The node box is widened by the radius on every side.
    auto touches = [&](const tONode& n) {
        for (int a = 0; a < 3; ++a)
            if (!(Axis(c, a) >= n.box[a] - r && Axis(c, a) <= n.box[a + 3] + r))
                return false;
        return true;
    };
    WalkNodes(Sub(c, {r, r, r}), Add(c, {r, r, r}), touches, [&](int t) {
        const int32_t* ix = &colIndices[3 * t];
        tVector3 p = ClosestOnTri(c, V(ix[0]), V(ix[1]), V(ix[2]));
        tVector3 d = Sub(c, p);
        float dd = Dot(d, d);
        if (dd <= best) {
            best = dd;
            found = 1;
            q->t = 0;
            if (q->point)
                *q->point = p;
            if (q->normal)
                *q->normal = N(t);
        }
    });
    if (found)
        q->flags |= COLL_CONTACT;
    return found;
}

// Lowers q->t to the earliest contact of a sphere moving from q->start to q->end, as a fraction of
// the move, and leaves q alone when this triangle is met no sooner. For the face it reports the
// sphere's centre at contact; for an edge or corner it reports the touched point.
void cOctKeeper::SweepTri(int tri, tCollQuery* q) const
{
    const int32_t* ix = &colIndices[3 * tri];
    const tVector3 c[3] = {V(ix[0]), V(ix[1]), V(ix[2])}, n = N(tri);
    const tVector3 start = q->start, move = Sub(q->end, q->start);
    const float r = q->radius;
    // Face: the plane pushed out by the radius, crossed from its front.
    float d = Dot(n, c[0]) + r, s0 = Dot(n, start) - d, s1 = Dot(n, q->end) - d;
    // With n=(0,0,1), the triangle at z=0 and r=1, d is 1. A move from z=3 to z=-1 gives s0=2 and
    // s1=-2, so f=0.5; the centre is at z=1 and onPlane at z=0.
    if (s0 > 0 && s1 <= 0) {
        float f = s0 / (s0 - s1);
        tVector3 centre = Add(start, Mul(move, f)), onPlane = Sub(centre, Mul(n, r));
        tVector3 face = Cross(Sub(c[1], c[0]), Sub(c[2], c[0]));
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e)
            inside = Dot(Cross(Sub(c[(e + 1) % 3], c[e]), Sub(onPlane, c[e])), face) >= 0;
        if (inside && f < q->t) {
            q->t = f;
            if (q->point)
                *q->point = centre;
            if (q->normal)
                *q->normal = n;
            q->flags &= ~COLL_EDGE;
            return;  // the face is met first: its edges lie farther along the move
        }
    }
    // Edges and corners, for a sphere that does not already overlap them. In double: over a long
    // move the quadratics lose every digit of a float.
    const tDV p0 = DV(start), mv = DV(move);
    const double mm = DDot(mv, mv), rr = (double)r * r;
    for (int k = 0; k < 3; ++k) {
        const tDV a = DV(c[k]), e = DSub(DV(c[(k + 1) % 3]), a), m = DSub(p0, a);
        const double ee = DDot(e, e), me = DDot(m, e), ve = DDot(mv, e);
        // Squared distance from the moving centre to the edge's infinite line, times ee, minus rr
        // times ee, as a quadratic in the move fraction. C > 0 means the start is not already
        // within r of that line.
        const double A = mm * ee - ve * ve, B = 2 * (ee * DDot(m, mv) - me * ve), C = ee * (DDot(m, m) - rr) - me * me;
        const double disc = B * B - 4 * A * C;
        // A move nearly parallel to the edge, where A vanishes relative to the sizes, finds no
        // edge contact; the corner tests still run.
        if (A > 1e-12 * mm * ee && C > 0 && disc >= 0) {
            const double sEdge = (-B - std::sqrt(disc)) / (2 * A);
            if (sEdge >= 0 && sEdge < q->t && sEdge <= 1) {
                const tDV centre = DAdd(p0, DMul(mv, sEdge));
                // The contact must project within the edge segment itself, not onto its extension.
                const double u = DDot(DSub(centre, a), e) / ee;
                if (u >= 0 && u <= 1) {
                    const tDV on = DAdd(a, DMul(e, u)), away = DSub(centre, on);
                    const double l = std::sqrt(DDot(away, away));
                    q->t = (float)sEdge;
                    if (q->point)
                        *q->point = FV(on);
                    if (q->normal)
                        *q->normal = l > 0 ? FV(DMul(away, 1 / l)) : n;
                    q->flags |= COLL_EDGE;
                }
            }
        }
        // Corner a.
        const double Bv = 2 * DDot(m, mv), Cv = DDot(m, m) - rr, dv = Bv * Bv - 4 * mm * Cv;
        if (mm > 0 && Cv > 0 && dv >= 0) {
            const double sv = (-Bv - std::sqrt(dv)) / (2 * mm);
            if (sv >= 0 && sv < q->t && sv <= 1) {
                const tDV away = DSub(DAdd(p0, DMul(mv, sv)), a);
                q->t = (float)sv;
                if (q->point)
                    *q->point = c[k];
                if (q->normal)
                    *q->normal = FV(DMul(away, 1 / std::sqrt(DDot(away, away))));
                q->flags |= COLL_EDGE;
            }
        }
    }
}

// Sweeps q's sphere along its move and keeps the earliest triangle contact as a fraction in q->t.
// It returns 1 only when that fraction is below 1. q->moveLenSq receives len as computed here.
int cOctKeeper::SphereLineColl(tCollQuery* q)
{
    q->t = 99999.0f;
    const tVector3 move = Sub(q->end, q->start);
    const float len = std::sqrt(Dot(move, move));
    q->moveLenSq = len;
    if (nodes.empty() || !haveHeader || !(len > 0))
        return 0;
    const float r = q->radius;
    // Every node whose box, widened by the radius, meets the segment; the earliest contact wins.
    auto meets = [&](const tONode& n) {
        float t0 = 0, t1 = 1;
        for (int a = 0; a < 3; ++a) {
            float o = Axis(q->start, a), d = Axis(move, a), lo = n.box[a] - r, hi = n.box[a + 3] + r;
            if (d == 0) {
                if (o < lo || o > hi)
                    return false;
                continue;
            }
            float ta = (lo - o) / d, tb = (hi - o) / d;
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return t0 <= t1;
    };
    // The box the swept sphere covers picks the root cells that WalkNodes starts from.
    tVector3 lo = {std::min(q->start.x, q->end.x) - r, std::min(q->start.y, q->end.y) - r,
                   std::min(q->start.z, q->end.z) - r};
    tVector3 hi = {std::max(q->start.x, q->end.x) + r, std::max(q->start.y, q->end.y) + r,
                   std::max(q->start.z, q->end.z) + r};
    WalkNodes(lo, hi, meets, [&](int t) { SweepTri(t, q); });
    return q->t < 1.0f;
}

// Writes seven chunks in the order 1, 2, 4, 8, 16, 32, 64 and stops at the first failure. *size
// grows by each chunk's length.
int cOctKeeper::Save(FILE* f, int* size) const
{
    if (!f)
        return 0;
    // Each header is first written with length 12. Once the body has added its bytes to len, the
    // header is rewritten in place and the file is sought back to its end for the next chunk.
    auto chunk = [&](int kind, auto&& body) {
        long start = ftell(f);
        int len = 12;
        tRO h = {{'R', 'O'}, (uint16_t)kind, 1, 12};
        if (start < 0 || fwrite(&h, 12, 1, f) != 1 || !body(&len))
            return 0;
        h.length = len;
        if (fseek(f, start, SEEK_SET) != 0 || fwrite(&h, 12, 1, f) != 1 || fseek(f, 0, SEEK_END) != 0)
            return 0;
        if (size)
            *size += len;
        return 1;
    };
    // An empty array writes nothing and counts as success.
    auto arr = [&](const void* data, size_t bytes, int* len) {
        return bytes == 0 || MeshWrite(f, data, (int)bytes, len);
    };
    auto i32 = [&](size_t v, int* len) { return MeshWriteI32(f, (int32_t)v, len); };
    return chunk(1,
                 [&](int* len) {
                     return i32(vertices.size() / 32, len) && arr(vertices.data(), vertices.size(), len) &&
                            i32(indices.size(), len) && arr(indices.data(), indices.size() * 2, len);
                 }) &&
           chunk(2, [&](int* len) { return i32(nodes.size(), len) && arr(nodes.data(), nodes.size() * 64, len); }) &&
           chunk(4,
                 [&](int* len) { return i32(snodes.size(), len) && arr(snodes.data(), snodes.size() * 32, len); }) &&
           chunk(8,
                 [&](int* len) {
                     // An empty name is written as length 0, which Load reads back as an empty
                     // name with ID 0. Other names carry a trailing NUL, which Load trims.
                     if (!i32(shaders.size(), len))
                         return 0;
                     for (size_t i = 0; i < shaders.size(); ++i) {
                         const std::string& name = i < shaderNames.size() ? shaderNames[i] : std::string();
                         if (!(name.empty() ? i32(0, len)
                                            : i32(name.size() + 1, len) && arr(name.c_str(), name.size() + 1, len)))
                             return 0;
                     }
                     return 1;
                 }) &&
           chunk(16, [&](int* len) { return arr(&header, sizeof header, len); }) &&
           chunk(32,
                 [&](int* len) {
                     // All three counts come before the arrays, in the order Load reads them;
                     // colAxes is one byte per triangle.
                     return i32(colVerts.size() / 3, len) && i32(colIndices.size(), len) &&
                            i32(colNormals.size() / 3, len) && arr(colVerts.data(), colVerts.size() * 4, len) &&
                            arr(colIndices.data(), colIndices.size() * 4, len) &&
                            arr(colNormals.data(), colNormals.size() * 4, len) &&
                            arr(colAxes.data(), colAxes.size(), len);
                 }) &&
           chunk(64, [&](int* len) { return i32(edges.size(), len) && arr(edges.data(), edges.size() * 4, len); });
}

// Stores the normal and the axis of its largest absolute component. Ties favour y over x, and x or
// y over z: (0.6, 0.6, 0.5) gives 1.
void cOctKeeper::SetNormal(int t, const tVector3& n)
{
    std::memcpy(&colNormals[3 * (size_t)t], &n, 12);
    int axis = std::fabs(n.y) >= std::fabs(n.x) ? 1 : 0;
    if (std::fabs(n.z) > std::fabs(axis ? n.y : n.x))
        axis = 2;
    colAxes[t] = (uint8_t)axis;
}

// Rebuilds collision data from the draw buffers. Positions are the first 12 bytes of each vertex;
// normals come from a cross product. Edges are kept once each, and every S-node is given the edges
// that start at its vertices. The result is Check's.
int cOctKeeper::ComputeCollision()
{
    const int nv = (int)(vertices.size() / 32), ni = (int)indices.size(), nt = ni / 3;
    colVerts.assign(3 * (size_t)nv, 0);
    for (int i = 0; i < nv; ++i)
        std::memcpy(&colVerts[3 * i], &vertices[32 * (size_t)i], 12);
    colIndices.assign(indices.begin(), indices.end());
    colNormals.assign(3 * (size_t)nt, 0);
    colAxes.assign(nt, 0);
    edges.clear();
    // An index naming no vertex clears the collision arrays, with edges already cleared, and
    // fails.
    for (int i : colIndices)
        if (i >= nv) {
            g_log.Print(LOG_MODELS, "Octree index %d past %d vertices\n", i, nv);
            colVerts.clear(), colIndices.clear(), colNormals.clear(), colAxes.clear();
            return 0;
        }
    g_log.Print(LOG_TALVER, "Reducing duplicated edges(%i)\n", 6 * nt);
    std::set<std::pair<int, int>> seen;
    for (int t = 0; t < nt; ++t) {
        const int32_t* ix = &colIndices[3 * t];
        tVector3 p0 = V(ix[0]), p1 = V(ix[1]), p2 = V(ix[2]);
        // A degenerate triangle keeps a zero normal, since only a positive length is normalised.
        tVector3 n = Cross(Sub(p0, p1), Sub(p1, p2));
        float l = std::sqrt(Dot(n, n));
        if (l > 0)
            n = Mul(n, 1 / l);
        SetNormal(t, n);
        // An edge shared in either order is kept once, where it first appears.
        for (int e = 0; e < 3; ++e) {
            int a = ix[e], b = ix[(e + 1) % 3];
            if (seen.insert({std::min(a, b), std::max(a, b)}).second)
                edges.insert(edges.end(), {a, b});
        }
    }
    g_log.Print(LOG_TALVER, "Edges found: %d\n", (int)edges.size());
    g_log.Print(LOG_TALVER, "Adding edges to nodes\n");
    // The edges starting at each vertex, in edge order, so each S-node visits only its own.
    std::vector<int> from(nv + 1, 0), at;
    // A counting sort: from[v]..from[v+1] will bound the edges starting at v. If the edges start
    // at vertices 0, 1 and 0, from begins [0,2,3].
    for (size_t e = 0; e < edges.size(); e += 2)
        ++from[edges[e] + 1];
    for (int v = 0; v < nv; ++v)
        from[v + 1] += from[v];
    at.resize(edges.size() / 2);
    std::vector<int> fill(from.begin(), from.end() - 1);
    // at lists edge offsets, which are even positions in edges, grouped by start vertex and in
    // edge order within each group.
    for (size_t e = 0; e < edges.size(); e += 2)
        at[fill[edges[e]]++] = (int)e;
    // seenBy stops a vertex from counting twice within one S-node. A vertex used by two S-nodes
    // counts in both.
    std::vector<int> seenBy(nv, -1);
    std::vector<char> assigned(nv, 0);
    int total = 0;
    for (size_t i = 0; i < snodes.size(); ++i) {
        tSNode& sn = snodes[i];
        // v[2] becomes the edge count and v[7] the lowest first-edge offset among the S-node's
        // vertices, or -1 when it has none.
        sn.v[2] = 0;
        sn.v[7] = -1;
        // An S-node whose index range does not fit keeps zero edges.
        if (sn.v[4] < 0 || sn.v[0] < 0 || (int64_t)sn.v[4] + sn.v[0] > ni)
            continue;
        for (int k = sn.v[4]; k < sn.v[4] + sn.v[0]; ++k) {
            const int v = colIndices[k];
            if (seenBy[v] == (int)i || from[v] == from[v + 1])
                continue;
            seenBy[v] = (int)i;
            assigned[v] = 1;
            sn.v[2] += from[v + 1] - from[v];
            if (sn.v[7] < 0 || at[from[v]] < sn.v[7])
                sn.v[7] = at[from[v]];
        }
        total += sn.v[2];
        g_log.Print(LOG_TALVER, "Node: %i StEdg: %i NrEdg: %i (Polys: %i : Idxes %i)\n", (int)i, sn.v[7], sn.v[2],
                    sn.v[1] / 3, sn.v[0]);
    }
    // Edges whose start vertex no S-node referenced.
    int unassigned = 0;
    for (int v = 0; v < nv; ++v)
        if (!assigned[v])
            unassigned += from[v + 1] - from[v];
    g_log.Print(LOG_TALVER, "Assigned Edges: %i (%i : %i) Unassigned: %i\n", total, (int)edges.size() / 2,
                (int)edges.size(), unassigned);
    return Check();
}

// --- drawing -------------------------------------------------------------------------------

int cOctKeeper::MakeBuffers()
{
    // Buffers exist once both are made; later calls reuse them.
    if (vb && vi)
        return 1;
    const int nv = (int)(vertices.size() / 32), ni = (int)indices.size();
    if (!g_render || nv == 0 || ni == 0)
        return 0;
    ReleaseBuf();
    fvf = g_render->GetFVF(5);
    vertexSize = g_render->GetVertexSize(5);
    // The device's format 5 must match the stored 32-byte records, or the copy below would be
    // misread.
    if (vertexSize != 32) {
        g_log.Print(LOG_MODELS, "Octree Vertex Buffer Format Not Found\n");
        return 0;
    }
    vb = g_render->CreateVB(nv, fvf, vertexSize);
    vi = g_render->CreateVI(ni, 1);
    void* p;
    int ok = vb && vi && vb->LockAll(&p);
    if (ok) {
        std::memcpy(p, vertices.data(), vertices.size());
        vb->used = (int)vertices.size();
        ok = vb->UnLock() && vi->LockAll(&p);
    }
    if (ok) {
        std::memcpy(p, indices.data(), (size_t)ni * 2);
        vi->used = ni * 2;
        ok = vi->UnLock();
    }
    // Any failure frees both buffers, so the next call tries again.
    if (!ok) {
        g_log.Print(LOG_MODELS, "Octree buffers not created (%d vertices, %d indices)\n", nv, ni);
        ReleaseBuf();
    }
    return ok;
}

// Each call moves the camera's planes into mesh space and also copies them into the header. When
// buffers can be made, it draws each shader in turn from every root. Debug flags add outlines of
// node boxes, triangle normals and triangle edges.
void cOctKeeper::Draw()
{
    TRACE_BEGIN("cOctKeeper::Draw");
    if (!g_render || !haveHeader || nodes.empty())
        return;
    // Planes into mesh space: p.M inside n.x >= d becomes x.(M n) >= d - T.n. Without a camera
    // every plane lets everything through.
    const cCamera* camera = g_render->GetCurCamera();
    const tMatrix4& m = g_render->worldMatrix;
    for (int p = 0; p < FRUSTUM_PLANES; ++p) {
        tFrustumPlane& l = local[p];
        if (camera) {
            const tVector3 n = camera->planes[p].normal;
            auto row = [&](int r) { return m.m[r][0] * n.x + m.m[r][1] * n.y + m.m[r][2] * n.z; };
            l.normal = {row(0), row(1), row(2)};
            // row(3) is the translation T dotted with the plane normal.
            l.d = camera->planes[p].d - row(3);
        } else {
            // A zero normal with d = -1 leaves every box inside, since 0 >= -1.
            l.normal = g_vecZero;
            l.d = -1;
        }
        // The sign code is computed once per plane here, not per box tested.
        l.signCode = PlaneSignCode(l.normal);
        std::memcpy(header.planes[p], &l, sizeof l);
    }
    if (MakeBuffers())
        for (size_t i = 0; i < shaders.size(); ++i) {
            if (cShader* shader = g_shaderManager ? g_shaderManager->GetShader(shaders[i]) : nullptr)
                shader->SetShader();
            for (int r = 0; r < header.roots; ++r)
                DrawRec(r, (int)i);
        }
    const uint32_t white = 0xFFFFFFFF;
    if (rdrawoct) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const float* b = nodes[i].box;
            g_render->DrawAABB({b[0], b[1], b[2]}, {b[3], b[4], b[5]}, i == 20 ? 0xFFFF0000 : white);
        }
        if (nodes.size() > 18) {
            const float* b = nodes[18].box;
            g_render->DrawAABB({b[0], b[1], b[2]}, {b[3], b[4], b[5]}, 0xFF00FF00);
        }
        g_render->FlushLines3D();
    }
    const int tris = (int)colNormals.size() / 3;
    if (rdrawnrm) {
        for (int t = 0; t < tris; ++t) {
            const int32_t* ix = &colIndices[3 * t];
            tVector3 c = Mul(Add(Add(V(ix[0]), V(ix[1])), V(ix[2])), 1.0f / 3);
            g_render->DrawLine3D(c, Add(c, N(t)), white, white);
        }
        g_render->FlushLines3D();
    }
    if (rdrawfaces) {
        for (int t = 0; t < tris; ++t)
            for (int k = 0; k < 3; ++k)
                g_render->DrawLine3D(V(colIndices[3 * t + k]), V(colIndices[3 * t + (k + 1) % 3]), white, white);
        g_render->FlushLines3D();
    }
    TRACE_END;
}

// Culls a node against the mesh-space planes. A node inside all six planes (mask 63), or a leaf
// that is not outside, draws its own S-node for this shader in one call. Other nodes recurse into
// their eight children.
void cOctKeeper::DrawRec(int node, int shader)
{
    const tONode& n = nodes[node];
    // A node without triangles has no S-nodes to draw.
    if (!(n.flags & OCT_TRIS))
        return;
    int inside = 0;
    for (int p = 0; p < FRUSTUM_PLANES; ++p) {
        if (BoxOutsidePlane(local[p], n.box))
            return;
        if (BoxInsidePlane(local[p], n.box))
            inside |= 1 << p;
    }
    if (inside == 63 || n.firstChild < 0) {
        const tSNode& s = snodes[n.firstSNode + shader];
        if (s.v[6] > 0)
            g_render->DrawIndexBufferEx(vb, vi, s.v[4], s.v[6], fvf, vertexSize, s.v[1]);
        return;
    }
    for (int k = 0; k < 8; ++k)
        DrawRec(n.firstChild + k, shader);
}
