#include "PersonsHand.h"

tPersonsScreen::tPersonsScreen(cFrameRender& r) : render(r)
{
    XRes = 800;
    YRes = 600;
    view.viewportWidth = 800;
    view.viewportHeight = 600;
    view.focalLength = 300.0f / std::tan(0.61086524f * 0.5f);
    render.View(&view);
    render.ListFont(font);
    g_boldFont = g_HUDFont = &font;
}

tPersonsScreen::~tPersonsScreen()
{
    render.UnlistFont(font);
    render.View(nullptr);
    g_boldFont = savedBold;
    g_HUDFont = savedHUD;
    XRes = savedX;
    YRes = savedY;
}

cPersonsHand::cPersonsHand(tPersonsScreen& screen, uint32_t seed, const tHandLimits& handLimits)
    : render(screen.render), font(screen.font), view(screen.view), limits(handLimits), misreading(seed)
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
    if (const cHUDItem* lead = g_activeHUD ? g_activeHUD->GetItem(HUDtrgImage) : nullptr) {
        marker = PictureOf(*lead);
        knowsMarker = marker.u1 > marker.u0;
    }
    // What was drawn before the hand sat down is not for its first look.
    render.triangles.clear();
    render.lines3D.clear();
    font.texts.clear();
}

namespace {

// The number a HUD text shows after its label ("TARGET 75%"), or -1 when the text is another.
int Labelled(const std::string& text, const char* label)
{
    const size_t n = std::strlen(label);
    int value = 0;
    if (text.compare(0, n, label) != 0 || std::sscanf(text.c_str() + n, "%d", &value) != 1)
        return -1;
    return std::max(value, 0);
}

// The mission clock's "mm:ss:hh" or "ss:hh" in seconds, or -1 when the text is another.
float Clock(const std::string& text)
{
    int a = 0, b = 0, c = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &a, &b, &c, &end) == 3 && text.size() == 8)
        return float(a * 60 + b) + float(c) / 100.0f;
    if (std::sscanf(text.c_str(), "%2d:%2d%c", &a, &b, &end) == 2 && text.size() == 5)
        return float(a) + float(b) / 100.0f;
    return -1.0f;
}

float Angle(float ax, float ay, float bx, float by)
{
    return std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
}

}  // namespace

bool InWindow(float x, float y)
{
    return x >= 0.0f && x < float(XRes) && y >= 0.0f && y < float(YRes);
}

tPicture PictureOf(const cHUDItem& item)
{
    const cVisualQuad* q = item.visual ? item.visual->quad : nullptr;
    if (!q)
        return {};
    return {std::min(q->texU0, q->texU1), std::min(q->texV0, q->texV1), std::max(q->texU0, q->texU1),
            std::max(q->texV0, q->texV1)};
}

tDrawnMark DrawnMark(const cFakeRender& render, const tPicture& picture)
{
    tDrawnMark mark;
    constexpr float e = 1e-4f;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const auto& t : render.triangles) {
        bool shows = picture.u1 > picture.u0;
        for (const tPoint2& c : t.coords)
            shows = shows && c.x >= picture.u0 - e && c.x <= picture.u1 + e && c.y >= picture.v0 - e &&
                    c.y <= picture.v1 + e;
        if (!shows)
            continue;
        for (const tPoint2& p : t.points) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        mark.colour = t.colour;
        mark.drawn = true;
    }
    mark.x = (x0 + x1) * 0.5f;
    mark.y = (y0 + y1) * 0.5f;
    return mark;
}

namespace {

// Cuts the segment a-b to the window, closed at its edges (Liang-Barsky); false when no part of it
// lies inside.
bool ClipToWindow(tPoint2& a, tPoint2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x, float(XRes) - a.x, a.y, float(YRes) - a.y};
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    b = {a.x + t1 * dx, a.y + t1 * dy};
    a = {a.x + t0 * dx, a.y + t0 * dy};
    return true;
}

}  // namespace

tDrawnFrame DrawnFrame(const std::vector<cFakeRender::tLine3D>& lines, const cCamera& view, bool mission)
{
    tDrawnFrame frame;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const auto& l : lines) {
        if (l.p0.z != view.focalLength || (l.colour0 == cPersonsHand::kMission) != mission)
            continue;
        // The focal plane's x right and y up, from the screen's centre.
        tPoint2 a{g_screenCenterX + l.p0.x, g_screenCenterY - l.p0.y};
        tPoint2 b{g_screenCenterX + l.p1.x, g_screenCenterY - l.p1.y};
        if (!ClipToWindow(a, b))
            continue;
        x0 = std::min({x0, a.x, b.x});
        x1 = std::max({x1, a.x, b.x});
        y0 = std::min({y0, a.y, b.y});
        y1 = std::max({y1, a.y, b.y});
        frame.colour = l.colour0;
        frame.seen = true;
    }
    if (frame.seen) {
        frame.x0 = x0;
        frame.x1 = x1;
        frame.y0 = y0;
        frame.y1 = y1;
    }
    return frame;
}

tDrawnArrow DrawnArrow(const std::vector<cFakeRender::tTriangle>& triangles, bool mission)
{
    tDrawnArrow arrow;
    for (const auto& t : triangles) {
        const float ax = t.points[0].x - g_screenCenterX, ay = t.points[0].y - g_screenCenterY;
        if ((t.colour == cPersonsHand::kMission) == mission && t.coords[0].x == g_targetDir[2] &&
            t.coords[0].y == g_targetDir[3] && std::fabs(std::sqrt(ax * ax + ay * ay) - 135.0f) < 1.0f) {
            arrow.drawn = true;
            arrow.x = t.points[0].x;
            arrow.y = t.points[0].y;
            arrow.colour = t.colour;
        }
    }
    return arrow;
}

