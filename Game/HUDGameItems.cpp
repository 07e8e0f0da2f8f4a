/*
 * Draws target selection frames and arrows, lead and lock marks, the radar and the status
 * indicator. Scripts fill the shared globals here (faction palette, arrow shape, mission glow,
 * indicator layout and element list) through exported setters, and the items read them every
 * frame. The selection and indicator destructors free or clear what they set up, so the next HUD
 * starts empty. cHUDSelection::Draw places the marks and then frames the mission object and the
 * target, while PlaceTargetMarks only places marks, for visible selection items. ProjectOffset
 * gives offsets with y pointing up, and callers flip them against the stored screen centre.
 */
#include "HUDGameItems.h"
#include "ObjPlayer.h"

#include "Core/Log.h"
#include "Interface/HUD.h"
#include "Interface/VisualQuad.h"
#include "Mesh/FXKinds.h"
#include "Platform/LowHeap.h"
#include "Render/Camera.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "World/Bullets.h"
#include "World/Location.h"
#include "World/Phys.h"

#include <algorithm>
#include <cmath>
#include <new>

// Filled one colour at a time by SetParam1; the index is the faction number, and slot 1 also
// serves as the enemy colour.
std::vector<uint32_t>* g_factionColors = nullptr;
float g_screenCenterX = 0.0f, g_screenCenterY = 0.0f;
// Index 0 is the arrow's length back from its tip, 1 its half-width, and 2 to 7 the texture
// coordinates of the tip and the two base corners.
float g_targetDir[8] = {};
float g_missionGlowSize = 0.0f;
uint32_t g_missionGlowColor = 0;
std::string g_missionGlowShader;
// HUD item indices, where the position in the list is the status bit that shows the item.
std::vector<int>* g_indElements = nullptr;

namespace {

// Returned by ProjectOffset for points almost in the camera plane, so they land far off screen
// instead of causing a division by zero.
constexpr float kFar = -9999999.0f;
constexpr float kRadarRange = 1500.0f;
constexpr float kRadarZoom = 1.0f;
// How far from the screen centre, in pixels, the arrow's tip sits.
constexpr float kArrowRadius = 135.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

cHUDItem* ActiveItem(int index)
{
    // Script settings default to -1, which gives null here, so Show and the callers do nothing.
    return g_activeHUD && index >= 0 ? g_activeHUD->GetItem(index) : nullptr;
}

void Show(cHUDItem* item, bool shown)
{
    if (!item)
        return;
    if (shown)
        item->flags &= ~QT_FLG_INVISIBLE;
    else
        item->flags |= QT_FLG_INVISIBLE;
}

// Two triangles share the x0,y0 to x1,y1 diagonal and cover the rectangle with the matching corner
// of the texture rectangle.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t colour)
{
    g_render->DrawTriangle2D({x0, y0}, {u0, v0}, {x1, y0}, {u1, v0}, {x1, y1}, {u1, v1}, colour, 1.0f);
    g_render->DrawTriangle2D({x0, y0}, {u0, v0}, {x1, y1}, {u1, v1}, {x0, y1}, {u0, v1}, colour, 1.0f);
}

}  // namespace

// Non-ships, a missing player or an empty palette give white. An enemy of the player's faction
// uses slot 1; any other index is clamped, so faction 7 with 3 colours uses slot 2.
uint32_t FactionColor(cBaseEntity* e)
{
    cObjShip* ship = dynamic_cast<cObjShip*>(e);
    if (!ship || !g_player || !g_factionColors || g_factionColors->empty())
        return kWhite;
    cObjShip* player = dynamic_cast<cObjShip*>(g_player);
    int index = ship->faction;
    if (g_location && g_location->factionStatus && player &&
        g_location->GetFactionStatus(player->faction, ship->faction) == FAC_ST_ENEMY)
        index = 1;
    index = std::clamp(index, 0, int(g_factionColors->size()) - 1);
    return (*g_factionColors)[index];
}

