/*
 * Implements the glow family, the exhaust and the trail on top of cBaseFX. Each kind reads its
 * record in Load and writes it back through SaveFX and a writer lambda. Each frame it draws
 * camera-related quads through the global renderer. Glow, ring and flash share DirectionalSize,
 * which hides a directional effect that faces away from the eye; the flash first animates its size
 * in a four-phase cycle in Update. Exhaust and trail feed vertex pairs into the renderer's L batch
 * and join consecutive pairs with index quads, adding pairs again when the batch flushes. The
 * trail keeps a 32-slot ring of samples that Update extends or appends to and Draw turns into a
 * strip that fades with age.
 */
#include "Mesh/FXKinds.h"

#include <cmath>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshIO.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"

namespace {

// Vertex colour of the glow, ring and exhaust quads; the flash tints with its loaded colour and
// the trail with its own colour plus an age alpha.
const uint32_t kWhite = 0xFFFFFFFF;

tVector3 Normalised(tVector3 v)
{
    Vec3Normalize(v);
    return v;
}

// Two triangles over the corners A B C D: (A, B, C) and (A, C, D).
void Quad(const tVector3& P, const tVector3& R, const tVector3& U, const tPoint2 uv[4], uint32_t colour)
{
    // The corners are a = P−R+U, b = P+R+U, c = P+R−U and d = P−R−U, so R and U are half extents;
    // with P at the origin, R = (1,0,0) and U = (0,2,0) the quad spans x −1..1 and y −2..2.
    tVector3 a = Vec3Add(Vec3Sub(P, R), U), b = Vec3Add(Vec3Add(P, R), U), c = Vec3Sub(Vec3Add(P, R), U),
             d = Vec3Sub(Vec3Sub(P, R), U);
    g_render->DrawTriangle(a, uv[0], b, uv[1], c, uv[2], colour);
    g_render->DrawTriangle(a, uv[0], c, uv[2], d, uv[3], colour);
}

// The camera's world vectors; a renderer without a camera looks from the origin along +z.
struct tView {
    // These defaults stay in place when there is no renderer or no current camera, so callers
    // always get usable vectors.
    tVector3 eye = g_vecZero, dir = g_vecAxisZ, up = g_vecAxisY, right = g_vecAxisX;
    tView()
    {
        if (const cCamera* c = g_render ? g_render->GetCurCamera() : nullptr) {
            eye = c->eye;
            dir = c->direction;
            up = c->up;
            right = c->right;
        }
    }
};

// The glow family's alpha rule: a colour that is not opaque marks a directional effect.
void ApplyAlphaRule(uint32_t& colour, uint32_t& flags)
{
    // For example 0x80FF0000 sets FX_DIRECTIONAL and is stored as 0xFFFF0000; the alpha only
    // selects the mode and is never drawn.
    if ((colour >> 24) < 0xFF) {
        flags |= FX_DIRECTIONAL;
        colour |= 0xFF000000;
    }
}

}  // namespace

// --- glow, ring, flash ---------------------------------------------------------------------

cFXGlow::cFXGlow() : size(0.0f), colour(0xFFFFFFFF)
{
    // A new glow is lit and aligned to the screen axes before any file is read; Load can only add
    // FX_DIRECTIONAL.
    flags = FX_ON | FX_SCREEN_AXES;
}

int cFXGlow::Load(cFile& file)
{
    int32_t c;
    // The record order is size (f32), colour (i32), then the shader block; any failed read rejects
    // the whole record.
    if (!MeshReadF32(&file, &size) || !MeshReadI32(&file, &c) || !LoadShader(file))
        return 0;
    colour = (uint32_t)c;
    ApplyAlphaRule(colour, flags);
    return 1;
}

int cFXGlow::SaveRecord(cFXWriter& w)
{
    // The write results are not checked here: each write updates w.ok, and Close reports the
    // combined result.
    w.WriteF32(size);
    w.WriteI32((int32_t)colour);
    return w.ok = w.ok && SaveShader(w.file);
}

int cFXGlow::Save(const char* path)
{
    TRACE_BEGIN("cFXGlow::Save");
    return SaveFX(path, [this](cFXWriter& w) { SaveRecord(w); });
    TRACE_END;
    return 0;
}

