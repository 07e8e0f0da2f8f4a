/*
 * Draws a lens flare: sprites placed along the line from the sun's projected screen point through
 * the screen centre. Draw projects the sun with the current camera. It gives up when the sun lies
 * behind the camera, more than about 72 degrees off the view, occluded (only in the before-player
 * and post passes, through the g_lensOcclusion callbacks) or off the viewport. Otherwise each lens
 * chosen for the pass is drawn as two triangles in a camera-aligned frame at focal-length depth.
 */
#include "Render/LensFlare.h"

#include <algorithm>
#include <cmath>

#include "Core/Exceptions.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"

tLensOcclusion g_lensOcclusion = {nullptr, nullptr};

static_assert(sizeof(tLens) == 40, "a lens record is 40 bytes");

cLensFlare::cLensFlare() : sun(g_vecZero), world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}} {}

cLensFlare::~cLensFlare()
{
    // The flare owns the array and every lens in it.
    if (!lenses)
        return;
    for (int i = 0; i < lenses->Count(); ++i)
        delete lenses->Get(i);
    delete lenses;
}

void cLensFlare::SetShader(const char* name)
{
    int id = g_shaderManager ? g_shaderManager->GetShaderID(name) : -1;
    // A missing name or manager falls back to shader 0.
    shader = id < 0 ? 0 : id;
    if (cShader* s = g_shaderManager ? g_shaderManager->GetShader(shader) : nullptr)
        s->LoadTextures();
}

void cLensFlare::AddLens(float position, float halfWidth, float halfHeight, float uMin, float vMin, float uMax,
                         float vMax, float alpha, int flags, int colour)
{
    if (!lenses)
        lenses = new cPtrArray<tLens>(4, 2);
    lenses->Append(new tLens{uMin, vMin, uMax, vMax, halfWidth, halfHeight, position, alpha, flags, (uint32_t)colour});
}

static bool DrawnInPass(int flags, int pass)
{
    // Main takes lenses with neither flag, before-player takes every only-player lens, post takes
    // atmospheric ones without only-player; any other pass value draws all of them.
    switch (pass) {
    case LENS_PASS_MAIN: return !(flags & (LENSF_ATMOSPHERIC | LENSF_ONLYPLAYER));
    case LENS_PASS_BEFORE_PLAYER: return (flags & LENSF_ONLYPLAYER) != 0;
    case LENS_PASS_POST: return (flags & LENSF_ATMOSPHERIC) && !(flags & LENSF_ONLYPLAYER);
    default: return true;
    }
}

