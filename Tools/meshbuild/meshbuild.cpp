// meshbuild: writes mesh files ("ZDME"), animation files ("ZDAE"), effect prototypes ("ZDFX")
// and effect parameter files from a text description.
//
//   meshbuild <description> <output folder>
//
// The description, one statement a line ('#' starts a comment). Effects:
//   fx <file> <ps|all|model>          start a particle system prototype written to <output>/<file>;
//                                     its stored name is <file> as the game asks for it ('\')
//     rate n / burst / duration s / accel x y z / spread degrees
//     colour a r g b / endcolour a r g b / colourrange a r g b
//     speed base range / life base range / size base range end
//     key ua va ub vb                 a keyframe's texture rectangle
//     shader <name>
//   endfx                             write it
//   glow|ring <file> size colour shader          colours as 0xAARRGGBB
//   flash <file> size colour shader on off fade
//   exhaust <file> width length shader
//   trail <file> zoffset width colour vminus vplus life
// Meshes:
//   mesh <file>                       start a mesh written to <output>/<file>
//   lod                               start the next level of detail
//   box <shader> hx hy hz             shapes of the current level, centred at the origin
//   sphere <shader> r slices stacks
//   cone <shader> r h slices
//   cylinder <shader> r h slices
//   capsule <shader> r h slices stacks
//   rock <shader> r slices stacks roughness seed
//                                     an irregular rock about radius r: the same seed gives the
//                                     same shape at every level of detail
//   obj <shader> <path>               Wavefront geometry (v, vt, vn, f; polygons become fans)
//   loft <shader> slices z rx ry cy ...  a body along z through elliptic rings (centre height cy);
//                                     a ring of radius 0 closes the end
//   wing <shader> root tip span sweep thick [half]  a tapered wing pair spanning x (half: the
//                                     right one only, a fin once turned); root centred at z 0
//   turn <x|y|z> degrees              turns the last shape about an axis through the origin
//   scale sx sy sz                    stretches the last shape (positive factors)
//   at x y z                          moves the last shape
//   distances d1 d2 ...               switch distances of levels 1, 2, ...
//   dummy <kind> <name> x y z         kind: plain ps mfx ent extra sound; forward +z, up +y
//   static <kind> <name> x y z        the same as a static dummy
//   axes zx zy zz yx yy yz            orientation of the last dummy
//   prop <key> <value...>             a property of the last dummy (AddFX, _float, Sound...)
//   data <u32...>                     extra data words of the last dummy
//   text <name...>                    names appended to its extra data, each ending in a NUL
//                                     (the gates a landing pad leads from)
//   anim <name> <length> [loop]       an animation of the mesh
//   track <dummy>                     that dummy's keys in the last animation
//   pos t x y z / rot t x y z w       keys of the last track
//   animfile <file> <length>          the last animation also written as an animation file
//   extra <id> <type> <text...>       a text extra record
//   flags <n>
//   collision                         compute collision triangles and edges from level 0
//   end                               write the mesh
//
//   level <file>                      start level geometry: a big mesh ("ZDMO") whose shapes are
//                                     cut into an octree (one level of detail; dummies and
//                                     statics as for a mesh)
//   octree <cell> <budget>            edge of its root cells (0 picks one) and the triangles a
//                                     cell may hold before it is split
//
//   nodes <file>                      a level's info nodes, written at once to <output>/<file>:
//     node <name> <next> x y z [speed]  one node; next is the index of the following node, -1 ends
//   endnodes
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Random.h"
#include "Core/Vector.h"
#include "Mesh/FX.h"
#include "Mesh/FXKinds.h"
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshIO.h"
#include "Mesh/MeshNode.h"
#include "Mesh/MemRender.h"
#include "Mesh/OctBuilder.h"
#include "Mesh/Particles.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Render/VBuffer.h"

namespace {

struct tVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(tVertex) == sizeof(tOctVertex), "level shapes copy into the octree's vertices");

struct tShape {
    std::string shader;
    std::vector<tVertex> verts;
    std::vector<uint16_t> idx;
};

const float kPi = 3.14159265f;

void Quad(tShape& s, tVertex a, tVertex b, tVertex c, tVertex d)
{
    uint16_t base = (uint16_t)s.verts.size();
    s.verts.insert(s.verts.end(), {a, b, c, d});
    s.idx.insert(s.idx.end(), {base, (uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2),
                               (uint16_t)(base + 3)});
}

void Box(tShape& s, float hx, float hy, float hz)
{
    const float h[3] = {hx, hy, hz};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            int u = (axis + 1) % 3, w = (axis + 2) % 3;
            tVertex c[4];
            const float su[4] = {-1, 1, 1, -1}, sw[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                float p[3], n[3] = {0, 0, 0};
                p[axis] = sign * h[axis];
                // Counter-clockwise seen from outside.
                p[u] = su[k] * h[u] * (sign > 0 ? 1 : -1);
                p[w] = sw[k] * h[w];
                n[axis] = (float)sign;
                c[k] = {p[0], p[1], p[2], n[0], n[1], n[2], (su[k] + 1) / 2, (sw[k] + 1) / 2};
            }
            Quad(s, c[0], c[1], c[2], c[3]);
        }
}