// A pinhole projection scaled by the focal length, giving pixels from the centre with y up. Points
// behind the camera are not rejected here, so callers check the depth first.
tPoint2 ProjectOffset(const cCamera& cam, const tVector3& q)
{
    tVector3 v = Vec3Sub(q, cam.eye);
    float z = Vec3Dot(cam.direction, v);
    if (std::fabs(z) < 0.001f)
        return {kFar, kFar};
    float f = cam.focalLength;
    return {Vec3Dot(cam.right, v) * f / z, Vec3Dot(cam.up, v) * f / z};
}

// --- Target selection -------------------------------------------------------

cHUDSelection::cHUDSelection()
{
    // The centre is read once, when the item is built.
    g_screenCenterX = float(XRes) * 0.5f;
    g_screenCenterY = float(YRes) * 0.5f;
}

cHUDSelection::~cHUDSelection()
{
    // The palette is appended to by SetParam1, so it is deleted and the glow settings cleared
    // here; otherwise the next HUD's selection would add its colours to the old ones.
    delete missionGlow;
    delete g_factionColors;
    g_factionColors = nullptr;
    g_missionGlowSize = 0.0f;
    g_missionGlowColor = 0;
    g_missionGlowShader.clear();
    g_selFlags = 0;
}

void cHUDSelection::Link(int which, int id)
{
    cHUDItem::Link(which, id);
    // Keeps pointers to the parameter words, which PlaceMarks and Draw read every frame.
    if (id == HLK_PAR_SLENT)
        targetLink = static_cast<const uint32_t*>(GetParameter(id));
    else if (id == HLK_PAR_MSENT)
        missionLink = static_cast<const uint32_t*>(GetParameter(id));
}

void cHUDSelection::SetParam1(float, uint32_t colour)
{
    // If the vector cannot be allocated, the colour is dropped.
    if (!g_factionColors && !(g_factionColors = new (std::nothrow) std::vector<uint32_t>))
        return;
    g_factionColors->push_back(colour);
}

void cHUDSelection::SetTargetDir(float a, float b, float c, float d, float e, float f, float g, float h)
{
    const float v[8] = {a, b, c, d, e, f, g, h};
    std::copy(v, v + 8, g_targetDir);
}

void cHUDSelection::SetMisGlow(float size, int colour, const char* shader)
{
    g_missionGlowSize = size;
    g_missionGlowColor = uint32_t(colour);
    g_missionGlowShader = shader ? shader : "";
}

// Draws an edge arrow when the entity is off-centre, then a screen-space frame around its model's
// box when it is in front.
void cHUDSelection::DrawSelection(cBaseEntity* e, uint32_t colour)
{
    cCamera* cam = g_render ? g_render->GetCurCamera() : nullptr;
    if (!e || !cam)
        return;
    tVector3 d = Vec3Sub(e->m_pos, cam->eye);
    float z = Vec3Dot(cam->direction, d);
    tVector3 flat = Vec3Sub(d, Vec3Scale(cam->direction, z));
    float len = std::sqrt(Vec3LengthSq(flat));
    // Only the sideways part of the offset counts; an entity within 50 world units of the view
    // axis gets no arrow.
    if (len > 50.0f) {
        tVector3 p = Vec3Scale(flat, kArrowRadius / len);
        tPoint2 tip = {g_screenCenterX + Vec3Dot(cam->right, p), g_screenCenterY - Vec3Dot(cam->up, p)};
        float ux = tip.x - g_screenCenterX, uy = tip.y - g_screenCenterY;
        if (float ul = std::sqrt(ux * ux + uy * uy); ul > 0.0f) {
            ux /= ul;
            uy /= ul;
        }
        // The base lies g_targetDir[0] pixels back from the tip toward the centre, and the two
        // corners lie g_targetDir[1] to each side of it.
        tPoint2 base = {tip.x - ux * g_targetDir[0], tip.y - uy * g_targetDir[0]};
        float nx = -uy * g_targetDir[1], ny = ux * g_targetDir[1];
        g_render->DrawTriangle2D(tip, {g_targetDir[2], g_targetDir[3]}, {base.x - nx, base.y - ny},
                                 {g_targetDir[4], g_targetDir[5]}, {base.x + nx, base.y + ny},
                                 {g_targetDir[6], g_targetDir[7]}, colour, 1.0f);
    }
    cModel* model = e->GetModel();
    // An entity behind or near the camera gets no frame, which also keeps the projection away from
    // the kFar case.
    if (z < 0.3f || !model)
        return;
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const tVector3& c : model->boxCorners) {
        tPoint2 s = ProjectOffset(*cam, Vec3Add(e->m_pos, c));
        x0 = std::min(x0, s.x);
        x1 = std::max(x1, s.x);
        y0 = std::min(y0, s.y);
        y1 = std::max(y1, s.y);
    }
    // The frame is never smaller than 10 pixels a side.
    if (x1 - x0 < 10.0f) {
        // For x0 = 100 and x1 = 104, the middle is 102 and the frame becomes 97 to 107.
        float m = (x0 + x1) * 0.5f;
        x0 = m - 5.0f;
        x1 = m + 5.0f;
    }
    if (y1 - y0 < 10.0f) {
        float m = (y0 + y1) * 0.5f;
        y0 = m - 5.0f;
        y1 = m + 5.0f;
    }
    float f = cam->focalLength;
    tVector3 a = {x0, y0, f}, b = {x1, y0, f}, c = {x1, y1, f}, dd = {x0, y1, f};
    g_render->DrawLine3D(a, b, colour, 0);
    g_render->DrawLine3D(a, dd, colour, 0);
    g_render->DrawLine3D(c, b, colour, 0);
    g_render->DrawLine3D(c, dd, colour, 0);
    // The frame's line flush comes before the HUD: sent now, under the view's matrix, or the frame
    // would show in the next frame, where its entity was a frame ago.
    g_render->FlushLines3D();
}