float cFXGlow::DirectionalSize(float s, bool limit, bool* skip) const
{
    *skip = false;
    if (!(flags & FX_DIRECTIONAL))
        return s;
    // Without an owner the effect's frame is the world's.
    tVector3 w = ToWorld(position);
    // v runs from the eye to the effect in world space; with an owner it is turned through the
    // owner's rows into the effect's frame so it can be compared with direction.
    tVector3 v = Vec3Sub(w, tView().eye);
    tVector3 local = v;
    if (owner) {
        const auto& m = owner->m;
        local = {v.x * m[0][0] + v.y * m[0][1] + v.z * m[0][2], v.x * m[1][0] + v.y * m[1][1] + v.z * m[1][2],
                 v.x * m[2][0] + v.y * m[2][1] + v.z * m[2][2]};
    }
    Vec3Normalize(local);
    // A positive d means direction points along the eye's line of sight, away from the viewer, so
    // nothing is drawn. With limit, d = −0.1 gives s × −0.2 and d = −0.7 gives s × −0.7.
    float d = Vec3Dot(local, direction);
    if (d > 0.0f) {
        *skip = true;
        return 0.0f;
    }
    return limit ? s * (d < -0.2f ? d : -0.2f) : s * d;
}

int cFXGlow::VisibleSize(float* s) const
{
    // At least one of blend in, on or blend out must be set; an effect with all three cleared is
    // not drawn.
    if (!g_render || !(flags & FX_BLEND_BITS))
        return 0;
    bool skip;
    *s = DirectionalSize(size, true, &skip);
    return !skip;
}

void cFXGlow::Draw()
{
    float s;
    if (!VisibleSize(&s))
        return;
    // During a blend the size follows blendLevel / blendTime; for example 0.25 / 0.5 halves it. A
    // zero blendTime leaves the size unchanged rather than dividing by zero.
    if ((flags & (FX_BLEND_IN | FX_BLEND_OUT)) && blendTime != 0.0f)
        s *= blendLevel / blendTime;
    tVector3 R, U;
    if (flags & FX_SCREEN_AXES) {
        R = Vec3Scale(g_render->localCameraUp, s);
        // The vertical half extent is twice the horizontal one, so the quad is twice as tall as it
        // is wide.
        U = Vec3Scale(g_render->localCameraRight, 2 * s);
    } else {
        R = Vec3Scale(*g_render->GetCameraDir(), s);
        U = Vec3Scale(*g_render->GetCameraUpDir(), 2 * s);
    }
    g_render->SelectShader(shader);
    // v only runs from 0 to 0.5, so the glow samples the upper half of its texture.
    const tPoint2 uv[4] = {{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}};
    Quad(position, R, U, uv, kWhite);
}

void cFXRing::Draw()
{
    float s;
    if (!VisibleSize(&s))
        return;
    // FX_RING_TOP limits the ring to the upper half of its texture; otherwise it uses all of it.
    float v = (flags & FX_RING_TOP) ? 0.5f : 1.0f;
    g_render->SelectShader(shader);
    const tPoint2 uv[4] = {{0, 0}, {0, v}, {1, v}, {1, 0}};
    // The ring lies flat in world x and y with half extents of 2s. Unlike the glow, it applies no
    // blend scaling.
    Quad(position, {2 * s, 0, 0}, {0, 2 * s, 0}, uv, kWhite);
}

int cFXFlash::Load(cFile& file)
{
    // The flash record is the glow record followed by on, off and fade times; the size read by the
    // glow becomes the maximum.
    if (!cFXGlow::Load(file) || !MeshReadF32(&file, &onTime) || !MeshReadF32(&file, &offTime) ||
        !MeshReadF32(&file, &fadeTime))
        return 0;
    maxSize = size;
    return 1;
}

int cFXFlash::Save(const char* path)
{
    TRACE_BEGIN("cFXFlash::Save");
    return SaveFX(path, [this](cFXWriter& w) {
        float keep = size;
        // The record holds the maximum; the size field is the animated one.
        size = maxSize;
        SaveRecord(w);
        size = keep;
        w.WriteF32(onTime);
        w.WriteF32(offTime);
        w.WriteF32(fadeTime);
    });
    TRACE_END;
    return 0;
}

