#include "PersonsHand.h"

tPersonsScreen::tPersonsScreen(cFrameRender& r) : render(r)
{
    XRes = 800;
    YRes = 600;
    view.viewportWidth = 800;
    view.viewportHeight = 600;
    view.focalLength = 300.0f / std::tan(0.61086524f * 0.5f);
    render.View(&view);
}

tPersonsScreen::~tPersonsScreen()
{
    render.View(nullptr);
    XRes = savedX;
    YRes = savedY;
}

cPersonsHand::cPersonsHand(cObjPlayer* p, cFrameRender& r, const cViewCamera& v, uint32_t seed,
                           const tHandLimits& handLimits, uint32_t enemyColour)
    : pilot(p), render(r), view(v), colour(enemyColour), limits(handLimits), misreading(seed)
{
    // The first look comes somewhere within the first second, as no two players start alike.
    nextLook = std::uniform_real_distribution<float>(0.0f, 1.0f)(misreading);
    // The aiming mark: the HUD's picture at the screen's centre.
    const float cx = float(XRes / 2), cy = float(YRes / 2);
    for (int i = 0; g_activeHUD && i < g_activeHUD->ItemCount() && !aim; ++i) {
        cHUDItem* item = g_activeHUD->GetItem(i);
        if (item && typeid(*item) == typeid(cHUDItem) && item->x == cx && item->y == cy)
            aim = item;
    }
}

tHUDReading cPersonsHand::Read() const
{
    tHUDReading r;
    cBaseEntity* target = pilot->GetTargetEntity();
    r.target = target && !(target->m_flags & ENTF_DYING);
    if (!r.target || !aim)
        return r;
    cHUDItem* lead = g_activeHUD ? g_activeHUD->GetItem(HUDtrgImage) : nullptr;
    r.onScreen = lead && !(lead->flags & QT_FLG_INVISIBLE) && lead->x >= 0.0f && lead->x < float(XRes) &&
                 lead->y >= 0.0f && lead->y < float(YRes);
    if (r.onScreen) {
        r.offX = lead->x - aim->x;
        r.offY = lead->y - aim->y;
        // The target's frame: the lines of the enemy's colour drawn at the camera's focal plane.
        float x0 = 1e9f, x1 = -1e9f;
        for (const auto& l : render.lines3D)
            if (l.colour0 == colour && l.p0.z == view.focalLength) {
                x0 = std::min({x0, l.p0.x, l.p1.x});
                x1 = std::max({x1, l.p0.x, l.p1.x});
            }
        r.width = x1 > x0 ? x1 - x0 : 0.0f;
        return r;
    }
    // The selection's arrow: a triangle of the target's colour whose tip lies 135 pixels from the centre.
    for (const auto& t : render.triangles) {
        float ax = t.points[0].x - g_screenCenterX, ay = t.points[0].y - g_screenCenterY;
        if (t.colour == colour && std::fabs(std::sqrt(ax * ax + ay * ay) - 135.0f) < 1.0f) {
            r.arrow = true;
            r.offX = t.points[0].x - aim->x;
            r.offY = t.points[0].y - aim->y;
        }
    }
    return r;
}

bool cPersonsHand::Look(float dt)
{
    seen.emplace_back(now, Read());
    now += dt;
    if (now < nextLook)
        return false;
    nextLook += limits.look;
    // What the HUD showed the delay before: the newest reading at least that old.
    while (seen.size() > 1 && seen[1].first <= now - limits.delay)
        seen.pop_front();
    acted = seen.front().second;
    if (limits.readError > 0.0f && acted.target) {
        std::uniform_real_distribution<float> error(-limits.readError, limits.readError);
        acted.offX += error(misreading);
        acted.offY += error(misreading);
        if (acted.onScreen)
            acted.width = std::max(0.0f, acted.width + error(misreading));
    }
    // A look without the marker in view forgets how fast it closed.
    before = before && steered;
    steered = false;
    down.clear();
    moveX = moveY = 0.0f;
    return true;
}

bool cPersonsHand::Toward(const tHUDReading& r, float gain, float damping, float& ex, float& ey)
{
    if (!r.target)
        return false;
    if (!r.onScreen) {
        float ax = r.arrow ? r.offX : 1.0f, ay = r.arrow ? r.offY : 0.0f;
        float len = std::sqrt(ax * ax + ay * ay);
        ex = ax / len * kMostMouse;
        ey = ay / len * kMostMouse;
        return true;
    }
    gain *= limits.gain;
    damping *= limits.gain * 0.1f / limits.look;
    ex = gain * r.offX + (before ? damping * (r.offX - lastX) : 0.0f);
    ey = gain * r.offY + (before ? damping * (r.offY - lastY) : 0.0f);
    float len = std::sqrt(ex * ex + ey * ey);
    if (len > kMostMouse) {
        ex *= kMostMouse / len;
        ey *= kMostMouse / len;
    }
    lastX = r.offX;
    lastY = r.offY;
    before = steered = true;
    return true;
}

void cPersonsHand::SteerToLead(const tHUDReading& r, float inRange)
{
    float ex, ey;
    if (!Toward(r, 0.15f, 0.3f, ex, ey))
        return;
    moveX = ex;
    moveY = -ey;
    if (!r.onScreen)
        return;
    float off = std::sqrt(r.offX * r.offX + r.offY * r.offY);
    if (off < 20.0f && r.width >= inRange)
        down.push_back(INPUT_MOUSE_BUTTON0);
    if (off < 60.0f && r.width < inRange)
        down.push_back(kTab);
}

void cPersonsHand::TrainOnLead(const tHUDReading& r)
{
    float ex, ey;
    if (!Toward(r, 0.03f, 0.05f, ex, ey))
        return;
    moveX = ex;
    moveY = -ey;
    // The 11-pixel marker on the 20-pixel mark.
    if (r.onScreen && std::sqrt(r.offX * r.offX + r.offY * r.offY) < 15.0f)
        down.push_back(INPUT_MOUSE_BUTTON0);
}

void cPersonsHand::Hold(cScriptedInput& input, float dt)
{
    // The mouse reports whole units: the fractions of the move add up over the frames.
    carryX += moveX * dt / 0.02f;
    carryY += moveY * dt / 0.02f;
    const int dx = int(carryX), dy = int(carryY);
    carryX -= float(dx);
    carryY -= float(dy);
    input.Hold(down, dx, dy);
    render.triangles.clear();
    render.lines3D.clear();
}
