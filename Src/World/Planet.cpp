/*
 * Keeps each planet at a scaled point on the line from the camera eye to its anchor, turns its x
 * and z axes about its y axis, and draws a halo ring plus an optional model. Place recomputes the
 * eye, unit view direction, scaled position and scaled distance, and both Update and Draw call it,
 * so the planet follows the camera each frame. The first Update copies the entity axes into
 * storedX, storedY and storedZ, and Draw and DrawHalo build their frame from those copies.
 * AddPlanet creates a planet by class name for a location and fills its fields.
 */
#include "World/Planet.h"

#include "Core/Exceptions.h"
#include "Mesh/Model.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "World/Location.h"

#include <cmath>
#include <new>

IMPLEMENT_REPLICATOR(cObjPlanet, cBaseEntity)

namespace {

// Angle between neighbouring halo elements, in the units std::cos and std::sin take; element i
// lies i steps around the ring.
const float kHaloStep = 0.13962634f;

// The colour with n added to its alpha byte, held at 255.
uint32_t AddAlpha(uint32_t colour, int n)
{
    // The alpha is the top byte: alpha 0x80 plus 216 gives 344, held at 255, and a negative n can
    // take it no lower than 0.
    int a = int(colour >> 24) + n;
    if (a > 255)
        a = 255;
    if (a < 0)
        a = 0;
    return (colour & 0x00FFFFFFu) | (uint32_t(a) << 24);
}

}  // namespace

cObjPlanet::cObjPlanet()
    : anchor{0, 0, 0},
      viewDir{0, 0, 0},
      eye{0, 0, 0},
      storedZ{0, 0, 1},
      storedY{0, 1, 0},
      storedX{1, 0, 0},
      scaledDist(0),
      radius(0),
      rotationSpeed(0),
      haloWidth(0),
      haloColour(0),
      haloShader(-1),
      surfaceShader(-1),
      planetFlags(0)
{
}

int cObjPlanet::Place()
{
    cCamera* cam = g_render ? g_render->GetCurCamera() : nullptr;
    eye = cam ? cam->eye : g_vecZero;
    tVector3 v = Vec3Sub(anchor, eye);
    float d = std::sqrt(Vec3LengthSq(v));
    m_pos = Vec3Add(eye, Vec3Scale(v, 0.01f));
    // An anchor 1000 units from the eye puts the planet 10 units out with scaledDist 10, which
    // DrawHalo compares with radius.
    scaledDist = 0.01f * d;
    if (d <= 0.0f)
        return 0;
    viewDir = Vec3Scale(v, 1.0f / d);
    return 1;
}

void cObjPlanet::Update(float dt)
{
    Place();
    // The frame is copied once only, so the stored axes that Draw uses keep the first orientation
    // while m_axisX and m_axisZ go on turning.
    if (!(planetFlags & PLANET_AXES_SET)) {
        planetFlags |= PLANET_AXES_SET;
        storedZ = m_axisZ;
        storedY = m_axisY;
        storedX = m_axisX;
    }
    float angle = dt * rotationSpeed;
    if (angle != 0.0f) {
        // Rodrigues' rotation of the x and z axes about the y axis.
        float c = std::cos(angle), s = std::sin(angle);
        tVector3 k = m_axisY;
        auto turn = [&](const tVector3& v) {
            tVector3 r = Vec3Add(Vec3Scale(v, c), Vec3Scale(Vec3Cross(k, v), s));
            return Vec3Add(r, Vec3Scale(k, Vec3Dot(k, v) * (1.0f - c)));
        };
        m_axisX = turn(m_axisX);
        m_axisZ = turn(m_axisZ);
    }
}