// A surface of revolution around y: profile points (radius, y, normal radius, normal y).
void Lathe(tShape& s, const std::vector<std::array<float, 4>>& profile, int slices)
{
    uint16_t base = (uint16_t)s.verts.size();
    int rings = (int)profile.size();
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i <= slices; ++i) {
            float a = 2 * kPi * i / slices, c = cosf(a), sn = sinf(a);
            const auto& p = profile[(size_t)r];
            s.verts.push_back({p[0] * c, p[1], p[0] * sn, p[2] * c, p[3], p[2] * sn, (float)i / slices,
                               (float)r / (rings - 1)});
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int i = 0; i < slices; ++i) {
            uint16_t a = (uint16_t)(base + r * (slices + 1) + i), b = (uint16_t)(a + slices + 1);
            s.idx.insert(s.idx.end(), {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)});
        }
}

std::vector<std::array<float, 4>> SphereProfile(float r, int stacks, float y0, float y1, float from, float to)
{
    std::vector<std::array<float, 4>> p;
    for (int k = 0; k <= stacks; ++k) {
        float a = from + (to - from) * k / stacks;
        float y = -cosf(a), rr = sinf(a);
        p.push_back({r * rr, r * y + (y < 0 ? y0 : y1), rr, y});
    }
    return p;
}

// A sphere pushed in and out by bumps of random direction, size and width, and squashed on
// two axes; the surface is a function of direction, so seams and levels match.
void Rock(tShape& s, float r, int slices, int stacks, float roughness, uint32_t seed)
{
    cRandom rng(seed);
    auto unit = [&rng]() { return float(rng.Next()) / RANDOM_MAX; };
    struct tBump {
        tVector3 dir;
        float height, sharpness;
    };
    std::vector<tBump> bumps(14);
    for (tBump& b : bumps) {
        b.dir = {unit() * 2 - 1, unit() * 2 - 1, unit() * 2 - 1};
        Vec3Normalize(b.dir);
        b.height = (unit() * 2 - 1) * roughness;
        b.sharpness = 2 + unit() * 10;
    }
    const tVector3 squash = {1.0f, 0.75f + 0.2f * unit(), 0.6f + 0.3f * unit()};
    auto surface = [&](tVector3 d) {
        float f = 1;
        for (const tBump& b : bumps)
            f += b.height * powf(fmaxf(0.0f, Vec3Dot(d, b.dir)), b.sharpness);
        f = fmaxf(f, 0.4f) * r;
        return tVector3{d.x * f * squash.x, d.y * f * squash.y, d.z * f * squash.z};
    };
    size_t first = s.verts.size(), firstIdx = s.idx.size();
    Lathe(s, SphereProfile(1, stacks, 0, 0, 0, kPi), slices);
    for (size_t i = first; i < s.verts.size(); ++i) {
        tVertex& v = s.verts[i];
        tVector3 p = surface({v.nx, v.ny, v.nz});
        v.x = p.x, v.y = p.y, v.z = p.z;
        v.nx = v.ny = v.nz = 0;
    }
    // Normals from the faces round each corner, shared by corners at one place (the seam, the poles).
    std::map<std::array<float, 3>, tVector3> sum;
    for (size_t t = firstIdx; t + 2 < s.idx.size(); t += 3) {
        const tVertex &a = s.verts[s.idx[t]], &b = s.verts[s.idx[t + 1]], &c = s.verts[s.idx[t + 2]];
        tVector3 n = Vec3Cross({c.x - a.x, c.y - a.y, c.z - a.z}, {b.x - a.x, b.y - a.y, b.z - a.z});
        for (const tVertex* v : {&a, &b, &c})
            sum[{v->x, v->y, v->z}] = Vec3Add(sum[{v->x, v->y, v->z}], n);
    }
    for (size_t i = first; i < s.verts.size(); ++i) {
        tVertex& v = s.verts[i];
        tVector3 n = sum[{v.x, v.y, v.z}];
        Vec3Normalize(n);
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
    }
}

// A flat quad with the normal of its plane; texture coordinates projected on its largest face.
void FlatQuad(tShape& s, const tVector3 (&p)[4])
{
    tVector3 n = Vec3Cross(Vec3Sub(p[1], p[0]), Vec3Sub(p[3], p[0]));
    float len = sqrtf(Vec3Dot(n, n));
    if (len < 1e-9f)
        n = Vec3Cross(Vec3Sub(p[2], p[1]), Vec3Sub(p[0], p[1])), len = sqrtf(Vec3Dot(n, n));
    if (len > 0)
        n = {n.x / len, n.y / len, n.z / len};
    tVertex v[4];
    for (int k = 0; k < 4; ++k) {
        bool side = fabsf(n.x) > fabsf(n.y) && fabsf(n.x) > fabsf(n.z);
        float u = side ? p[k].z : p[k].x, w = side ? p[k].y : p[k].z;
        v[k] = {p[k].x, p[k].y, p[k].z, n.x, n.y, n.z, u / 4, w / 4};
    }
    Quad(s, v[0], v[1], v[2], v[3]);
}