cBaseEntity* cHUDSelection::PlaceMarks()
{
    // The lead and lock marks are hidden, and the lock is reset to white, every frame, so each
    // shows only when its test below passes.
    cHUDItem* lead = ActiveItem(HUDtrgImage);
    cHUDItem* lock = ActiveItem(HUDtrgLock);
    Show(lead, false);
    Show(lock, false);
    if (lock)
        lock->SetColor(kWhite);
    cCamera* cam = g_render ? g_render->GetCurCamera() : nullptr;
    if (!targetLink || !g_factionColors || !cam || !g_render)
        return nullptr;
    cBaseEntity* t = WordToPtr<cBaseEntity>(*targetLink);
    // The gauge and the base item follow whether there is a target at all.
    Show(ActiveItem(HUDtrgGauge), t != nullptr);
    Show(ActiveItem(HUDtrgBase), t != nullptr);
    if (!t)
        return nullptr;
    targetIsShip = (t->m_flags & ENTF_SHIP) ? 1 : 0;
    float depth = Vec3Dot(cam->direction, Vec3Sub(t->m_pos, cam->eye));
    // A target behind the camera is still returned, but with no marks placed.
    if (depth < 0.3f)
        return t;
    uint32_t colour = FactionColor(t);
    // These defaults make a non-ship target's lock time equal to the time needed, so the lock mark
    // stays hidden.
    float speed = 0.0f, lockTime = 9999999.0f, lockNeeded = 9999999.0f;
    tVector3 shooter = {0, 0, 0};
    cObjShip* player = dynamic_cast<cObjShip*>(g_player);
    if (targetIsShip && player) {
        if (const tBulletType* def = player->GetWeaponDef())
            speed = def->speed;
        lockTime = player->lockTimer;
        lockNeeded = player->GetWeaponLock();
        // Where the guns are in the world: a turret's own position reads in its host's frame.
        shooter = {player->m_world.m[3][0], player->m_world.m[3][1], player->m_world.m[3][2]};
    }
    if (lead && g_activeHUD) {
        float vt = t->m_phys ? std::sqrt(Vec3LengthSq(t->m_phys->Vel())) : 0.0f;
        // The lead point is where the target will be along its forward axis after the intercept
        // time; a time of zero or less leaves the mark hidden.
        float tau = GetInterceptTime(t->m_axisZ, t->m_pos, shooter, vt, speed);
        if (tau > 0.0f) {
            tPoint2 s = ProjectOffset(*cam, Vec3Add(t->m_pos, Vec3Scale(t->m_axisZ, vt * tau)));
            Show(lead, true);
            lead->x = g_screenCenterX + s.x;
            lead->y = g_screenCenterY - s.y;
            lead->SetColor(colour);
        }
    }
    if (lockTime < lockNeeded && lock) {
        // The lock mark slides from the centre toward the target as the lock progresses: a lock
        // time of 1 out of 4 puts it three quarters of the way.
        float g = 1.0f - lockTime / lockNeeded;
        tPoint2 s = ProjectOffset(*cam, t->m_pos);
        Show(lock, true);
        lock->x = g_screenCenterX + s.x * g;
        lock->y = g_screenCenterY - s.y * g;
        lock->SetColor(0xFFFF0000u);
    }
    return t;
}