void cFXFlash::Update(float dt)
{
    cBaseFX::Update(dt);
    phaseTime += dt;
    // The fade's share, within 0..1: the frame that ends a fade would otherwise overshoot the
    // maximum (or fall below 0); a fade of no length jumps to its end.
    float fade = fadeTime > 0.0f ? phaseTime / fadeTime : 1.0f;
    fade = fade > 1.0f ? 1.0f : fade;
    auto next = [this](float limit, int8_t to) {
        if (phaseTime > limit) {
            phase = to;
            phaseTime = 0.0f;
        }
    };
    // The cycle is: 0 dark for offTime, 1 growing over fadeTime, 2 full for onTime, 3 shrinking
    // over fadeTime, then back to 0. With fadeTime 0.1 and phaseTime 0.04 in phase 1 the size is
    // 0.4 × maxSize. When the phase changes, the time past the limit is dropped because phaseTime
    // restarts at 0.
    switch (phase) {
    case 0:
        size = 0.0f;
        next(offTime, 1);
        break;
    case 1:
        size = fade * maxSize;
        next(fadeTime, 2);
        break;
    case 2:
        size = maxSize;
        next(onTime, 3);
        break;
    case 3:
        size = maxSize * (1.0f - fade);
        next(fadeTime, 0);
        break;
    }
}

void cFXFlash::Draw()
{
    if (!g_render)
        return;
    bool skip;
    // No −0.2 cap here, so a flash seen edge-on shrinks towards nothing. The flash also ignores
    // the blend bits that the glow checks.
    float s = DirectionalSize(size, false, &skip);
    if (skip)
        return;
    g_render->SelectShader(shader);
    // The full texture, with its corners in a different order from the glow's.
    const tPoint2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Quad(position, Vec3Scale(*g_render->GetCameraDir(), s), Vec3Scale(*g_render->GetCameraUpDir(), s), uv, colour);
}

cFXGlow* CreateFXGlow(float size, uint32_t colour, const char* shaderName, int ring)
{
    if (!shaderName)
        return nullptr;
    cFXGlow* g = ring ? new cFXRing : new cFXGlow;
    // An unknown shader name, or no shader manager, falls back to shader ID 0.
    int id = g_shaderManager ? g_shaderManager->GetShaderID(shaderName) : -1;
    g->shader = id < 0 ? 0 : id;
    if (cShader* s = g_shaderManager ? g_shaderManager->GetShader(g->shader) : nullptr)
        s->LoadTextures();
    // The alpha rule must run before the colour is stored, so the stored colour is already opaque.
    ApplyAlphaRule(colour, g->flags);
    g->colour = colour;
    g->size = size;
    return g;
}

// --- exhaust -------------------------------------------------------------------------------

cFXExhaust::cFXExhaust()
{
    flags = FX_ON;
}

int cFXExhaust::Load(cFile& file)
{
    // The record is width, length, then the shader block; && stops at the first failed read.
    return MeshReadF32(&file, &width) && MeshReadF32(&file, &length) && LoadShader(file);
}

int cFXExhaust::Save(const char* path)
{
    TRACE_BEGIN("cFXExhaust::Save");
    return SaveFX(path, [this](cFXWriter& w) {
        w.WriteF32(width);
        w.WriteF32(length);
        w.ok = w.ok && SaveShader(w.file);
    });
    TRACE_END;
    return 0;
}

// A pair of vertices into the L batch: the first index, or -1 when the batch flushed instead.
static int AddPair(const tVector3& p0, tPoint2 uv0, const tVector3& p1, tPoint2 uv1, uint32_t colour)
{
    return g_render->Add2PointToLBuffer(p0, uv0, p1, uv1, colour, colour, 0);
}