// A tapered wing from x 0 (root) to x span, thinner at the tip; 'half' leaves out the left one.
void Wing(tShape& s, float root, float tip, float span, float sweep, float thick, bool half)
{
    for (int side = 1; side >= (half ? 1 : -1); side -= 2) {
        float x = side * span, t = thick / 2, tt = thick / 4;
        float lead = root / 2 - sweep;
        // Corners: root lead/trail, tip lead/trail, top (+y) and bottom (-y).
        tVector3 rlT{0, t, root / 2}, rtT{0, t, -root / 2}, tlT{x, tt, lead}, ttT{x, tt, lead - tip};
        tVector3 rlB{0, -t, root / 2}, rtB{0, -t, -root / 2}, tlB{x, -tt, lead}, ttB{x, -tt, lead - tip};
        // Counter-clockwise seen from outside for the right wing; the left one mirrors the order.
        auto face = [&](tVector3 a, tVector3 b, tVector3 c, tVector3 d) {
            if (side > 0)
                FlatQuad(s, {a, b, c, d});
            else
                FlatQuad(s, {d, c, b, a});
        };
        face(rlT, tlT, ttT, rtT);  // top
        face(rlB, rtB, ttB, tlB);  // bottom
        face(rlB, tlB, tlT, rlT);  // leading edge
        face(rtT, ttT, ttB, rtB);  // trailing edge
        face(tlB, ttB, ttT, tlT);  // tip
    }
}

// A body along z through elliptic rings {z, rx, ry, cy}; smooth normals from the surface itself.
int Loft(tShape& s, const std::vector<std::array<float, 4>>& rings, int slices)
{
    int n = (int)rings.size();
    if (n < 2 || slices < 3 || s.verts.size() + (size_t)n * (slices + 1) > 65535)
        return 0;
    auto at = [&](int r, int i) {
        r = std::clamp(r, 0, n - 1);
        float a = 2 * kPi * i / slices;
        const auto& g = rings[(size_t)r];
        return tVector3{g[1] * cosf(a), g[3] + g[2] * sinf(a), g[0]};
    };
    float z0 = rings.front()[0];
    uint16_t base = (uint16_t)s.verts.size();
    for (int r = 0; r < n; ++r)
        for (int i = 0; i <= slices; ++i) {
            tVector3 p = at(r, i);
            tVector3 du = Vec3Sub(at(r, i + 1), at(r, i - 1));
            tVector3 dv = Vec3Sub(at(r + 1, i), at(r - 1, i));
            tVector3 nn = Vec3Cross(du, dv);
            float len = sqrtf(Vec3Dot(nn, nn));
            const auto& g = rings[(size_t)r];
            if (len < 1e-6f || (g[1] <= 0 && g[2] <= 0))
                nn = {0, 0, r == 0 ? -1.0f : 1.0f}, len = 1;
            s.verts.push_back({p.x, p.y, p.z, nn.x / len, nn.y / len, nn.z / len, 2.0f * i / slices,
                               (p.z - z0) / 4});
        }
    for (int r = 0; r + 1 < n; ++r)
        for (int i = 0; i < slices; ++i) {
            uint16_t a = (uint16_t)(base + r * (slices + 1) + i), b = (uint16_t)(a + slices + 1);
            s.idx.insert(s.idx.end(), {a, (uint16_t)(a + 1), b, (uint16_t)(a + 1), (uint16_t)(b + 1), b});
        }
    return 1;
}

// Turns positions and normals of a shape by a rotation matrix (rows).
void Transform(tShape& s, const float (&m)[3][3], const float (&nm)[3][3])
{
    for (tVertex& v : s.verts) {
        float p[3] = {v.x, v.y, v.z}, n[3] = {v.nx, v.ny, v.nz}, q[3], w[3];
        for (int r = 0; r < 3; ++r) {
            q[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2];
            w[r] = nm[r][0] * n[0] + nm[r][1] * n[1] + nm[r][2] * n[2];
        }
        float len = sqrtf(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (len > 0)
            w[0] /= len, w[1] /= len, w[2] /= len;
        v = {q[0], q[1], q[2], w[0], w[1], w[2], v.u, v.v};
    }
}

int LoadObj(tShape& s, const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return 0;
    std::vector<std::array<float, 3>> pos, nrm;
    std::vector<std::array<float, 2>> uv;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            std::array<float, 3> p{};
            ls >> p[0] >> p[1] >> p[2];
            pos.push_back(p);
        } else if (tag == "vn") {
            std::array<float, 3> p{};
            ls >> p[0] >> p[1] >> p[2];
            nrm.push_back(p);
        } else if (tag == "vt") {
            std::array<float, 2> p{};
            ls >> p[0] >> p[1];
            uv.push_back(p);
        } else if (tag == "f") {
            std::vector<uint16_t> face;
            std::string corner;
            while (ls >> corner) {
                int vi = 0, ti = 0, ni = 0;
                if (sscanf(corner.c_str(), "%d/%d/%d", &vi, &ti, &ni) < 3 && sscanf(corner.c_str(), "%d//%d", &vi, &ni) < 2)
                    sscanf(corner.c_str(), "%d/%d", &vi, &ti);
                auto fix = [](int i, size_t n) { return i < 0 ? (int)n + i : i - 1; };
                vi = fix(vi, pos.size());
                ti = fix(ti, uv.size());
                ni = fix(ni, nrm.size());
                if (vi < 0 || vi >= (int)pos.size() || s.verts.size() >= 65535)
                    return 0;
                tVertex v{pos[vi][0], pos[vi][1], pos[vi][2], 0, 0, 1, 0, 0};
                if (ni >= 0 && ni < (int)nrm.size())
                    v.nx = nrm[ni][0], v.ny = nrm[ni][1], v.nz = nrm[ni][2];
                if (ti >= 0 && ti < (int)uv.size())
                    v.u = uv[ti][0], v.v = 1 - uv[ti][1];
                face.push_back((uint16_t)s.verts.size());
                s.verts.push_back(v);
            }
            for (size_t k = 1; k + 1 < face.size(); ++k)
                s.idx.insert(s.idx.end(), {face[0], face[k], face[k + 1]});
        }
    }
    return 1;
}