void cHUDSelection::Draw()
{
    cBaseEntity* t = PlaceMarks();
    if (missionLink) {
        cBaseEntity* m = WordToPtr<cBaseEntity>(*missionLink);
        // Tracks changes in the mission object so the sound plays once per change and not every
        // frame.
        if (m != lastMission) {
            // Only a mission object set sounds: one that dies or goes leaves the link null quietly.
            if (m && g_activeHUD)
                cHUDBase::PlaySound(HUD_SOUND_MISSELECT);
            lastMission = m;
        }
        DrawSelection(m, 0xFFFF00FFu);
        if (!g_missionGlowShader.empty() && m) {
            // The glow is built with the settings in place the first time a mission object exists.
            // Later SetMisGlow calls do not change it, and it draws only from the next frame on.
            if (!missionGlow)
                missionGlow = CreateFXGlow(g_missionGlowSize, g_missionGlowColor, g_missionGlowShader.c_str(),
                                           g_selFlags & HUD_SELECTION_USERING);
            else if ((g_selFlags & HUD_SELECTION_DRAWFX) && g_render) {
                // The view matrix is restored after the glow is drawn at the mission object, so
                // that later draws are not moved.
                const tMatrix4 view = g_render->worldMatrix;
                g_render->SetWorldMat(m->m_world);
                missionGlow->Draw();
                g_render->SetWorldMat(view);
            }
        }
    }
    if (!t)
        return;
    DrawSelection(t, FactionColor(t));
    const cCamera* cam = g_render->GetCurCamera();
    // Flushed only when the target is in front, where DrawSelection drew its frame.
    if (Vec3Dot(cam->direction, Vec3Sub(t->m_pos, cam->eye)) >= 0.3f)
        g_render->FlushAll(1);
}

void PlaceTargetMarks()
{
    cHUDBase* hud = g_activeHUD;
    for (int i = 0; hud && i < hud->ItemCount(); ++i) {
        cHUDItem* item = hud->GetItem(i);
        // Skips invisible items and, while the HUD is hidden, every item not marked to draw
        // anyway.
        if (!item || (item->flags & QT_FLG_INVISIBLE) || (hud->Hidden() && !(item->flags & QT_FLG_FORCEDRAW)))
            continue;
        if (auto* selection = dynamic_cast<cHUDSelection*>(item))
            selection->PlaceMarks();
    }
}

// --- Radar ------------------------------------------------------------------

cHUDRadar::cHUDRadar()
{
    // -1 when there is no shader manager.
    shaderID = g_shaderManager ? g_shaderManager->GetShaderID("RADAR") : -1;
}

tPoint2 cHUDRadar::Place(const cCamera& cam, const tVector3& pos)
{
    float rad = HUDradSize * 0.5f;
    // Maps kRadarRange world units to the radar's radius: with HUDradSize 100, an object 750 units
    // to the right lands 25 pixels right of the radar's centre.
    float k = rad / (kRadarRange * kRadarZoom);
    tVector3 d = Vec3Sub(pos, cam.eye);
    float h = Vec3Dot(cam.direction, d);
    tVector3 flat = Vec3Sub(d, Vec3Scale(cam.direction, h));
    float x = Vec3Dot(cam.right, flat) * k, y = Vec3Dot(cam.up, flat) * k;
    // Whatever lies behind is pushed out past the rim.
    if (h < 0.0f) {
        float len = std::sqrt(x * x + y * y);
        if (len > 0.0f) {
            // Moves the point out by a full radius along its direction, so it ends up outside the
            // rim; an object straight behind, at length 0, stays at the centre.
            x += x * rad / len;
            y += y * rad / len;
        }
    }
    return {HUDradX + x, HUDradY - y};
}

