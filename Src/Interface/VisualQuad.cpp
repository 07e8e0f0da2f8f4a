/*
 * Draws every kind of visual quad as textured triangles into the renderer's 2D batch. Each kind
 * first works out a screen rectangle and a part of the texture window from its sizes and
 * parameters. Windows gives that window per screen axis, swapping u and v for a flipped quad; Emit
 * turns rectangle and window into four corners, and EmitCorners queues two triangles. Nothing is
 * queued while g_render is null. cPlainShader2D switches the batch's shader for one draw and back,
 * and CreateVisualQuad makes a kind from its VQUAD_TIP code.
 */
#include "Interface/VisualQuad.h"

#include "Core/Log.h"
#include "Render/RenderSettings.h"

#include <cmath>
#include <initializer_list>

namespace {

// Every triangle of every kind goes out at this one depth.
const float DEPTH_2D = 1.0f;

// Used for fractions set from scripts: 1.7 gives 1 and -0.2 gives 0.
float Clamp01(float p)
{
    if (!(p >= 0.0f)) // also NaN
        return 0.0f;
    return p >= 1.0f ? 1.0f : p;
}

// Margins below zero become 0; NaN passes through unchanged, since the comparison fails for it.
float NotNegative(float p)
{
    return p < 0.0f ? 0.0f : p;
}

tPoint2 Lerp(const tPoint2& a, const tPoint2& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void Triangle(const tPoint2& p0, const tPoint2& t0, const tPoint2& p1, const tPoint2& t1, const tPoint2& p2,
              const tPoint2& t2, uint32_t colour)
{
    g_render->DrawTriangle2D(p0, t0, p1, t1, p2, t2, colour, DEPTH_2D);
}

// Moves the edges lo and hi along one axis by d and cuts them at 0 and screen; the texture pairs
// on each edge are cut with it, interpolated towards the other edge's. False when nothing is left.
bool SlideAxis(float d, float screen, float& lo, float& hi, tPoint2& loA, tPoint2& loB, tPoint2& hiA, tPoint2& hiB)
{
    // With no slide on this axis the edges are neither moved nor cut, even where they already lie
    // past the screen.
    if (d == 0.0f)
        return true;
    lo += d, hi += d;
    // The low border 0 is handled before the high one, each cutting lo first and then hi against
    // the already cut lo. Example: lo 10 and hi 30 with d -20 move to -10 and 10; lo is below 0,
    // so t = 10/20 = 0.5, both lo pairs move halfway towards the hi pairs and lo becomes 0.
    for (float edge : {0.0f, screen}) {
        const bool low = edge == 0.0f;
        if (low ? lo < edge : lo >= edge) {
            const float t = (edge - lo) / (hi - lo);
            loA = Lerp(loA, hiA, t), loB = Lerp(loB, hiB, t), lo = edge;
        }
        if (low ? hi < edge : hi >= edge) {
            const float t = (edge - hi) / (lo - hi);
            hiA = Lerp(hiA, loA, t), hiB = Lerp(hiB, loB, t), hi = edge;
        }
        // An edge pair wholly past a border collapses onto it: lo -30 and hi -10 both become 0,
        // and the slide reports nothing left.
        if (hi == lo)
            return false;
    }
    return true;
}

// Corners and texture pairs in the order top-left, top-right, bottom-right, bottom-left.
void EmitCorners(const tPoint2 pos[4], const tPoint2 tex[4], uint32_t colour)
{
    if (!g_render)
        return;
    // The quad is split along its top-left to bottom-right diagonal; both triangles share corners
    // 0 and 2.
    Triangle(pos[0], tex[0], pos[1], tex[1], pos[2], tex[2], colour);
    Triangle(pos[0], tex[0], pos[2], tex[2], pos[3], tex[3], colour);
}

} // namespace

// Inactive when not wanted or without a renderer; otherwise it remembers the batch's current
// shader so the destructor can put it back.
cPlainShader2D::cPlainShader2D(bool wanted) : active(wanted && g_render), saved(0)
{
    if (!active)
        return;
    saved = g_render->shader2D;
    Select();
}

cPlainShader2D::~cPlainShader2D()
{
    // Restores the remembered shader only if something changed it, flushing first so the triangles
    // already queued are sent before the batch's shader changes.
    if (active && g_render && g_render->shader2D != saved) {
        g_render->Flush2D();
        g_render->shader2D = saved;
    }
}

void cPlainShader2D::Select()
{
    // Does nothing when texShader2D is already the batch's shader, so repeated calls cost no extra
    // flush.
    if (g_render && g_render->shader2D != g_render->texShader2D) {
        g_render->Flush2D();
        g_render->shader2D = g_render->texShader2D;
    }
}

void cVisualQuad::Windows(float& x0, float& x1, float& y0, float& y1) const
{
    if (flags & QT_FLG_FLIPPED) {
        x0 = texV0, x1 = texV1, y0 = texU0, y1 = texU1;
    } else {
        x0 = texU0, x1 = texU1, y0 = texV0, y1 = texV1;
    }
}

void cVisualQuad::TexCorners(float x0, float x1, float y0, float y1, tPoint2 tex[4]) const
{
    if (flags & QT_FLG_FLIPPED) {
        tex[0] = {y0, x0}, tex[1] = {y0, x1}, tex[2] = {y1, x1}, tex[3] = {y1, x0};
    } else {
        tex[0] = {x0, y0}, tex[1] = {x1, y0}, tex[2] = {x1, y1}, tex[3] = {x0, y1};
    }
}

void cVisualQuad::Emit(float l, float t, float r, float b, float x0, float x1, float y0, float y1) const
{
    const tPoint2 pos[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    tPoint2 tex[4];
    TexCorners(x0, x1, y0, y1, tex);
    EmitCorners(pos, tex, color);
}

void cVisualQuad::EmitWhole(float l, float t, float r, float b) const
{
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    Emit(l, t, r, b, x0, x1, y0, y1);
}

void cVisualQuad::Draw(float left, float top, float right, float bottom)
{
    // The shader switch lasts only for this draw; the guard restores the previous shader on
    // return.
    cPlainShader2D plain((flags & QT_FLG_NOSHADER) != 0);
    EmitWhole(left, top, right, bottom);
}

void cVisualQuad::Draw(float x, float y)
{
    cPlainShader2D plain((flags & QT_FLG_NOSHADER) != 0);
    // sizeX and sizeY are half extents here: x 100 with sizeX 20 spans 80 to 120.
    EmitWhole(x - sizeX, y - sizeY, x + sizeX, y + sizeY);
}

bool cVisualQuad::ApplySlide(tPoint2& topLeft, tPoint2& topRight, tPoint2& bottomRight, tPoint2 tex[4])
{
    // No slide time means the rectangle and the texture pairs stay as given.
    if (animTime <= 0.0f)
        return true;
    float xl = topLeft.x, xr = topRight.x, yt = topLeft.y, yb = bottomRight.y;
    // A zero-width rectangle has nothing to draw, and cutting it would divide by its zero width.
    if (xr == xl)
        return false;
    // The texture is cut with the rectangle: each cut edge takes the pair interpolated along its
    // row or column, which keeps a flipped quad's window right as well.
    if (!SlideAxis(extraX * animTime, float(XRes), xl, xr, tex[0], tex[3], tex[1], tex[2]) ||
        !SlideAxis(extraY * animTime, float(YRes), yt, yb, tex[0], tex[1], tex[3], tex[2]))
        return false;
    // The bottom-left corner is not returned; callers rebuild it from topLeft.x and bottomRight.y.
    topLeft = {xl, yt};
    topRight = {xr, yt};
    bottomRight = {xr, yb};
    return true;
}

void cVisualQuadBL::Draw(float x, float y)
{
    // Here sizeX and sizeY are full extents: (x, y) is the bottom-left corner and the quad reaches
    // up and right from it.
    EmitWhole(x, y - sizeY, x + sizeX, y);
}

// (x, y) is the top-left corner and sizeX and sizeY are full extents.
void cVisualQuadTL::Draw(float x, float y)
{
    // Always upright: this kind ignores the flip.
    Emit(x, y, x + sizeX, y + sizeY, texU0, texU1, texV0, texV1);
}

void cVisualGaugeBase::SetParam1(float p)
{
    value = Clamp01(p);
}

void cVisualQuadGauge::Draw(float x, float y)
{
    // value is the fill fraction kept in 0..1 by SetParam1; w and h are the width and height of a
    // full gauge.
    const float f = value, w = sizeX, h = sizeY;
    const bool mirror = (flags & QT_FLG_MIRROR) != 0;
    const bool below = (flags & QT_POS_LEFTTP) != 0;
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    if (!(flags & QT_FLG_GAUGELR)) {
        // Fills along y; the anchor line y carries the far end of the window.
        if (mirror) {
            // The mirrored bar shrinks towards its middle: f 0.5 draws half the height and cuts a
            // quarter of the window off each end.
            const float cut = (y1 - y0) * (1.0f - f) / 2.0f;
            // Above the anchor the band stays centred on y - h/2, below it on y + h/2.
            const float top = below ? y + h * (1.0f - f) / 2.0f : y - h * (1.0f + f) / 2.0f;
            Emit(x, top, x + w, top + h * f, x0, x1, y0 + cut, y1 - cut);
        } else {
            // moving runs from y1 at f 0 to y0 at f 1: with f 0.25, h 40 and y 200 above the
            // anchor the bar covers 190 to 200 and shows the quarter of the window nearest y1.
            const float moving = y1 + (y0 - y1) * f;
            if (below)
                Emit(x, y, x + w, y + h * f, x0, x1, y1, moving);
            else
                Emit(x, y - h * f, x + w, y, x0, x1, moving, y1);
        }
        return;
    }
    // Fills along x; the anchor line y carries the near end of the window.
    const float top = below ? y : y - h;
    const float ya = below ? y0 : y1, yb = below ? y1 : y0;
    // Left-to-right fill grows from x; the mirrored one grows from the middle outwards, f 0.5
    // spanning x + w/4 to x + 3w/4 with the matching middle half of the window.
    if (mirror)
        Emit(x + w * (1.0f - f) / 2.0f, top, x + w * (1.0f + f) / 2.0f, top + h, x0 + (x1 - x0) * (1.0f - f) / 2.0f,
             x0 + (x1 - x0) * (1.0f + f) / 2.0f, ya, yb);
    else
        Emit(x, top, x + w * f, top + h, x0, x0 + (x1 - x0) * f, ya, yb);
}

void cVisualRoundGauge::Draw(float x, float y)
{
    // This path queues its triangles directly rather than through EmitCorners, so it needs its own
    // renderer check.
    if (!g_render)
        return;
    const float f = value, w = sizeX, h = sizeY;
    const bool lr = (flags & QT_FLG_GAUGELR) != 0;
    tPoint2 fan[4]; // pivot, then the swept points
    int points;
    // Without GAUGELR the pivot is (x+w, y) and the swept point runs from (x, y) towards y + h up
    // to f 0.5, then along the bottom edge. Example f 0.75: (x+w, y), (x, y), (x, y+h), (x+w/2,
    // y+h), two triangles.
    if (!lr) {
        fan[0] = {x + w, y};
        fan[1] = {x, y};
        if (f <= 0.5f) {
            fan[2] = {x, y + h * 2.0f * f};
            points = 3;
        } else {
            fan[2] = {x, y + h};
            fan[3] = {x + w * (2.0f * f - 1.0f), y + h};
            points = 4;
        }
    } else {
        fan[0] = {x + w, y + h};
        fan[1] = {x + w, y};
        if (f <= 0.5f) {
            fan[2] = {x + w * (1.0f - 2.0f * f), y};
            points = 3;
        } else {
            fan[2] = {x, y};
            fan[3] = {x, y + h * (2.0f * f - 1.0f)};
            points = 4;
        }
    }
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    const bool flipped = (flags & QT_FLG_FLIPPED) != 0;
    tPoint2 tex[4];
    // Texture pairs come from each point's place within the rectangle before INVERT and MIRROR
    // move the points, so every moved copy shows the same part of the window.
    for (int i = 0; i < points; ++i) {
        const float a = x0 + (x1 - x0) * (w != 0.0f ? (fan[i].x - x) / w : 0.0f);
        const float b = y0 + (y1 - y0) * (h != 0.0f ? (fan[i].y - y) / h : 0.0f);
        tex[i] = flipped ? tPoint2{b, a} : tPoint2{a, b};
    }
    // INVERT reflects the points about the rectangle's middle line y + h/2.
    if (flags & QT_FLG_INVERT)
        for (int i = 0; i < points; ++i)
            fan[i].y = 2.0f * y + h - fan[i].y;
    const int copies = (flags & QT_FLG_MIRROR) ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
        // The second copy reflects the fan across x + w with GAUGELR, otherwise about the pivot's
        // y; fan[0] is reflected first and stays where it is, so the later points use an unchanged
        // pivot.
        if (copy == 1) {
            for (int i = 0; i < points; ++i) {
                if (lr)
                    fan[i].x = 2.0f * (x + w) - fan[i].x;
                else
                    fan[i].y = 2.0f * fan[0].y - fan[i].y;
            }
        }
        // Three points make one triangle and four make two, all sharing the pivot.
        for (int i = 1; i + 1 < points; ++i)
            Triangle(fan[0], tex[0], fan[i], tex[i], fan[i + 1], tex[i + 1], color);
    }
}

// Keeps frame within 1..frameCount when the count is positive; Draw ignores the frame when the
// count is 0.
void cVisualSelection::ClampFrame()
{
    if (frame < 1)
        frame = 1;
    else if (frame >= frameCount)
        frame = frameCount;
}

void cVisualSelection::SetParam1(float p)
{
    // The parameter counts from 0: p 2 selects frame 3, and int() truncates, so 2.9 also gives 3.
    frame = int(p) + 1;
    ClampFrame();
}

void cVisualSelection::SetParam3(float p)
{
    // Negative counts become 0, and the frame is clamped again against the new count.
    frameCount = int(p) < 0 ? 0 : int(p);
    ClampFrame();
}

void cVisualSelection::Draw(float x, float y)
{
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    // No count has no rows: show the whole strip.
    const float n = float(frame), count = frameCount > 0 ? float(frameCount) : 1.0f;
    // Frame n of the count shows rows (n-1)/count to n/count of the window's y span: frame 3 of 4
    // takes 0.5 to 0.75.
    const float row0 = frameCount > 0 ? (n - 1.0f) / count : 0.0f, row1 = frameCount > 0 ? n / count : 1.0f;
    Emit(x - sizeX, y - sizeY, x + sizeX, y + sizeY, x0, x1, y0 + (y1 - y0) * row0, y0 + (y1 - y0) * row1);
}

void cVisualMargin::SetParam1(float p)
{
    margin1 = NotNegative(p);
}

void cVisualMargin::SetParam3(float p)
{
    margin2 = NotNegative(p);
}

void cVisualMargin::Draw(float L, float T, float R, float B)
{
    const float W = R - L, H = B - T;
    // An edge strip is as thick as the quad's size but never thicker than the target rectangle.
    const float tx = sizeX < W ? sizeX : W, ty = sizeY < H ? sizeY : H;
    const float m1 = margin1, m2 = margin2;
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    // Sides 0 to 3 are strips along the top, bottom, left and right edges, inset by margin1 at the
    // start and margin2 at the end; 4 to 7 are the top-left, top-right, bottom-left and
    // bottom-right corners, margin1 in from the side edge and margin2 from the top or bottom. Any
    // other side draws nothing.
    switch (side) {
    case 0: Emit(L + m1, T, R - m2, T + ty, x0, x1, y0, y1); break;
    case 1: Emit(L + m1, B - ty, R - m2, B, x0, x1, y0, y1); break;
    case 2: Emit(L, T + m1, L + tx, B - m2, x0, x1, y0, y1); break;
    case 3: Emit(R - tx, T + m1, R, B - m2, x0, x1, y0, y1); break;
    // One corner texture serves all four corners, mirrored.
    case 4: Emit(L + m1, T + m2, L + m1 + tx, T + m2 + ty, x0, x1, y0, y1); break;
    // Right corners swap x0 and x1 and bottom corners swap y0 and y1, so the window is drawn
    // reversed along that axis.
    case 5: Emit(R - m1 - tx, T + m2, R - m1, T + m2 + ty, x1, x0, y0, y1); break;
    case 6: Emit(L + m1, B - m2 - ty, L + m1 + tx, B - m2, x0, x1, y1, y0); break;
    case 7: Emit(R - m1 - tx, B - m2 - ty, R - m1, B - m2, x1, x0, y1, y0); break;
    default: break;
    }
}

void cVisualFill::SetMultiPar(int tip, float value)
{
    // Logs every call whatever the tip; tips other than 0 and 1 change nothing.
    g_log.Print(LOG_TALVER, "Multipar: Tip: %i P: %f\n", tip, value);
    if (tip == 0)
        offset1 = value;
    else if (tip == 1)
        offset2 = value;
}

void cVisualFill::Draw(float L, float T, float R, float B)
{
    // Only side 0 (tiles along x) and side 1 (tiles along y) are tiled; the margins shorten the
    // run at its start and its end.
    if (side != 0 && side != 1)
        return;
    const bool alongX = side == 0;
    const float tile = alongX ? sizeX : sizeY;
    const float length = (alongX ? R - L : B - T) - margin1 - margin2;
    // A tile of no size would never cover the length.
    if (!(tile > 0.0f) || !(length > 0.0f))
        return;
    // Example: length 100 with tile 30 gives 3 whole tiles and a rest of 10, drawn as a tile of 10
    // that shows the first third of the window.
    const float whole = std::floor(length / tile);
    const float rest = std::fmod(length, tile);
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    const float start = (alongX ? L : T) + margin1;
    // offset1 and offset2 are added to the near and far edges across the run.
    const float across0 = (alongX ? T : L) + offset1, across1 = (alongX ? B : R) + offset2;
    auto tileAt = [&](float from, float to, float part) {
        if (alongX)
            Emit(from, across0, to, across1, x0, x0 + (x1 - x0) * part, y0, y1);
        else
            Emit(across0, from, across1, to, x0, x1, y0, y0 + (y1 - y0) * part);
    };
    for (float i = 0.0f; i < whole; i += 1.0f)
        tileAt(start + i * tile, start + (i + 1.0f) * tile, 1.0f);
    // A length that is a whole number of tiles leaves rest 0 and no partial tile.
    if (rest > 0.0f)
        tileAt(start + whole * tile, start + whole * tile + rest, rest / tile);
}

void cVisualQuadOffset::SetParam1(float p)
{
    offsetX = Clamp01(p);
}

void cVisualQuadOffset::SetParam3(float p)
{
    offsetY = Clamp01(p);
}

void cVisualQuadOffset::Draw(float L, float T, float R, float B)
{
    const float W = R - L, H = B - T;
    // offsetX and offsetY place the left and top edges, sizeX and sizeY the right and bottom ones,
    // all as fractions of the target rectangle: L 0, width 200, offsetX 0.25 and sizeX 0.75 give
    // 50 to 150. Only the offsets are clamped to 0..1.
    const float l = L + W * offsetX, r = L + W * sizeX, t = T + H * offsetY, b = T + H * sizeY;
    // With NOSHADER the quad is drawn under the switched shader and without the slide.
    if (flags & QT_FLG_NOSHADER) {
        cPlainShader2D plain(true);
        EmitWhole(l, t, r, b);
        return;
    }
    float x0, x1, y0, y1;
    Windows(x0, x1, y0, y1);
    tPoint2 tex[4];
    TexCorners(x0, x1, y0, y1, tex);
    tPoint2 tl{l, t}, tr{r, t}, br{r, b};
    // A slide that leaves nothing on screen draws nothing.
    if (!ApplySlide(tl, tr, br, tex))
        return;
    const tPoint2 pos[4] = {tl, tr, br, {tl.x, br.y}};
    EmitCorners(pos, tex, color);
}

cVisualQuad* CreateVisualQuad(int tip)
{
    // Any code outside the VQUAD_TIP values yields null; the caller owns the new quad.
    switch (tip) {
    case VQUAD_TIP_QUAD: return new cVisualQuad;
    case VQUAD_TIP_BTLF: return new cVisualQuadBL;
    case VQUAD_TIP_TPLF: return new cVisualQuadTL;
    case VQUAD_TIP_GAUGE: return new cVisualQuadGauge;
    case VQUAD_TIP_SELEC: return new cVisualSelection;
    case VQUAD_TIP_MARGIN: return new cVisualMargin;
    case VQUAD_TIP_FILL: return new cVisualFill;
    case VQUAD_TIP_OFFSET: return new cVisualQuadOffset;
    case VQUAD_TIP_RGAUGE: return new cVisualRoundGauge;
    default: return nullptr;
    }
}