// The path, with its folder made.
std::string MakeParent(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return path;
}

class cBuilder {
public:
    std::string outDir;
    int line = 0;

    int Fail(const std::string& what)
    {
        fprintf(stderr, "meshbuild: line %d: %s\n", line, what.c_str());
        return 0;
    }

    int Statement(std::istringstream& in, const std::string& word);
    int Finish();
    // 1 while a particle system is open: every statement is one of its parameters.
    int InEffect() const { return ps != nullptr; }
    int InNodes() const { return !nodesFile.empty(); }

private:
    std::unique_ptr<cParticleSystem> ps;
    std::string fxFile;
    int EffectStatement(std::istringstream& in, const std::string& word);
    int SpriteStatement(std::istringstream& in, const std::string& word);
    int SystemParam(std::istringstream& in, const std::string& word);

    std::string nodesFile;
    std::string nodeBytes;
    int nodeCount = 0;
    int NodeStatement(std::istringstream& in, const std::string& word);

    std::unique_ptr<cMesh> mesh;
    std::string file;
    std::vector<std::vector<tShape>> lods;
    std::vector<float> distances;
    cMeshDummy* dummy = nullptr;
    cDummyAnim* track = nullptr;
    int animIndex = -1;
    std::vector<tPosKey> pos;
    std::vector<tRotKey> rot;
    bool collision = false;
    bool level = false;
    tOctBuildParams octParams;

    void CloseTrack();
    int FinishLevel();
    int Write();
    int WriteAnimFile(const std::string& name, float length);
    tShape& NewShape(std::istringstream& in)
    {
        if (lods.empty())
            lods.emplace_back();
        lods.back().emplace_back();
        in >> lods.back().back().shader;
        return lods.back().back();
    }
};

void cBuilder::CloseTrack()
{
    if (!track)
        return;
    track->SetKeys(pos.data(), (int)pos.size(), rot.data(), (int)rot.size());
    pos.clear();
    rot.clear();
    track = nullptr;
}

// The ID of a shader by name; shaders the description names are made on first mention.
int ShaderID(const std::string& name)
{
    int id = g_shaderManager->GetShaderID(name.c_str());
    return id >= 0 ? id : g_shaderManager->AddShader(new cShader, name.c_str());
}

int ReadColour(std::istringstream& in, uint32_t* colour)
{
    std::string text;
    if (!(in >> text))
        return 0;
    try {
        *colour = (uint32_t)std::stoul(text, nullptr, 0);
    } catch (...) {
        return 0;
    }
    return 1;
}

int ReadBytes4(std::istringstream& in, uint8_t* out)
{
    int v[4];
    if (!(in >> v[0] >> v[1] >> v[2] >> v[3]))
        return 0;
    for (int i = 0; i < 4; ++i) {
        if (v[i] < 0 || v[i] > 255)
            return 0;
        out[i] = (uint8_t)v[i];
    }
    return 1;
}

int cBuilder::SystemParam(std::istringstream& in, const std::string& w)
{
    tPSParams& p = ps->params;
    int ok = 1;
    if (w == "rate")
        ok = !!(in >> p.rate);
    else if (w == "burst")
        p.state |= PS_BURST;
    else if (w == "duration")
        ok = !!(in >> p.emitDuration);
    else if (w == "accel")
        ok = !!(in >> p.accel.x >> p.accel.y >> p.accel.z);
    else if (w == "spread")
        ok = !!(in >> p.spread);
    else if (w == "colour")
        ok = ReadBytes4(in, p.startColour);
    else if (w == "endcolour")
        ok = ReadBytes4(in, p.endColour);
    else if (w == "colourrange")
        ok = ReadBytes4(in, p.colourRange);
    else if (w == "speed")
        ok = !!(in >> p.speedBase >> p.speedRange);
    else if (w == "life")
        ok = !!(in >> p.lifeBase >> p.lifeRange);
    else if (w == "size")
        ok = !!(in >> p.sizeBase >> p.sizeRange >> p.sizeEnd);
    else if (w == "key") {
        tFXKey k;
        ok = !!(in >> k.ua >> k.va >> k.ub >> k.vb);
        ps->keys.push_back(k);
        ps->keyFlag = 0;
    } else if (w == "shader") {
        std::string name;
        ok = !!(in >> name);
        ps->shader = ShaderID(name);
    } else if (w == "endfx") {
        std::string path = MakeParent(outDir + "/" + fxFile);
        std::string stored = fxFile;
        for (char& c : stored)
            c = c == '/' ? '\\' : c;
        ok = ps->SaveAs(path.c_str(), stored.c_str());
        ps.reset();
        return ok || Fail("cannot write " + path);
    } else {
        return Fail("unknown effect statement '" + w + "'");
    }
    return ok || Fail("bad values for '" + w + "'");
}