void cHUDRadar::Draw()
{
    cCamera* cam = g_render ? g_render->GetCurCamera() : nullptr;
    if (!cam || !g_radarList)
        return;
    for (int i = 0; i <= g_radarList->last; ++i) {
        cBaseEntity* e = g_radarList->items[i];
        if (!e)
            continue;
        tPoint2 s = Place(*cam, e->m_pos);
        // A 2-pixel square centred on the point, or 5 pixels for capital ships; all six vertices
        // share one texture coordinate, so the colour alone tints it.
        float size = 2.0f, half = 1.0f;
        uint32_t colour = kWhite;
        if ((e->m_flags & ENTF_SHIP) && g_player) {
            colour = FactionColor(e);
            if (cObjShip* ship = dynamic_cast<cObjShip*>(e); ship && ship->isCapital) {
                size = 5.0f;
                half = 2.5f;
            }
        }
        float x0 = s.x - half, y0 = s.y - half;
        g_render->DrawTriangle2D({x0, y0}, {0, 0.96f}, {x0 + size, y0}, {0, 0.96f}, {x0 + size, y0 + size},
                                 {0, 0.96f}, colour, 1.0f);
        g_render->DrawTriangle2D({x0, y0}, {0, 0.96f}, {x0, y0 + size}, {0, 0.96f}, {x0 + size, y0 + size},
                                 {0, 0.96f}, colour, 1.0f);
    }
}

// --- Status indicator -------------------------------------------------------

cHUDIndicator::cHUDIndicator()
{
    if (g_HUDShaderList && !g_HUDShaderList->empty())
        shaderID = g_HUDShaderList->front();
}

cHUDIndicator::~cHUDIndicator()
{
    // The element list is freed with its item, so the next HUD registers its elements from
    // scratch.
    delete g_indElements;
    g_indElements = nullptr;
}

void cHUDIndicator::AddElement(int item)
{
    // Limited to 32 because each element stands for one bit of the status word.
    if (item < 0 || item >= 32) {
        g_log.Print(LOG_GAME, "cHUDIndicator: index invalid!\n");
        return;
    }
    if (!g_indElements && !(g_indElements = new (std::nothrow) std::vector<int>))
        return;
    g_indElements->push_back(item);
}

void cHUDIndicator::Draw()
{
    uint32_t s = g_interfaceData ? uint32_t(g_interfaceData->status) : 0;
    if (HUDIndArr) {
        if (!g_render)
            return;
        int k = 0;
        for (int i = 0; i < 8; ++i)
            k += (s >> i) & 1;
        // The set bits among the low eight are counted so the row can be centred. With bits 0 and
        // 5 set, HUDIndXS 32 and XRes 800, icons start at x 368 and 400.
        float x = float(XRes / 2) - float(k) * HUDIndXS * 0.5f;
        for (int i = 0; i < 8; ++i) {
            if (!(s & (1u << i)))
                continue;
            // Bit i picks column i % 4 of the icon sheet, with bits 4 to 7 in the second row.
            float u = HUDIndSX + float(i % 4) * HUDIndMX;
            float v = HUDIndSY + (i >= 4 ? HUDIndMY : 0.0f);
            Quad(x, HUDIndPY, x + HUDIndXS, HUDIndPY + HUDIndYS, u, v, u + HUDIndMX, v + HUDIndMY, kWhite);
            x += HUDIndXS;
        }
        return;
    }
    if (!g_indElements || !g_activeHUD)
        return;
    // Element i is shown only while status bit i is set.
    for (size_t i = 0; i < g_indElements->size() && i < 32; ++i)
        Show(ActiveItem((*g_indElements)[i]), (s >> i) & 1);
}