std::vector<tRadarDot> tHUDReading::Dots(uint32_t c) const
{
    std::vector<tRadarDot> dots;
    for (const tRadarDot& d : radar)
        if (!c || d.colour == c)
            dots.push_back(d);
    std::sort(dots.begin(), dots.end(), [](const tRadarDot& a, const tRadarDot& b) {
        return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y;
    });
    return dots;
}

int tHUDReading::TargetDot() const
{
    if (!target || !colour)
        return -1;
    // The arrow is drawn once the target lies 50 units off the view's axis, some 3 pixels on the
    // radar: with it, the contact it points to within some 10 degrees; without it, the contact
    // nearest the radar's centre within those 3 pixels.
    int best = -1;
    float bestScore = arrow ? 0.18f : 3.0f;
    for (size_t i = 0; i < radar.size(); ++i) {
        const tRadarDot& d = radar[i];
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (d.colour != colour || (arrow && len < 2.0f))
            continue;
        const float score = arrow ? Angle(d.x, d.y, arrowX, arrowY) : len;
        if (score < bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

tHUDReading cPersonsHand::Read() const
{
    tHUDReading r;
    for (const auto& t : font.texts) {
        if (int v = Labelled(t.text, "TARGET "); v >= 0)
            r.hull = v;
        else if (int h = Labelled(t.text, "HULL "); h >= 0)
            r.ownHull = h;
        else if (int s = Labelled(t.text, "SPEED "); s >= 0)
            r.speed = s;
        else if (float c = Clock(t.text); c >= 0.0f)
            r.clock = c;
    }
    // The radar's contacts: squares on the atlas's plain patch, each two triangles; the first of
    // each pair runs along its top edge.
    r.radarRadius = HUDradSize * 0.5f;
    for (const auto& t : render.triangles) {
        bool plain = true;
        for (const tPoint2& c : t.coords)
            plain = plain && c.x == 0.0f && c.y == 0.96f;
        if (!plain || t.points[1].y != t.points[0].y)
            continue;
        const float size = t.points[1].x - t.points[0].x;
        if (!InWindow(t.points[0].x + size * 0.5f, t.points[0].y + size * 0.5f))
            continue;
        r.radar.push_back({t.points[0].x + size * 0.5f - HUDradX, t.points[0].y + size * 0.5f - HUDradY, t.colour,
                           size > 3.0f});
    }
    // A target is selected while its reading is up, and worth keeping while it has hull left.
    r.target = r.hull > 0;
    if (!r.target || !aim)
        return r;
    // The selection's arrow.
    if (const tDrawnArrow arrow = DrawnArrow(render.triangles, false); arrow.drawn) {
        r.arrow = true;
        r.arrowX = arrow.x - aim->x;
        r.arrowY = arrow.y - aim->y;
        r.colour = arrow.colour;
    }
    // The target's frame, as far as it lies inside the window.
    const tDrawnFrame frame = DrawnFrame(render.lines3D, view, false);
    if (frame.seen) {
        r.colour = frame.colour;
        r.width = frame.Width();
        r.frameX = (frame.x0 + frame.x1) * 0.5f - aim->x;
        r.frameY = (frame.y0 + frame.y1) * 0.5f - aim->y;
    }
    const tDrawnMark lead = DrawnMark(render, marker);
    r.onScreen = lead.drawn && InWindow(lead.x, lead.y);
    if (r.onScreen) {
        r.offX = lead.x - aim->x;
        r.offY = lead.y - aim->y;
    } else if (r.arrow) {
        r.offX = r.arrowX;
        r.offY = r.arrowY;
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
    if (limits.readError > 0.0f) {
        std::uniform_real_distribution<float> error(-limits.readError, limits.readError);
        for (tRadarDot& d : acted.radar) {
            d.x += error(misreading);
            d.y += error(misreading);
        }
        if (acted.target) {
            acted.offX += error(misreading);
            acted.offY += error(misreading);
            acted.arrowX += error(misreading);
            acted.arrowY += error(misreading);
            acted.frameX += error(misreading);
            acted.frameY += error(misreading);
            if (acted.width > 0.0f)
                acted.width = std::max(0.0f, acted.width + error(misreading));
        }
    }
    // A look without the marker in view forgets how fast it closed.
    before = before && steered;
    steered = false;
    down.clear();
    moveX = moveY = 0.0f;
    return true;
}

bool cPersonsHand::Toward(const tHUDReading& r, float gain, float damping, float& ex, float& ey, float push)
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
    // A marker that stays off to one side is pushed for the harder the longer it stays there, that
    // share of the move never above the most the hand moves; it starts afresh with the marker in view.
    if (!before)
        sumX = sumY = 0.0f;
    if (push > 0.0f) {
        const float most = kMostMouse / (push * limits.gain);
        sumX = std::clamp(sumX + r.offX * limits.look, -most, most);
        sumY = std::clamp(sumY + r.offY * limits.look, -most, most);
        ex += push * limits.gain * sumX;
        ey += push * limits.gain * sumY;
    }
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

void cPersonsHand::SteerToLead(const tHUDReading& r, float inRange, float onMark, float push)
{
    float ex, ey;
    if (!Toward(r, 0.15f, 0.3f, ex, ey, push))
        return;
    moveX = ex;
    moveY = -ey;
    if (!r.onScreen)
        return;
    float off = std::sqrt(r.offX * r.offX + r.offY * r.offY);
    if (off < onMark && r.width >= inRange)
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
}