int cBuilder::SpriteStatement(std::istringstream& in, const std::string& w)
{
    std::string name, shader;
    std::unique_ptr<cBaseFX> fx;
    if (w == "glow" || w == "ring" || w == "flash") {
        float size;
        uint32_t colour;
        if (!(in >> name >> size) || !ReadColour(in, &colour) || !(in >> shader))
            return Fail(w + " <file> size colour shader");
        cFXGlow* g = w == "glow" ? new cFXGlow : w == "ring" ? (cFXGlow*)new cFXRing : new cFXFlash;
        fx.reset(g);
        g->size = size;
        g->colour = colour;
        if (w == "flash") {
            auto* f = static_cast<cFXFlash*>(g);
            f->maxSize = size;
            if (!(in >> f->onTime >> f->offTime >> f->fadeTime))
                return Fail("flash <file> size colour shader on off fade");
        }
    } else if (w == "exhaust") {
        auto* e = new cFXExhaust;
        fx.reset(e);
        if (!(in >> name >> e->width >> e->length >> shader))
            return Fail("exhaust <file> width length shader");
    } else {
        auto* t = new cFXTrail;
        fx.reset(t);
        if (!(in >> name >> t->zOffset >> t->width) || !ReadColour(in, &t->colour) ||
            !(in >> t->minusV >> t->plusV >> t->life))
            return Fail("trail <file> zoffset width colour vminus vplus life");
    }
    if (!shader.empty())
        fx->shader = ShaderID(shader);
    std::string path = MakeParent(outDir + "/" + name);
    return fx->Save(path.c_str()) || Fail("cannot write " + path);
}

int cBuilder::EffectStatement(std::istringstream& in, const std::string& w)
{
    if (w != "fx")
        return SpriteStatement(in, w);
    static const std::map<std::string, int> types = {{"ps", 1}, {"all", 2}, {"model", 3}};
    std::string type;
    if (!(in >> fxFile >> type) || !types.count(type))
        return Fail("fx <file> <ps|all|model>");
    ps.reset(NewParticleSystem(types.at(type)));
    return 1;
}

