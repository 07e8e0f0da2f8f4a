// Wire-frame debug shapes: boxes, spheres, ellipsoids and a clipped 2D line, drawn through the
// renderer's own line and triangle operations in the current world transform.
#include <algorithm>
#include <cmath>

#include "Core/Exceptions.h"
#include "Render/Camera.h"
#include "Render/Render.h"

namespace {

const uint32_t kWhite = 0xFFFFFFFF;
const float kPi = 3.14159265f;

tVector3 V(float x, float y, float z)
{
    return {x, y, z};
}

// Halved colour channels and a quarter of the alpha.
uint32_t FillColour(uint32_t colour)
{
    // For example, 0xFF804020 becomes 0x3F402010.
    return (((colour >> 24) >> 2) << 24) | ((((colour >> 16) & 255) >> 1) << 16) |
           ((((colour >> 8) & 255) >> 1) << 8) | ((colour & 255) >> 1);
}

} // namespace

// Corners b, (b.x,a.y,a.z), (a.x,b.y,a.z) and (a.x,a.y,b.z) share no edge, and each emits its
// three edges, so all 12 are drawn once. a and b need not be ordered as minimum and maximum.
void cRender::DrawAABB(tVector3 a, tVector3 b, uint32_t colour)
{
    auto line = [colour](const tVector3& p, const tVector3& q) { g_render->DrawLine3D(p, q, colour, colour); };
    line(b, V(b.x, b.y, a.z));
    line(b, V(b.x, a.y, b.z));
    line(b, V(a.x, b.y, b.z));
    line(V(b.x, a.y, a.z), V(b.x, b.y, a.z));
    line(V(b.x, a.y, a.z), V(b.x, a.y, b.z));
    line(V(b.x, a.y, a.z), a);
    line(V(a.x, b.y, a.z), V(b.x, b.y, a.z));
    line(V(a.x, b.y, a.z), V(a.x, b.y, b.z));
    line(V(a.x, b.y, a.z), a);
    line(V(a.x, a.y, b.z), V(b.x, a.y, b.z));
    line(V(a.x, a.y, b.z), V(a.x, b.y, b.z));
    line(V(a.x, a.y, b.z), a);
}

void cRender::DrawOOBB(tVector3 c0, tVector3 c1, tVector3 c2, tVector3 c3, tVector3 c4, tVector3 c5, tVector3 c6,
                       tVector3 c7, uint32_t colour)
{
    const tVector3* c[8] = {&c0, &c1, &c2, &c3, &c4, &c5, &c6, &c7};
    // This table fixes the corner numbering: 0 neighbours 1, 3 and 4, and 6 neighbours 2, 5 and 7.
    // Callers must pass corners in that order.
    static const int edges[12][2] = {{0, 3}, {0, 1}, {0, 4}, {6, 2}, {6, 7}, {6, 5},
                                     {2, 3}, {2, 1}, {7, 3}, {7, 4}, {5, 4}, {5, 1}};
    for (const auto& e : edges)
        g_render->DrawLine3D(*c[e[0]], *c[e[1]], colour, colour);
}

// Each family draws n great circles through the poles ±f[2], turned by angle a in the f[0]-f[1]
// plane. a only spans 0 to π because circles at a and a+π coincide. Each circle has 2n segments.
// For example, n = 4 gives 12 circles and 96 lines.
void cRender::DrawSphereFast(const tVector3& centre, float radius, uint32_t colour, int n)
{
    if (n < 1)
        return;
    const float step = kPi / (float)n;
    const tVector3 families[3][3] = {{g_vecAxisZ, g_vecAxisX, g_vecAxisY},
                                     {g_vecAxisY, g_vecAxisZ, g_vecAxisX},
                                     {g_vecAxisY, g_vecAxisX, g_vecAxisZ}};
    for (const auto& f : families) {
        for (int i = 0; i < n; ++i) {
            float a = (float)i * step;
            tVector3 d = Vec3Add(Vec3Scale(f[0], std::cos(a)), Vec3Scale(f[1], std::sin(a)));
            auto point = [&](float b) {
                return Vec3Add(centre, Vec3Scale(Vec3Add(Vec3Scale(d, std::sin(b)), Vec3Scale(f[2], std::cos(b))),
                                                 radius));
            };
            tVector3 previous = point(0.0f);
            for (int j = 1; j <= 2 * n; ++j) {
                tVector3 p = point((float)j * step);
                g_render->DrawLine3D(p, previous, colour, colour);
                previous = p;
            }
        }
    }
}