void cObjPlanet::DrawHalo()
{
    float d = scaledDist, r = radius;
    // Inside the silhouette (d <= r) there is no ring to draw.
    if (!(d > r) || r <= 0.0f)
        return;
    tVector3 rows[3] = {storedX, storedY, storedZ};
    tVector3 h = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        h.x += rows[i].x * (&viewDir.x)[i];
        h.y += rows[i].y * (&viewDir.x)[i];
        h.z += rows[i].z * (&viewDir.x)[i];
    }
    float ax = std::fabs(h.x), ay = std::fabs(h.y), az = std::fabs(h.z);
    // Picks the world axis along which h has its smallest component, so the cross product below
    // cannot come near zero; h = (0.1, 0.9, 0.4) picks x.
    tVector3 a = ax < ay && ax < az ? g_vecAxisX : ay >= az ? g_vecAxisZ : g_vecAxisY;
    tVector3 u = Vec3Cross(a, h);
    Vec3Normalize(u);
    tVector3 w = Vec3Cross(u, h);
    g_render->SelectShader(haloShader);
    // c is the radius of the circle where lines from the eye touch the sphere and p0 its centre,
    // r*r/d toward the eye: d 5 and r 3 give c 2.4 and offset 1.8.
    float c = r * std::sqrt(d * d - r * r) / d;
    tVector3 p0 = Vec3Scale(h, -r * r / d);
    float k = haloWidth / r;
    const tVector3 light = g_render->lightDirection;
    auto element = [&](int i) {
        float ang = float(i) * kHaloStep;
        tVector3 p = Vec3Add(p0, Vec3Add(Vec3Scale(u, c * std::cos(ang)), Vec3Scale(w, c * std::sin(ang))));
        // q is 1 for lit at 0.2 and above, falls linearly to 0 at -0.2 and is held at 0.1 below
        // that, so alpha grows by int(216.75*q), from 21 to 216.
        float lit = -Vec3Dot(light, p) / r;
        float q = lit >= 0.2f ? 1.0f : std::fmax((lit + 0.2f) * 2.5f, 0.1f);
        uint32_t colour = AddAlpha(uint32_t(haloColour), int(216.75f * q));
        return g_render->Add2PointToBuffer(Vec3Scale(p, 1.0f - 0.3f * k), {0, 0}, Vec3Scale(p, 1.0f + k), {1, 0},
                                           colour, colour, 0);
    };
    element(0);
    for (int i = 0; i < HALO_STEPS; ++i) {
        int n = element(i);
        // When the add gives a negative index or the quad is refused, the previous element is
        // added again ahead of this one so the quad's four vertices follow each other once more.
        if (n < 0) {
            element(i > 0 ? i - 1 : 0);
            n = element(i);
        }
        if (!g_render->DrawIndexQuad(n - 2, n - 1, n + 1, n)) {
            element(i > 0 ? i - 1 : 0);
            n = element(i);
            g_render->DrawIndexQuad(n - 2, n - 1, n + 1, n);
        }
    }
    g_render->Flush(g_render->currentWorldSlot);
}

void cObjPlanet::Draw()
{
    TRACE_BEGIN("cObjPlanet::Draw");
    if (!rdrawplanet || !g_render)
        return;
    int placed = Place();
    m_world = tMatrix4{{{storedX.x, storedX.y, storedX.z, 0},
                        {storedY.x, storedY.y, storedY.z, 0},
                        {storedZ.x, storedZ.y, storedZ.z, 0},
                        {m_pos.x, m_pos.y, m_pos.z, 1}}};
    g_render->SetWorldMat(m_world);
    if (placed)
        DrawHalo();
    if (m_model) {
        UpdateWorldMatrix();
        m_model->owner = &m_world;
        g_render->SetWorldMat(m_world);
        m_model->Draw(surfaceShader);
    }
    // Only the planet holding PLANET_LAST clears the depth buffer, after its model is drawn.
    if (planetFlags & PLANET_LAST)
        g_render->ClearZBuffer();
    TRACE_END;
}

void cObjPlanet::SetShader(const char* name)
{
    // A null or empty name, or no shader manager, keeps the current surfaceShader.
    if (!name || !name[0] || !g_shaderManager)
        return;
    surfaceShader = g_shaderManager->GetShaderID(name);
    if (cShader* s = surfaceShader >= 0 ? g_shaderManager->GetShader(surfaceShader) : nullptr)
        s->LoadTextures();
}

cExportInf* cObjPlanet::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseEntity");
    if (cExportKey* k = ExportFnc<&cObjPlanet::SetShader>("SetShader"))
        inf->AddFunction(k);
    return inf;
}

void cLocation::AddPlanet(float x, float y, float z, float radius, int haloColour, float haloWidth, const char* cls,
                          const char* model, const char* haloShader, const char* surfaceShader)
{
    TRACE_BEGIN("cLocation::AddPlanet");
    // Nothing is made without a class name and class manager, and an object made that is not a
    // cObjPlanet is destroyed again.
    cBaseClass* object = cls && g_classManager ? cClassManager::CreateClass(cls) : nullptr;
    cObjPlanet* planet = dynamic_cast<cObjPlanet*>(object);
    if (!planet) {
        if (object)
            object->DestroyClass();
        return;
    }
    if (!g_classManager->AddManaged(planet)) {
        planet->DestroyClass();
        return;
    }
    planet->SetAnchor({x, y, z});
    planet->radius = radius;
    planet->haloColour = haloColour;
    planet->haloWidth = haloWidth;
    planet->haloShader = g_shaderManager && haloShader ? g_shaderManager->GetShaderID(haloShader) : -1;
    planet->SetModel(model);
    planet->SetShader(surfaceShader);
    // The PLANET_LAST mark moves from the planet added before (found through lastPlanetID) to this
    // one, so only the newest planet clears the depth buffer.
    if (cObjPlanet* previous = dynamic_cast<cObjPlanet*>(EntityByID(lastPlanetID)))
        previous->planetFlags &= ~cObjPlanet::PLANET_LAST;
    planet->planetFlags |= cObjPlanet::PLANET_LAST;
    lastPlanetID = planet->m_objectID;
    TRACE_END;
}