int cBuilder::Statement(std::istringstream& in, const std::string& w)
{
    if (ps)
        return SystemParam(in, w);
    if (InNodes() || w == "nodes")
        return NodeStatement(in, w);
    if (w == "fx" || w == "glow" || w == "ring" || w == "flash" || w == "exhaust" || w == "trail")
        return EffectStatement(in, w);
    if (w == "mesh" || w == "level") {
        level = w == "level";
        mesh.reset(level ? new cMeshBig : new cMesh);
        in >> file;
        lods.clear();
        distances.clear();
        collision = false;
        octParams = tOctBuildParams();
        return !file.empty() || Fail(w + " needs a file name");
    }
    if (!mesh)
        return Fail("'" + w + "' outside a mesh");
    if (w == "lod") {
        if (level)
            return Fail("level geometry has one level of detail");
        lods.emplace_back();
    } else if (w == "octree") {
        if (!level || !(in >> octParams.cell >> octParams.leafBudget) || octParams.cell < 0 ||
            octParams.leafBudget < 1)
            return Fail("octree <cell> <budget> in a level");
    } else if (w == "box") {
        float x, y, z;
        tShape& s = NewShape(in);
        if (!(in >> x >> y >> z))
            return Fail("box <shader> hx hy hz");
        Box(s, x, y, z);
    } else if (w == "sphere" || w == "capsule") {
        tShape& s = NewShape(in);
        float r, h = 0;
        int slices, stacks;
        if (w == "capsule" ? !(in >> r >> h >> slices >> stacks) : !(in >> r >> slices >> stacks))
            return Fail(w + ": bad numbers");
        if (slices < 3 || stacks < 2)
            return Fail("too few slices or stacks");
        auto p = SphereProfile(r, stacks, -h / 2, h / 2, 0, kPi);
        if (w == "capsule") {
            // Split the equator ring so the cylinder part stretches between the caps.
            auto lower = SphereProfile(r, stacks / 2, -h / 2, h / 2, 0, kPi / 2);
            auto upper = SphereProfile(r, stacks / 2, -h / 2, h / 2, kPi / 2, kPi);
            lower.back()[1] = -h / 2;
            upper.front()[1] = h / 2;
            p = lower;
            p.insert(p.end(), upper.begin(), upper.end());
        }
        Lathe(s, p, slices);
    } else if (w == "rock") {
        tShape& s = NewShape(in);
        float r, rough;
        int slices, stacks;
        uint32_t seed;
        if (!(in >> r >> slices >> stacks >> rough >> seed) || slices < 3 || stacks < 2 || !(r > 0))
            return Fail("rock <shader> r slices stacks roughness seed");
        Rock(s, r, slices, stacks, rough, seed);
    } else if (w == "cone" || w == "cylinder") {
        tShape& s = NewShape(in);
        float r, h;
        int slices;
        if (!(in >> r >> h >> slices) || slices < 3)
            return Fail(w + " <shader> r h slices");
        float top = w == "cone" ? 0.0f : r;
        float len = sqrtf(h * h + (r - top) * (r - top));
        Lathe(s, {{0, -h / 2, 0, -1}, {r, -h / 2, 0, -1}, {r, -h / 2, h / len, (r - top) / len},
                  {top, h / 2, h / len, (r - top) / len}, {top, h / 2, 0, 1}, {0, h / 2, 0, 1}},
              slices);
    } else if (w == "obj") {
        tShape& s = NewShape(in);
        std::string path;
        in >> path;
        if (!LoadObj(s, path))
            return Fail("cannot read " + path);
    } else if (w == "loft") {
        tShape& s = NewShape(in);
        int slices;
        std::vector<std::array<float, 4>> rings;
        std::array<float, 4> g;
        if (!(in >> slices))
            return Fail("loft <shader> slices z rx ry cy ...");
        while (in >> g[0] >> g[1] >> g[2] >> g[3]) {
            if (g[1] < 0 || g[2] < 0 || (!rings.empty() && g[0] <= rings.back()[0]))
                return Fail("loft: rings go forward in z with radii of 0 or more");
            rings.push_back(g);
        }
        if (!Loft(s, rings, slices))
            return Fail("loft: at least two rings and three slices, within 65535 vertices");
    } else if (w == "wing") {
        tShape& s = NewShape(in);
        float root, tip, span, sweep, thick;
        std::string half;
        if (!(in >> root >> tip >> span >> sweep >> thick) || root <= 0 || tip < 0 || span <= 0 || thick <= 0)
            return Fail("wing <shader> root tip span sweep thick [half]");
        in >> half;
        Wing(s, root, tip, span, sweep, thick, half == "half");
    } else if (w == "turn") {
        std::string axis;
        float deg;
        if (lods.empty() || lods.back().empty() || !(in >> axis >> deg) ||
            (axis != "x" && axis != "y" && axis != "z"))
            return Fail("turn <x|y|z> degrees after a shape");
        float c = cosf(deg * kPi / 180), sn = sinf(deg * kPi / 180);
        int a = axis[0] - 'x', u = (a + 1) % 3, v = (a + 2) % 3;
        float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        m[a][a] = 1;
        m[u][u] = c, m[u][v] = -sn, m[v][u] = sn, m[v][v] = c;
        Transform(lods.back().back(), m, m);
    } else if (w == "scale") {
        float x, y, z;
        if (lods.empty() || lods.back().empty() || !(in >> x >> y >> z) || x <= 0 || y <= 0 || z <= 0)
            return Fail("scale sx sy sz (positive) after a shape");
        const float m[3][3] = {{x, 0, 0}, {0, y, 0}, {0, 0, z}};
        const float nm[3][3] = {{1 / x, 0, 0}, {0, 1 / y, 0}, {0, 0, 1 / z}};
        Transform(lods.back().back(), m, nm);
    } else if (w == "at") {
        float x, y, z;
        if (lods.empty() || lods.back().empty() || !(in >> x >> y >> z))
            return Fail("at x y z after a shape");
        for (tVertex& v : lods.back().back().verts)
            v.x += x, v.y += y, v.z += z;
    } else if (w == "distances") {
        std::string rest;
        std::getline(in, rest);
        mesh->AddExtraString(5, 0, rest.c_str() + (rest.size() && rest[0] == ' '));
    } else if (w == "dummy" || w == "static") {
        static const std::map<std::string, int> kinds = {{"plain", 0}, {"ps", 1},    {"mfx", 2},
                                                         {"ent", 3},   {"extra", 4}, {"sound", 5}};
        std::string kind, name;
        float x, y, z;
        if (!(in >> kind >> name >> x >> y >> z) || !kinds.count(kind))
            return Fail(w + " <kind> <name> x y z");
        CloseTrack();
        dummy = cMeshDummy::Make(kinds.at(kind));
        dummy->kind = kinds.at(kind);
        dummy->SetName(name.c_str());
        dummy->pos = {x, y, z};
        dummy->axisZ = g_vecAxisZ;
        dummy->axisY = g_vecAxisY;
        dummy->axisX = Vec3Cross(dummy->axisY, dummy->axisZ);
        if (w == "static") {
            mesh->CreateStatics(1);
            mesh->statics->Append(dummy);
        } else {
            if (!mesh->skeleton) {
                mesh->skeleton = new cMeshSkeleton;
                mesh->skeleton->mesh = mesh.get();
            }
            mesh->skeleton->AddBone(dummy);
        }
    } else if (w == "axes") {
        if (!dummy || !(in >> dummy->axisZ.x >> dummy->axisZ.y >> dummy->axisZ.z >> dummy->axisY.x >>
                        dummy->axisY.y >> dummy->axisY.z))
            return Fail("axes zx zy zz yx yy yz after a dummy");
        dummy->axisX = Vec3Cross(dummy->axisY, dummy->axisZ);
    } else if (w == "prop") {
        std::string key, value;
        in >> key;
        std::getline(in, value);
        if (!dummy || key.empty())
            return Fail("prop <key> <value> after a dummy");
        size_t start = value.find_first_not_of(' ');
        dummy->SetProps(key.c_str(), start == std::string::npos ? "" : value.c_str() + start);
    } else if (w == "data") {
        uint32_t v;
        if (!dummy)
            return Fail("data after a dummy");
        while (in >> v)
            dummy->AddExtraData(&v, 4);
    } else if (w == "text") {
        std::string name;
        if (!dummy)
            return Fail("text after a dummy");
        while (in >> name)
            dummy->AddExtraData(name.c_str(), int(name.size() + 1));
    } else if (w == "anim") {
        std::string name, loop;
        float length;
        if (!mesh->skeleton || !(in >> name >> length))
            return Fail("anim <name> <length> [loop] after the dummies");
        in >> loop;
        CloseTrack();
        mesh->skeleton->CreateAnims(1);
        cMeshAnim* a = new cMeshAnim;
        a->SetName(name.c_str());
        a->length = length;
        a->flags = loop == "loop" ? 1 : 0;
        mesh->skeleton->AddAnim(a);
        animIndex = mesh->skeleton->AnimCount() - 1;
    } else if (w == "track") {
        std::string name;
        in >> name;
        int bone = mesh->skeleton ? mesh->skeleton->GetDummy(name.c_str()) : -1;
        if (bone < 0 || animIndex < 0)
            return Fail("track <dummy> after an anim, naming a dummy");
        CloseTrack();
        cMeshDummy* d = mesh->skeleton->bones->Get(bone);
        d->UpdateAnimCount(animIndex + 1);
        delete (*d->tracks)[animIndex];
        track = new cDummyAnim;
        (*d->tracks)[animIndex] = track;
        d->flags |= DF_ANIMATED;
    } else if (w == "pos") {
        tPosKey k;
        if (!track || !(in >> k.time >> k.x >> k.y >> k.z))
            return Fail("pos t x y z in a track");
        pos.push_back(k);
    } else if (w == "rot") {
        tRotKey k;
        if (!track || !(in >> k.time >> k.x >> k.y >> k.z >> k.w))
            return Fail("rot t x y z w in a track");
        rot.push_back(k);
    } else if (w == "animfile") {
        std::string name;
        float length;
        if (!(in >> name >> length))
            return Fail("animfile <file> <length>");
        CloseTrack();
        return WriteAnimFile(name, length);
    } else if (w == "extra") {
        int id, type;
        std::string text;
        if (!(in >> id >> type))
            return Fail("extra <id> <type> <text>");
        std::getline(in, text);
        mesh->AddExtraString(id, type, text.c_str() + (text.size() && text[0] == ' '));
    } else if (w == "flags") {
        if (!(in >> mesh->flags))
            return Fail("flags <n>");
    } else if (w == "collision") {
        collision = true;
    } else if (w == "end") {
        return Finish();
    } else {
        return Fail("unknown statement '" + w + "'");
    }
    return 1;
}