void cLensFlare::Draw(int pass)
{
    TRACE_BEGIN("cLensFlare::Draw");
    cCamera* camera = g_render ? g_render->GetCurCamera() : nullptr;
    // Without a shader the sprites would join whatever batch was selected before.
    if (!lenses || lenses->Count() == 0 || !camera || shader < 0)
        return;
    tVector3 p = Vec3Sub(sun, camera->eye);
    float distance = std::sqrt(Vec3LengthSq(p));
    if (!(distance > 0.0f))
        return;
    tVector3 dir = Vec3Scale(p, 1.0f / distance);
    float dot = Vec3Dot(dir, camera->direction);
    // 0.3 is the cosine of about 72.5 degrees between the sun's direction and the view.
    if (!(dot >= 0.3f))
        return;

    if (pass == LENS_PASS_BEFORE_PLAYER || pass == LENS_PASS_POST) {
        if (g_lensOcclusion.rayHit) {
            void* viewer = g_lensOcclusion.firstPersonViewer ? g_lensOcclusion.firstPersonViewer() : nullptr;
            tVector3 start = Vec3Add(camera->eye, Vec3Scale(camera->direction, 5.0f));
            if (g_lensOcclusion.rayHit(start, dir, distance, viewer ? 3 : 1, viewer))
                return;
        }
    }

    float focal = camera->focalLength;
    float depth = Vec3Dot(p, camera->direction);
    float x = -9999999.0f, y = -9999999.0f;
    if (std::fabs(depth) >= 0.001f) {
        // Pixel offsets from the screen centre by similar triangles: the view-space coordinate
        // times focal length over depth.
        x = Vec3Dot(p, camera->right) * focal / depth;
        y = Vec3Dot(p, camera->up) * focal / depth;
    }
    // Past 60 degrees off the view the factor would turn negative: sizes and alpha would flip.
    float intensity = std::clamp(2.0f * (dot - 0.5f), 0.0f, 1.0f);

    // Only the first lens's size widens the viewport test, by half its half size: a 640-wide
    // viewport and a half width of 40 allow |x| up to 340.
    const tLens* first = lenses->Get(0);
    if (!(std::fabs(x) - first->halfWidth * 0.5f <= camera->viewportWidth * 0.5f &&
          std::fabs(y) - first->halfHeight * 0.5f <= camera->viewportHeight * 0.5f))
        return;

    // At the focal length the sprites keep their pixel sizes, but that lies past the far plane
    // on most screens (762 units at 480 rows against 500): scaled toward the eye they show the same.
    float scale = 1.0f;
    // Example: focal 762 and zFar 500 give a scale of 450 / 762, about 0.59; positions and sizes
    // shrink by the same factor, so the projection is unchanged.
    if (camera->zFar > 0.0f && focal > 0.9f * camera->zFar)
        scale = 0.9f * camera->zFar / focal;

    // Every pass sets the camera frame: what an earlier pass left may have been replaced since.
    world = {{{camera->right.x, camera->right.y, camera->right.z, 0},
              {camera->up.x, camera->up.y, camera->up.z, 0},
              {camera->direction.x, camera->direction.y, camera->direction.z, 0},
              {camera->eye.x, camera->eye.y, camera->eye.z, 1}}};
    // Rows right, up, direction, eye: a local point (cx, cy, cz) lands at eye + cx right + cy up +
    // cz direction.
    g_render->SetWorldMat(world);

    for (int i = 0; i < lenses->Count(); ++i) {
        const tLens* lens = lenses->Get(i);
        if (!DrawnInPass(lens->flags, pass))
            continue;
        // Intensity runs from 0 at a dot of 0.5 to 1 at a dot of 1, and is 0.5 at 0.75.
        float w = lens->halfWidth, h = lens->halfHeight, alpha = lens->alpha * 255.0f;
        if (lens->flags & LENSF_SCALEBYDOT) {
            w *= intensity;
            h *= intensity;
        }
        if (lens->flags & LENSF_SCALEBYPOW) {
            w *= power;
            h *= power;
        }
        if (lens->flags & LENSF_FADEBYDOT)
            alpha *= intensity;
        if (lens->flags & LENSF_FADEBYPOW)
            alpha *= power;
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
        // The alpha replaces the colour's own; added to it, the byte would wrap.
        uint32_t a = alpha > 0.0f ? (uint32_t)std::min(alpha, 255.0f) : 0u;
        // Example: an alpha of 0.5 gives 127.5, stored as byte 127 above the colour's low 24 bits.
        uint32_t colour = (lens->colour & 0x00FFFFFFu) | a << 24;
        // x * (1 - position): position 0 puts the lens on the sun, 1 at the screen centre and 2
        // mirrored across it.
        float cx = (x - lens->position * x) * scale, cy = (y - lens->position * y) * scale, cz = focal * scale;
        w *= scale;
        h *= scale;
        tVector3 p00 = {cx - w, cy - h, cz}, p10 = {cx + w, cy - h, cz};
        tVector3 p11 = {cx + w, cy + h, cz}, p01 = {cx - w, cy + h, cz};
        // Selected for each lens, so both triangles go to this shader's batch whatever was
        // selected before.
        g_render->SelectShader(shader);
        g_render->DrawTriangle(p00, {lens->uMin, lens->vMin}, p10, {lens->uMin, lens->vMax}, p11,
                               {lens->uMax, lens->vMax}, colour);
        g_render->DrawTriangle(p00, {lens->uMin, lens->vMin}, p11, {lens->uMax, lens->vMax}, p01,
                               {lens->uMax, lens->vMin}, colour);
    }
    TRACE_END;
}