// Each call below depth 3 splits the triangle at the midpoint of edge a-c, pushed out to the
// sphere's radius, into two children. So a call at depth 0 ends in 8 leaf triangles. Leaf lines
// fade from lineColour to white.
void cRender::DrawSRec(const tVector3& centre, const tVector3& a, const tVector3& b, const tVector3& c, float radius,
                       int depth, uint32_t lineColour, uint32_t fillColour, int fill)
{
    if (depth >= 3) {
        if (fill) {
            const tPoint2 zero = {0.0f, 0.0f};
            g_render->DrawTriangle(a, zero, b, zero, c, zero, fillColour);
        }
        g_render->DrawLine3D(a, b, lineColour, kWhite);
        g_render->DrawLine3D(a, c, lineColour, kWhite);
        g_render->DrawLine3D(c, b, lineColour, kWhite);
        return;
    }
    tVector3 mid = Vec3Sub(Vec3Scale(Vec3Add(a, c), 0.5f), centre);
    // A midpoint at the centre is left unnormalised, which puts m on the centre.
    if (Vec3LengthSq(mid) > 0.0f)
        Vec3Normalize(mid);
    tVector3 m = Vec3Add(centre, Vec3Scale(mid, radius));
    DrawSRec(centre, b, m, a, radius, depth + 1, lineColour, fillColour, fill);
    DrawSRec(centre, c, m, b, radius, depth + 1, lineColour, fillColour, fill);
}

void cRender::DrawSRecWorld(int unused, const tVector3& centre, const tVector3& a, const tVector3& b,
                            const tVector3& c, float radius, int depth, uint32_t lineColour, uint32_t fillColour,
                            int fill)
{
    // The first argument is ignored.
    DrawSRec(centre, a, b, c, radius, depth, lineColour, fillColour, fill);
}

// The inscribed cube's six faces, two triangles each.
static void DrawSubdividedSphere(cRender* r, const tVector3& centre, float radius, uint32_t colour, int fill)
{
    // k is radius/√3, so each cube corner lies exactly radius from the centre. 12 face triangles
    // times 8 leaves gives 96 triangles.
    const float k = 0.57735026f * radius;
    tVector3 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = Vec3Add(centre, V(i & 1 ? k : -k, i & 2 ? k : -k, i & 4 ? k : -k));
    // Corner index bits select the sign on x (bit 0), y (bit 1) and z (bit 2).
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    uint32_t fillColour = FillColour(colour);
    for (const auto& f : faces) {
        r->DrawSRec(centre, p[f[0]], p[f[1]], p[f[2]], radius, 0, colour, fillColour, fill);
        r->DrawSRec(centre, p[f[0]], p[f[2]], p[f[3]], radius, 0, colour, fillColour, fill);
    }
}

// The sphere is skipped only when cull is nonzero and its bounding box lies outside the camera.
// Without a camera it is always drawn. Only the outline is drawn, and the lines are flushed at
// once.
void cRender::DrawSphere(const tVector3& centre, float radius, uint32_t colour, int cull)
{
    TRACE_BEGIN("cRender::DrawSphere");
    cCamera* camera = g_render->GetCurCamera();
    if (camera) {
        const float box[6] = {centre.x - radius, centre.y - radius, centre.z - radius,
                              centre.x + radius, centre.y + radius, centre.z + radius};
        if (camera->BoxOutside(box) && cull)
            return;
    }
    DrawSubdividedSphere(this, centre, radius, colour, 0);
    g_render->FlushLines3D();
    TRACE_END;
}

void cRender::DrawElipsoid(int unused, uint32_t colour)
{
    // A filled unit sphere at the origin; the world transform in effect places and scales it.
    // Nothing is flushed here.
    DrawSubdividedSphere(this, g_vecZero, 1.0f, colour, 1);
}

// Moves the end e onto the near edge of one axis when e lies outside it and the other end f
// inside, if the crossing's other coordinate lies strictly within the rectangle.
static void ClipAxis(float& ea, float& eb, float fa, float fb, float minA, float maxA, float minB, float maxB)
{
    // The edge faces f: when f lies at or above e on this axis, e can only be below minA. For
    // example, with a rectangle from 0 to 10, e = (-5,5) and f = (5,5) give b = 5, so e moves to
    // (0,5). The fa == ea test avoids dividing by zero.
    float edge = fa >= ea ? minA : maxA;
    bool outside = fa >= ea ? ea < minA && fa >= minA : ea > maxA && fa <= maxA;
    if (!outside || fa == ea)
        return;
    float b = eb + (fb - eb) * (edge - ea) / (fa - ea);
    // A crossing at a corner or beyond the other axis leaves e unchanged.
    if (b > minB && b < maxB) {
        ea = edge;
        eb = b;
    }
}

int cRender::DrawLine2DClip(float x0, float y0, float x1, float y1, tPoint2 p0, tPoint2 p1, uint32_t colour,
                            float rhw)
{
    // Any two opposite corners define the rectangle.
    const float minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    auto clip = [&](tPoint2& e, const tPoint2& f) {
        ClipAxis(e.x, e.y, f.x, f.y, minX, maxX, minY, maxY);
        ClipAxis(e.y, e.x, f.y, f.x, minY, maxY, minX, maxX);
    };
    clip(p0, p1);
    // p1 is clipped against p0 after p0 has already moved.
    clip(p1, p0);
    return g_render->DrawLine2D(p0, p1, colour, rhw);
}