// Info nodes: a count, then per node its counted name, the next index, position, three
// angles (0), a reserved word (0) and the speed; little-endian words.
int cBuilder::NodeStatement(std::istringstream& in, const std::string& w)
{
    auto put = [this](const void* v) {
        uint32_t word;
        memcpy(&word, v, 4);
        for (int i = 0; i < 4; ++i)
            nodeBytes += char((word >> (8 * i)) & 0xFF);
    };
    if (w == "nodes") {
        if (InNodes() || mesh || !(in >> nodesFile))
            return Fail("nodes <file> outside a mesh and other nodes");
        nodeBytes.clear();
        nodeCount = 0;
        return 1;
    }
    if (w == "node") {
        std::string name;
        int32_t next;
        float f[7] = {0, 0, 0, 0, 0, 0, 0};
        if (!(in >> name >> next >> f[0] >> f[1] >> f[2]))
            return Fail("node <name> <next> x y z [speed]");
        in >> f[6];
        int32_t len = int32_t(name.size()), reserved = 0;
        put(&len);
        nodeBytes += name;
        put(&next);
        for (int i = 0; i < 6; ++i)
            put(&f[i]);
        put(&reserved);
        put(&f[6]);
        ++nodeCount;
        return 1;
    }
    if (w != "endnodes")
        return Fail("'" + w + "' in a node list");
    std::string path = MakeParent(outDir + "/" + nodesFile);
    nodesFile.clear();
    std::string head;
    std::swap(head, nodeBytes);
    put(&nodeCount);
    std::swap(head, nodeBytes);
    FILE* f = fopen(path.c_str(), "wb");
    int ok = f && fwrite(head.data(), 1, head.size(), f) == head.size() &&
             fwrite(nodeBytes.data(), 1, nodeBytes.size(), f) == nodeBytes.size();
    ok = (f && fclose(f) == 0) && ok;
    return ok || Fail("cannot write " + path);
}