void cFXExhaust::Draw()
{
    if (!g_render || !(flags & FX_BLEND_BITS))
        return;
    float w = width, l = length;
    if ((flags & (FX_BLEND_IN | FX_BLEND_OUT)) && blendTime != 0.0f) {
        // Width and length shrink together during a blend, so the exhaust grows out of its base.
        w *= blendLevel / blendTime;
        l *= blendLevel / blendTime;
    }
    // B is the base and T the tip, both in world space; the tip lies length units along direction
    // in the effect's frame.
    tVector3 B = ToWorld(position), T = ToWorld(Vec3Add(position, Vec3Scale(direction, l)));
    tVector3 a = Normalised(Vec3Sub(B, T));
    tVector3 side = Vec3Cross(a, tView().dir);
    // When the camera looks almost straight down the exhaust axis, the cross product is nearly
    // zero, so the camera direction is used as the sideways vector instead.
    if (Vec3LengthSq(side) < 0.00001f)
        side = *g_render->GetCameraDir();
    g_render->SelectLShader(shader);
    tVector3 S = Vec3Scale(Normalised(side), w);
    // The base sits at u 0 and the tip at u 1, with v spanning 0.5..1, the lower half of the
    // texture.
    auto base = [&] { return AddPair(Vec3Add(B, S), {0, 1}, Vec3Sub(B, S), {0, 0.5f}, kWhite); };
    auto tip = [&] { return AddPair(Vec3Add(T, S), {1, 1}, Vec3Sub(T, S), {1, 0.5f}, kWhite); };
    // A pair refused because the batch flushed is added again; the tip needs its base with it.
    auto pairs = [&] {
        if (base() < 0)
            base();
        int t = tip();
        if (t < 0) {
            base();
            t = tip();
        }
        return t;
    };
    int t = pairs();
    // The quad joins base+S, base−S, tip−S and tip+S. When it is refused, both pairs are added
    // again and the quad is drawn once more.
    if (!g_render->DrawIndexQuadL(t - 2, t - 1, t + 1, t)) {
        t = pairs();
        g_render->DrawIndexQuadL(t - 2, t - 1, t + 1, t);
    }
}

// --- trail ---------------------------------------------------------------------------------

cFXTrail::cFXTrail()
{
    cFXTrail::Reset();
    // The trail always uses the shader named "Trail": its record carries no shader block.
    shader = g_shaderManager ? g_shaderManager->GetShaderID("Trail") : -1;
    if (cShader* s = g_shaderManager ? g_shaderManager->GetShader(shader) : nullptr)
        s->LoadTextures();
}

void cFXTrail::Reset()
{
    cBaseFX::Reset();
    first = count = 0;
    accumulated = 0.0f;
    width = 0.0f;
    // Each sample lives two seconds by default until Load reads a life.
    life = 2.0f;
}

int cFXTrail::Load(cFile& file)
{
    int32_t c;
    // The record order is zOffset, width, colour, minusV, plusV, life; Save writes the same order.
    if (!MeshReadF32(&file, &zOffset) || !MeshReadF32(&file, &width) || !MeshReadI32(&file, &c) ||
        !MeshReadF32(&file, &minusV) || !MeshReadF32(&file, &plusV) || !MeshReadF32(&file, &life))
        return 0;
    colour = (uint32_t)c;
    return 1;
}

int cFXTrail::Save(const char* path)
{
    TRACE_BEGIN("cFXTrail::Save");
    return SaveFX(path, [this](cFXWriter& w) {
        for (float v : {zOffset, width})
            w.WriteF32(v);
        w.WriteI32((int32_t)colour);
        for (float v : {minusV, plusV, life})
            w.WriteF32(v);
    });
    TRACE_END;
    return 0;
}

void cFXTrail::Append(const tTrailSample& s)
{
    // When full, the oldest slot is overwritten and first moves on: with first 5 and 32 samples,
    // slot 5 is replaced and first becomes 6.
    if (count == RING) {
        samples[first] = s;
        first = (first + 1) % RING;
    } else {
        samples[(first + count) % RING] = s;
        ++count;
    }
}

