// The collision queries of a mesh against its triangle soup and its edges, and the tool that
// builds that data from level 0.
#include <cmath>
#include <cstring>

#include "Core/Log.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshNode.h"
#include "Render/VBuffer.h"

namespace {

float Comp(const tVector3& v, int a)
{
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// Twice the signed area of X, Y, P in the plane of axes u and w; its sign tells which side of edge
// X to Y the point P lies on.
float F(const tVector3& X, const tVector3& Y, const tVector3& P, int u, int w)
{
    return (Comp(X, u) - Comp(P, u)) * (Comp(X, w) - Comp(Y, w)) - (Comp(X, u) - Comp(Y, u)) * (Comp(X, w) - Comp(P, w));
}

}  // namespace

// Tests P against triangle t after projecting both along the triangle's dominant normal axis, so P
// need not lie exactly on the plane; points on an edge count as inside. Needs the arrays built by
// ComputeCollision.
static bool Inside(const cMesh* m, int t, const tVector3& P)
{
    const tVector3& p0 = m->vertices[m->indices[3 * t]];
    const tVector3& p1 = m->vertices[m->indices[3 * t + 1]];
    const tVector3& p2 = m->vertices[m->indices[3 * t + 2]];
    int a = m->axes[t];
    int u = (a + 1) % 3, w = (a + 2) % 3;
    float f0 = F(p0, p1, P, u, w), f1 = F(p1, p2, P, u, w), f2 = F(p2, p0, P, u, w);
    // The projection flips the winding when the normal points down the dropped axis, so the sign
    // all three edge tests must share depends on that component.
    if (Comp(m->normals[t], a) <= 0)
        return f0 >= 0 && f1 >= 0 && f2 >= 0;
    return f0 <= 0 && f1 <= 0 && f2 <= 0;
}

// Returns the first front-facing triangle in index order that the segment crosses, not the nearest
// one; the two int arguments are not read.
int cMesh::RayHit(const tVector3& from, const tVector3& to, int, int, tVector3* point, tVector3* normal,
                  float* fraction)
{
    for (int t = 0; t < colTris; ++t) {
        const tVector3& n = normals[t];
        float d = Vec3Dot(n, vertices[indices[3 * t]]);
        float df = Vec3Dot(n, from) - d, dt = Vec3Dot(n, to) - d;
        // Only a crossing from in front (df above zero) to on or behind the plane counts, so back
        // faces are skipped.
        if (!(df > 0 && dt <= 0))
            continue;
        // Fraction along the segment where it meets the plane; with df 3 and dt -1, f is 3 / 4 =
        // 0.75.
        float f = df / (df - dt);
        tVector3 P = Vec3Add(from, Vec3Scale(Vec3Sub(to, from), f));
        if (!Inside(this, t, P))
            continue;
        if (point)
            *point = P;
        if (normal)
            *normal = n;
        if (fraction)
            *fraction = f;
        return 1;
    }
    return 0;
}

// Static overlap of a sphere at q->start, tested against the faces and then, only if no face
// touched, against the edges; q->t of 0 marks a hit and 99999 marks none.
int cMesh::SphereColl(tCollQuery* q)
{
    q->t = 99999.0f;
    const tVector3& c = q->start;
    float r = q->radius;
    for (int t = 0; t < colTris; ++t) {
        const tVector3& n = normals[t];
        // Signed height of the centre above the plane; a hit needs the centre in front, within the
        // radius, and projecting inside the triangle. Later faces overwrite point and normal.
        float h = Vec3Dot(n, c) - Vec3Dot(n, vertices[indices[3 * t]]);
        if (h > 0 && h <= r && Inside(this, t, c)) {
            q->t = 0;
            if (q->point)
                *q->point = Vec3Sub(c, Vec3Scale(n, h));
            if (q->normal)
                *q->normal = n;
        }
    }
    if (q->t < 1) {
        q->flags |= COLL_CONTACT;
        return 1;
    }
    if (!edges)
        return 0;
    for (int e = 0; e + 1 < edgeCount; e += 2) {
        const tVector3& p0 = vertices[edges[e]];
        tVector3 ev = Vec3Sub(vertices[edges[e + 1]], p0);
        float L = sqrtf(Vec3LengthSq(ev));
        // A zero-length edge has no direction; its vertex is also another edge's end.
        if (L <= 0.0f)
            continue;
        tVector3 eh = Vec3Scale(ev, 1.0f / L);
        tVector3 d = Vec3Sub(c, p0);
        float dl = sqrtf(Vec3LengthSq(d));
        tVector3 dh = dl > 0 ? Vec3Scale(d, 1.0f / dl) : d;
        // The part of dh perpendicular to the edge, pointing from the edge line toward the centre.
        // Heights under 0.0001 are skipped, which drops centres lying on the line.
        tVector3 qv = Vec3Cross(Vec3Cross(eh, dh), eh);
        float h = Vec3Dot(d, qv);
        if (h >= 0.0001f && h < r) {
            float k = sqrtf(r * r - h * h), s = Vec3Dot(eh, d);
            // s is the centre's position along the edge and k the half chord, so the edge is kept
            // when its span, 0 to L, overlaps s - k to s + k.
            if (s - k <= L && s + k >= 0) {
                q->t = 0;
                if (q->point)
                    *q->point = Vec3Sub(c, Vec3Scale(qv, h));
                if (q->normal)
                    *q->normal = qv;
            }
        }
    }
    if (q->t < 1) {
        q->flags |= COLL_CONTACT | COLL_EDGE;
        return 1;
    }
    return 0;
}

// Sweeps the sphere from start to end and sets q->t to the smallest fraction of the move at first
// contact. Faces are tried first, and edges only when no face is met.
int cMesh::SphereLineColl(tCollQuery* q)
{
    q->t = 99999.0f;
    const tVector3 A = q->start, B = q->end, D = Vec3Sub(B, A);
    float r = q->radius;
    for (int t = 0; t < colTris; ++t) {
        const tVector3& n = normals[t];
        // The plane pushed out by the radius. With the centre 5 above the face at A and 1 below it
        // at B, and r of 1, dA is 4, dB is -2 and f is 4 / 6.
        float k = Vec3Dot(n, vertices[indices[3 * t]]) + r;
        float dA = Vec3Dot(n, A) - k, dB = Vec3Dot(n, B) - k;
        if (!(dA > 0 && dB <= 0))
            continue;
        float f = dA / (dA - dB);
        // Keeping only f below q->t makes the nearest face win across the loop. A face hit returns
        // without setting any flag bit.
        if (!(f > 0 && f < q->t))
            continue;
        tVector3 P = Vec3Add(A, Vec3Scale(D, f));
        if (!Inside(this, t, P))
            continue;
        q->t = f;
        if (q->point)
            *q->point = Vec3Sub(P, Vec3Scale(n, r));
        if (q->normal)
            *q->normal = n;
    }
    if (q->t < 1)
        return 1;
    if (!edges)
        return 0;
    float dd = Vec3Dot(D, D);
    // Without a move the sphere meets nothing it was not already touching.
    if (dd <= 0.0f)
        return 0;
    for (int e = 0; e + 1 < edgeCount; e += 2) {
        const tVector3& p0 = vertices[edges[e]];
        const tVector3& p1 = vertices[edges[e + 1]];
        tVector3 ev = Vec3Sub(p1, p0), w = Vec3Sub(A, p0);
        float ee = Vec3Dot(ev, ev), ew = Vec3Dot(ev, w), ww = Vec3Dot(w, w), de = Vec3Dot(D, ev), dw = Vec3Dot(D, w);
        // Coefficients for the time s at which the moving centre lies r from the infinite edge
        // line: |w + sD|² ee - ((w + sD)·ev)² = r² ee, with both sides negated.
        float a = de * de - dd * ee, b = 2 * (de * ew - dw * ee), c = ew * ew + ee * r * r - ee * ww;
        float disc = b * b - 4 * a * c;
        float s = 0;
        tVector3 contact;
        bool found = false;
        if (disc > 0 && a != 0) {
            float sq = sqrtf(disc);
            float s1 = (sq - b) / (2 * a), s2 = (-sq - b) / (2 * a);
            s = s1 < s2 ? s1 : s2;
            // The earlier root is taken. Starts up to 0.05 behind the move are clamped to a tiny
            // positive time, so a sphere already slightly over the line still hits. A time later
            // than the best so far skips this edge, endpoints included.
            if (s >= -0.05f && s <= 1) {
                if (s < 0)
                    s = 0.000001f;
                if (s > q->t)
                    continue;
                // A second quadratic gives the contact's parameter u along the edge; d2 is clamped
                // at zero so a rounding-negative discriminant still yields a root.
                float a2 = a * ee, b2 = 2 * (ew * dd - de * dw) * ee,
                      c2 = 2 * de * dw * ew + de * de * r * r - de * de * ww - ew * ew * dd;
                float d2 = b2 * b2 - 4 * a2 * c2;
                if (d2 < 0)
                    d2 = 0;
                float sq2 = sqrtf(d2);
                float u1 = (sq2 - b2) / (2 * a2), u2 = (-sq2 - b2) / (2 * a2);
                float u = -1;
                if (u1 >= 0 && u1 <= 1)
                    u = u1;
                else if (u2 >= 0 && u2 <= 1)
                    u = u2;
                if (u >= 0) {
                    contact = Vec3Add(p0, Vec3Scale(ev, u));
                    found = true;
                }
            }
        }
        // When the line contact falls off the segment, each endpoint is tested as a point, using
        // the earlier root of |A + sD - p|² = r² in the open range 0 to 1. best stays 2 if neither
        // endpoint is hit.
        if (!found) {
            float best = 2;
            for (const tVector3* p : {&p0, &p1}) {
                tVector3 ap = Vec3Sub(A, *p);
                float bb = 2 * Vec3Dot(D, ap), cc = Vec3Dot(ap, ap) - r * r;
                float d3 = bb * bb - 4 * dd * cc;
                if (d3 <= 0)
                    continue;
                float root = (-bb - sqrtf(d3)) / (2 * dd);
                if (root > 0 && root < 1 && root < best) {
                    best = root;
                    contact = *p;
                }
            }
            if (best > 1)
                continue;
            s = best;
        }
        // Edge hits set the point but leave the normal untouched.
        if (s > 0 && s < q->t) {
            q->t = s;
            if (q->point)
                *q->point = contact;
        }
    }
    if (q->t > 0 && q->t < 1) {
        q->flags |= COLL_EDGE;
        return 1;
    }
    return 0;
}

// Builds the collision data from level 0. It merges every node's positions and indices, derives
// each triangle's normal and dominant axis, and lists three edges per triangle with shared ones
// removed. The counts are set only after every buffer has been read.
void cMesh::ComputeCollision()
{
    ReleaseCol();
    cMeshLOD* lod = Lod(0);
    int V = 0, I = 0;
    for (int i = 0; lod && i < lod->NodeCount(); ++i) {
        cMeshNode* n = lod->Node(i);
        if (!n) {
            g_log.Print(LOG_TALVER, "Error: empty mesh node !\n");
            continue;
        }
        V += n->vertexCount;
        I += n->indexCount;
    }
    g_log.Print(LOG_TALVER, "Points found: %d\n", V);
    g_log.Print(LOG_TALVER, "Indexes found: %d\n", I);
    if (!V || !I) {
        g_log.Print(LOG_TALVER, "Error: no mesh found !\n");
        return;
    }
    int T = I / 3, E = 6 * T;
    vertices = new tVector3[V];
    indices = new int32_t[I];
    // At least one element is allocated even when there is no whole triangle.
    normals = new tVector3[T ? T : 1];
    axes = new uint8_t[T ? T : 1];
    edges = new int32_t[E ? E : 1];
    int vAt = 0, iAt = 0;
    for (int i = 0; i < lod->NodeCount(); ++i) {
        cMeshNode* n = lod->Node(i);
        void *vp, *ip;
        if (!n->vertexCount)
            continue;
        if (!n->vb || !n->vb->LockAll(&vp)) {
            ReleaseCol();
            return;
        }
        if (!n->vi || !n->vi->LockAll(&ip)) {
            n->vb->UnLock();
            ReleaseCol();
            return;
        }
        // Only the first 12 bytes of each vertex, three floats, are taken as its position,
        // stepping by the node's vertex size.
        for (int k = 0; k < n->vertexCount; ++k)
            memcpy(&vertices[vAt + k], static_cast<uint8_t*>(vp) + (size_t)k * n->vertexSize, 12);
        // Indices are read as 16-bit and shifted into the merged array: local index 5 in a node
        // starting at vertex 100 becomes 105.
        for (int k = 0; k < n->indexCount; ++k)
            indices[iAt + k] = static_cast<uint16_t*>(ip)[k] + vAt;
        vAt += n->vertexCount;
        iAt += n->indexCount;
        if (!n->vi->UnLock() || !n->vb->UnLock()) {
            ReleaseCol();
            return;
        }
    }
    for (int t = 0; t < T; ++t) {
        int i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        int32_t* e = &edges[6 * t];
        e[0] = i0, e[1] = i1, e[2] = i1, e[3] = i2, e[4] = i2, e[5] = i0;
        const tVector3 &p0 = vertices[i0], &p1 = vertices[i1], &p2 = vertices[i2];
        // The winding sets which side is front, which RayHit and SphereLineColl rely on.
        tVector3 n = Vec3Cross(Vec3Sub(p0, p1), Vec3Sub(p1, p2));
        Vec3Normalize(n);
        normals[t] = n;
        // Index of the largest normal component, with ties going to y over x and to the earlier
        // axis over z. For (0.2, -0.9, 0.4) it is 1, so Inside projects onto x and z.
        int a = fabsf(n.x) > fabsf(n.y) ? 0 : 1;
        if (fabsf(n.z) > fabsf(Comp(n, a)))
            a = 2;
        axes[t] = (uint8_t)a;
    }
    g_log.Print(LOG_TALVER, "Reducing duplicated edges(%i)\n", E);
    int count = E / 2;
    // Quadratic pass in which (a, b) and (b, a) count as one edge, so an edge shared by two
    // triangles is kept once.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count;) {
            bool same = (edges[2 * j] == edges[2 * i] && edges[2 * j + 1] == edges[2 * i + 1]) ||
                        (edges[2 * j] == edges[2 * i + 1] && edges[2 * j + 1] == edges[2 * i]);
            if (!same) {
                ++j;
                continue;
            }
            // The duplicate is overwritten by the last live edge and j is not advanced, so the
            // moved edge is checked too; edge order changes as a result.
            --count;
            edges[2 * j] = edges[2 * count];
            edges[2 * j + 1] = edges[2 * count + 1];
        }
    edgeCount = 2 * count;
    for (int i = 0; i < count; ++i)
        if (edges[2 * i] >= V || edges[2 * i + 1] >= V)
            g_log.Print(LOG_TALVER, "Stupid boundary problem egde: %i (points %i) [%i, %i]\n", i, V, edges[2 * i],
                        edges[2 * i + 1]);
    g_log.Print(LOG_TALVER, "Edges found: %d\n", edgeCount);
    colVerts = V;
    colIndices = I;
    colTris = T;
}