// The last animation's tracks as an animation file, for meshes that add it by name.
int cBuilder::WriteAnimFile(const std::string& name, float length)
{
    std::string path = MakeParent(outDir + "/" + name);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return Fail("cannot write " + path);
    int ok = MeshWrite(f, "ZDAE", 4, nullptr) && MeshWriteI32(f, 1, nullptr);
    float len = length;
    int32_t bits;
    memcpy(&bits, &len, 4);
    ok = ok && MeshWriteI32(f, bits, nullptr) && MeshWriteI32(f, 0, nullptr);
    for (int i = 0; ok && mesh->skeleton && i < mesh->skeleton->BoneCount(); ++i) {
        cMeshDummy* d = mesh->skeleton->bones->Get(i);
        cDummyAnim* a = d->tracks ? d->tracks->Get(animIndex) : nullptr;
        if (!a)
            continue;
        cChunkWriter w(f, 'A', 1);
        ok = w.ok && MeshWritePadded(f, d->name, &w.size) && a->Save(f, &w.size) && w.End();
    }
    ok = (fclose(f) == 0) && ok;
    return ok || Fail("cannot write " + path);
}

// Saves the mesh and closes it.
int cBuilder::Write()
{
    std::string path = MakeParent(outDir + "/" + file);
    int ok = mesh->Save(path.c_str());
    mesh.reset();
    dummy = nullptr;
    animIndex = -1;
    return ok || Fail("cannot write " + path);
}

// The level's shapes as one triangle soup, cut into an octree.
int cBuilder::FinishLevel()
{
    std::vector<tOctTriangle> soup;
    std::vector<std::string> shaders;
    std::map<std::string, int> shaderIndex;
    for (auto& shapes : lods)
        for (const tShape& s : shapes) {
            auto it = shaderIndex.emplace(s.shader, (int)shaders.size()).first;
            if (it->second == (int)shaders.size())
                shaders.push_back(s.shader);
            for (size_t i = 0; i + 2 < s.idx.size(); i += 3) {
                tOctTriangle t;
                for (int k = 0; k < 3; ++k)
                    std::memcpy(&t.v[k], &s.verts[s.idx[i + k]], sizeof(tOctVertex));
                t.shader = it->second;
                soup.push_back(t);
            }
        }
    std::string error;
    if (!BuildLevelMesh(static_cast<cMeshBig*>(mesh.get()), soup, shaders, octParams, &error))
        return Fail(file + ": " + error);
    return Write();
}

int cBuilder::Finish()
{
    CloseTrack();
    if (level)
        return FinishLevel();
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    if (!lods.empty())
        mesh->CreateLODs((int)lods.size());
    for (auto& shapes : lods) {
        cMeshLOD* lod = new cMeshLOD;
        lod->CreateNodes((int)shapes.size());
        // One node per shader.
        std::map<std::string, tShape> byShader;
        for (tShape& s : shapes) {
            tShape& into = byShader[s.shader];
            if (into.verts.size() + s.verts.size() > 65536)
                return Fail("more than 65536 vertices with one shader");
            uint16_t base = (uint16_t)into.verts.size();
            into.verts.insert(into.verts.end(), s.verts.begin(), s.verts.end());
            for (uint16_t i : s.idx)
                into.idx.push_back((uint16_t)(i + base));
        }
        for (auto& [shader, s] : byShader) {
            cMeshNode* node = cMeshNode::Make(NODE_UNLIT);
            node->SetShaderName(shader.c_str());
            node->shader = 0;
            node->vertexCount = (int)s.verts.size();
            node->indexCount = (int)s.idx.size();
            node->triangleCount = node->indexCount / 3;
            node->CreateBuffer(node->vertexCount, 0);
            node->vi = g_render->CreateVI(node->indexCount, 1);
            void* p;
            node->vb->LockAll(&p);
            memcpy(p, s.verts.data(), s.verts.size() * sizeof(tVertex));
            node->vi->LockAll(&p);
            memcpy(p, s.idx.data(), s.idx.size() * 2);
            node->UpdateAABB(box);
            lod->nodes->Append(node);
        }
        mesh->lods->Append(lod);
    }
    if (box[0] > box[3])
        for (int a = 0; a < 6; ++a)
            box[a] = 0;
    // Corner 0 the maximum, corner 6 the minimum.
    const float* mn = box;
    const float* mx = box + 3;
    tVector3 c[8] = {{mx[0], mx[1], mx[2]}, {mn[0], mx[1], mx[2]}, {mn[0], mx[1], mn[2]}, {mx[0], mx[1], mn[2]},
                     {mx[0], mn[1], mx[2]}, {mn[0], mn[1], mx[2]}, {mn[0], mn[1], mn[2]}, {mx[0], mn[1], mn[2]}};
    mesh->SetBound(c);
    if (collision)
        mesh->ComputeCollision();
    return Write();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: meshbuild <description> <output folder>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "meshbuild: cannot read %s\n", argv[1]);
        return 1;
    }
    cMemRender render;
    g_render = &render;
    cBuilder builder;
    builder.outDir = argv[2];
    std::string text;
    int ok = 1;
    while (ok && std::getline(in, text)) {
        ++builder.line;
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        std::istringstream ls(text);
        std::string word;
        if (ls >> word)
            ok = builder.Statement(ls, word);
    }
    if (ok && builder.InEffect())
        ok = builder.Fail("fx without endfx");
    if (ok && builder.InNodes())
        ok = builder.Fail("nodes without endnodes");
    g_render = nullptr;
    return ok ? 0 : 1;
}