void cFXTrail::Update(float dt)
{
    float g = g_gameTime;
    tVector3 E = ToWorld({position.x, position.y, position.z - zOffset});
    // A fresh sample starts at u 1 and expires life seconds from now.
    tTrailSample fresh = {E, 1.0f, g_vecZero, g + life};
    // At most one expired sample is dropped per frame, from the old end.
    if (count > 0 && Sample(0).expiry < g) {
        first = (first + 1) % RING;
        --count;
    }
    if (count > 0) {
        prevPosition = E;
        tTrailSample& N = Newest();
        tVector3 d = Vec3Sub(E, N.position);
        float dist = sqrtf(Vec3LengthSq(d));
        // The limit scales with how straight the motion is. With life 2, straight motion (dot 1)
        // lets the newest sample slide for 4 units before a new one is added. A 90° turn (dot 0)
        // or any reversal adds one at once.
        float limit = 2.0f * life;
        if (dist > 0.0001f) {
            fresh.direction = Vec3Scale(d, 1.0f / dist);
            limit *= Vec3Dot(fresh.direction, N.direction);
        } else {
            fresh.direction = d;
        }
        if (dist + accumulated < limit) {
            // While under the limit, the newest sample is moved to the emitter instead of adding
            // one, and its life restarts.
            N.position = E;
            N.expiry = g + life;
            accumulated += dist;
            if (count >= 2)
                N.direction = Normalised(Vec3Sub(N.position, Sample(count - 2).position));
            return;
        }
        // u falls by 0.2 per unit of distance; below 0 it becomes 1 − u, so −0.1 becomes 1.1.
        fresh.u = N.u - 0.2f * dist;
        if (fresh.u < 0.0f)
            fresh.u = 1.0f - fresh.u;
        accumulated = 0.0f;
        Append(fresh);
        return;
    }
    // A zero prevPosition counts as unset, so the first frame measures no movement.
    if (prevPosition.x == 0.0f && prevPosition.y == 0.0f && prevPosition.z == 0.0f)
        prevPosition = E;
    float len = sqrtf(Vec3LengthSq(Vec3Sub(prevPosition, E)));
    prevPosition = E;
    // An empty trail starts only above 10 units per second: 0.5 units in 0.033 s is about 15,
    // which is enough.
    if (dt > 0.0f && len / dt > 10.0f)
        Append(fresh);
}

void cFXTrail::Draw()
{
    // A strip needs at least two samples to form one quad.
    if (!g_render || count < 2)
        return;
    g_render->SelectLShader(shader);
    tView view;
    tTrailSample& N = Newest();
    tVector3 look = Normalised(Vec3Sub(N.position, view.eye));
    uint32_t rgb = colour & 0xFFFFFF;
    float e0 = Sample(0).expiry;
    float span = N.expiry - e0;
    if (span == 0.0f)
        span = 1.0f;
    tVector3 side = Vec3Cross(N.direction, look);
    if (Vec3LengthSq(side) < 0.00001f)
        side = Vec3Cross(N.direction, view.up);
    if (Vec3LengthSq(side) < 0.00001f)
        side = Vec3Cross(N.direction, view.right);
    side = Vec3Scale(Normalised(side), width);
    auto colourOf = [&](const tTrailSample& s) {
        // Alpha grows with expiry relative to the oldest sample. With e0 10, newest expiry 12 and
        // a sample expiring at 11, the alpha is 127.5 → 127, so the oldest end is transparent.
        return ((uint32_t)FXToInt((s.expiry - e0) / span * 255.0f, 0, 255) << 24) + rgb;
    };
    auto pair = [&](const tTrailSample& s) {
        return AddPair(Vec3Add(s.position, side), {s.u, plusV}, Vec3Sub(s.position, side), {s.u, minusV},
                       colourOf(s));
    };
    const tTrailSample* prev = &N;
    // The newest pair goes first; each later quad joins the previous pair (t−2, t−1) with the new
    // one.
    if (pair(N) < 0)
        pair(N);
    for (int i = count - 2; i >= 0; --i) {
        const tTrailSample& s = Sample(i);
        int t = pair(s);
        if (t < 0) {
            pair(*prev);
            t = pair(s);
        }
        // When the quad is refused, the previous pair and this one are added again so the indices
        // refer to fresh entries.
        if (!g_render->DrawIndexQuadL(t - 2, t - 1, t + 1, t)) {
            pair(*prev);
            t = pair(s);
            g_render->DrawIndexQuadL(t - 2, t - 1, t + 1, t);
        }
        prev = &s;
    }
}

void cFXTrail::AlterAABB(float* box)
{
    // box holds the minimum x, y, z in 0..2 and the maximum in 3..5; the trail only widens it.
    for (int i = 0; i < count; ++i) {
        const tVector3& p = Sample(i).position;
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            box[a] = fminf(box[a], v[a]);
            box[a + 3] = fmaxf(box[a + 3], v[a]);
        }
    }
}
