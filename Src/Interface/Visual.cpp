/*
 * Builds and draws menu visuals from textured quads. A plain visual holds one quad, a multi visual
 * a list of them, and an animated one runs a show and hide sequence of blend, scale and slide over
 * its quads. Quad classes are chosen from position flag bits. Visuals delete their quads, and
 * g_lastQuad, the quad last added to a multi visual, is cleared when that quad is deleted. The
 * keeper owns visuals and hands out their indices.
 */
#include "Interface/Visual.h"

#include "Core/Log.h"

#include <algorithm>

cVisualQuad* g_lastQuad = nullptr;
cVisualKeeper* g_visualKeeper = nullptr;

namespace {

void Forget(cVisualQuad* q)
{
    if (q && q == g_lastQuad)
        g_lastQuad = nullptr;
}

} // namespace

cVisual::~cVisual()
{
    SetQuad(nullptr);
}

void cVisual::SetQuad(cVisualQuad* q)
{
    // Setting the same quad again must not delete it. A different quad replaces the old one, which
    // is deleted, so a plain visual holds at most one quad.
    if (quad != q) {
        Forget(quad);
        delete quad;
    }
    quad = q;
}

cVisual* cVisual::CreateVisual(int kind)
{
    switch (kind) {
    case VISUAL_TIP_SINGLE: return new cVisual;
    case VISUAL_TIP_MULTI: return new cVisualMulti;
    case VISUAL_TIP_ANIM: return new cVisualAnim;
    default: return nullptr;
    }
}

cVisualQuad* cVisual::GetQuad(uint32_t flags)
{
    // The gauge bit overrides the position kind in the low four bits; a round gauge also needs
    // QT_POS_RNDGAUGE.
    if (flags & QT_POS_GAUGE) {
        if (flags & QT_POS_RNDGAUGE)
            return new cVisualRoundGauge;
        return new cVisualQuadGauge;
    }
    switch (flags & 0xF) {
    case QT_POS_CENTERED: return new cVisualQuad;
    case QT_POS_LEFTBT: return new cVisualQuadBL;
    case QT_POS_LEFTTP: return new cVisualQuadTL;
    case QT_POS_SELECTION: return new cVisualSelection;
    default: return nullptr;
    }
}

cVisualQuad* cVisual::MakeQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                               uint32_t flags)
{
    cVisualQuad* q = GetQuad(flags);
    if (q) {
        q->sizeX = sizeX, q->sizeY = sizeY;
        q->texU0 = texU0, q->texV0 = texV0, q->texU1 = texU1, q->texV1 = texV1;
        q->flags = flags;
    }
    return q;
}

// A plain visual draws its quad at the top-left corner only; the right and bottom edges are
// ignored.
void cVisual::Draw(float left, float top, float, float)
{
    Draw(left, top);
}

void cVisual::Draw(float x, float y)
{
    if (quad)
        quad->Draw(x, y);
}

void cVisual::SetParam1(float p)
{
    if (cVisualQuad* q = ParamQuad())
        q->SetParam1(p);
}

void cVisual::SetParam2(int p)
{
    if (cVisualQuad* q = ParamQuad())
        q->SetParam2(p);
}

void cVisual::SetParam(float p1, int p2, float p3)
{
    if (cVisualQuad* q = ParamQuad()) {
        q->SetParam1(p1);
        q->SetParam2(p2);
        q->SetParam3(p3);
    }
}

void cVisual::SetExtra(float x, float y)
{
    if (cVisualQuad* q = ExtraQuad()) {
        q->SetExtraX(x);
        q->SetExtraY(y);
    }
}

void cVisual::SetMultiPar(int tip, float value)
{
    if (cVisualQuad* q = ExtraQuad())
        q->SetMultiPar(tip, value);
}

void cVisual::SetAlpha(int alpha)
{
    for (int i = 0; i < QuadCount(); ++i) {
        cVisualQuad* q = QuadAt(i);
        // Only the top byte changes: for example, colour 0x80FF0000 with alpha 0x40 becomes
        // 0x40FF0000.
        q->color = (q->color & 0x00FFFFFFu) + (uint32_t(alpha & 0xFF) << 24);
    }
}

void cVisual::SetAnimTime(float t)
{
    for (int i = 0; i < QuadCount(); ++i)
        QuadAt(i)->animTime = t;
}

void cVisual::SetColor(uint32_t argb)
{
    for (int i = 0; i < QuadCount(); ++i)
        QuadAt(i)->color = argb;
}

void cVisual::AddQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1, uint32_t flags)
{
    // On a plain visual this replaces the quad, and a kind GetQuad does not know leaves it with
    // none, whereas AddQuadPtr ignores null.
    SetQuad(MakeQuad(sizeX, sizeY, texU0, texV0, texU1, texV1, flags));
}

void cVisual::AddQuadPtr(cVisualQuad* q)
{
    if (q)
        SetQuad(q);
}

cVisualMulti::~cVisualMulti()
{
    // Each quad is dropped from g_lastQuad before deletion so the global does not keep pointing at
    // it.
    for (cVisualQuad* q : quads) {
        Forget(q);
        delete q;
    }
}

void cVisualMulti::Draw(float left, float top, float right, float bottom)
{
    for (cVisualQuad* q : quads)
        q->Draw(left, top, right, bottom);
}

void cVisualMulti::Draw(float x, float y)
{
    for (cVisualQuad* q : quads)
        q->Draw(x, y);
}

void cVisualMulti::AddQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                           uint32_t flags)
{
    AddQuadPtr(MakeQuad(sizeX, sizeY, texU0, texV0, texU1, texV1, flags));
}

void cVisualMulti::AddQuadPtr(cVisualQuad* q)
{
    if (!q)
        return;
    quads.push_back(q);
    // The global follows the newest quad; Forget clears it when that quad is deleted.
    g_lastQuad = q;
}

int cVisualAnim::Show()
{
    // Already showing gives 0. From shown (3) or a hide (4, 5) it starts again from the blend and
    // scale reached, and with USEANIMIN the slide starts over from its full span.
    if (state == 1 || state == 2)
        return 0;
    if (animFlags & VISUAL_FANIM_USEANIMIN)
        slide = slideSpan;
    state = 1;
    return 1;
}

// Like Show during a hide, a hide during the show turns back from the blend and scale reached.
int cVisualAnim::Hide()
{
    // Only states 1 to 3 can hide; idle (0) or a hide already running gives 0.
    if (state < 1 || state > 3)
        return 0;
    state = 4;
    return 1;
}

void cVisualAnim::SetAnimParam(int kind, float a, float b, float c)
{
    if (kind == VISUAL_PANIM_SCALE) {
        blendTime = a, scaleTime = b, minScale = c;
        // The current scale is raised to the new minimum so a hide does not start below it.
        if (scale < c)
            scale = c;
    } else if (kind == VISUAL_PANIM_ANIM) {
        slideSpan = slide = a;
    }
}

void cVisualAnim::Update(float dt)
{
    const bool scaling = (animFlags & (VISUAL_FANIM_SCALEX | VISUAL_FANIM_SCALEY)) != 0;
    // States: 0 idle, 1 blend in, 2 scale and slide in, 3 shown, 4 scale and slide out, 5 blend
    // out back to 0.
    switch (state) {
    case 1:
        // Example: blendTime 0.5 and dt 0.1 add 0.2 an update, so blend reaches 1 in five updates.
        // Without BLENDIN, state 2 starts in the same update.
        if ((animFlags & VISUAL_FANIM_BLENDIN) && blend < 1.0f) {
            blend += dt / blendTime;
            if (blend < 1.0f)
                break;
        }
        blend = 1.0f;
        state = 2;
        break;
    case 2:
        if (!scaling)
            scale = 1.0f;
        else if (scale < 1.0f)
            scale = std::min(1.0f, scale + dt / scaleTime);
        if (!(animFlags & VISUAL_FANIM_USEANIMIN))
            slide = 0.0f;
        else if (slide > 0.0f)
            slide = std::max(0.0f, slide - dt / slideSpan);
        if (slide <= 0.0f && scale >= 1.0f)
            state = 3;
        break;
    case 4: {
        bool scaled = true;
        if (!scaling) {
            scale = 1.0f;
        } else {
            if (scale > minScale)
                scale -= dt / scaleTime;
            // Scale stops at minScale, not 0. Without the scale flags it stays 1 and only the
            // slide decides when the hide ends.
            if (scale <= minScale)
                scale = minScale;
            else
                scaled = false;
        }
        if (!(animFlags & VISUAL_FANIM_USEANIMOUT))
            slide = slideSpan;
        else if (slide < slideSpan)
            slide = std::min(slideSpan, slide + dt / slideSpan);
        if (slide >= slideSpan && scaled)
            state = 5;
        break;
    }
    case 5:
        // Without BLENDOUT the visual ends at full blend rather than faded out.
        if (!(animFlags & VISUAL_FANIM_BLENDOUT)) {
            blend = 1.0f;
            state = 0;
            break;
        }
        if (blend > 0.0f) {
            blend -= dt / blendTime;
            if (blend > 0.0f)
                break;
        }
        blend = 0.0f;
        state = 0;
        break;
    default:
        break;
    }
}

void cVisualAnim::Draw(float L, float T, float R, float B)
{
    // Example: centred, with L 0, R 100 and scale 0.5, gives L 25 and R 75. TOPLFT keeps L, and
    // BOTRGH keeps R.
    if (scale < 1.0f) {
        const float W = R - L, H = B - T;
        const bool sx = (animFlags & VISUAL_FANIM_SCALEX) != 0, sy = (animFlags & VISUAL_FANIM_SCALEY) != 0;
        if (animFlags & VISUAL_FANIM_TOPLFT) {
            if (sx)
                R = L + W * scale;
            if (sy)
                B = T + H * scale;
        } else if (animFlags & VISUAL_FANIM_BOTRGH) {
            if (sx)
                L = R - W * scale;
            if (sy)
                T = B - H * scale;
        } else {
            const float cx = L + W / 2.0f, cy = T + H / 2.0f;
            if (sx)
                L = cx - W / 2.0f * scale, R = cx + W / 2.0f * scale;
            if (sy)
                T = cy - H / 2.0f * scale, B = cy + H / 2.0f * scale;
        }
    }
    // A partial blend scales the quads' own alphas; the whole blend puts them back.
    if (blend < 1.0f || !ownAlpha.empty()) {
        const int count = QuadCount();
        // Quads added since the last record have their own alpha appended, so the indices stay
        // matched.
        for (int i = int(ownAlpha.size()); i < count; ++i)
            ownAlpha.push_back(uint8_t(QuadAt(i)->color >> 24));
        const float b = std::min(1.0f, std::max(0.0f, blend));
        for (int i = 0; i < count; ++i) {
            cVisualQuad* q = QuadAt(i);
            // Example: an own alpha of 200 at blend 0.5 draws at 100. At full blend the stored
            // alphas go back and the record is emptied.
            q->color = (q->color & 0x00FFFFFFu) + (uint32_t(b * float(ownAlpha[size_t(i)])) << 24);
        }
        if (blend >= 1.0f)
            ownAlpha.clear();
    }
    if (animFlags & (VISUAL_FANIM_USEANIMIN | VISUAL_FANIM_USEANIMOUT))
        SetAnimTime(slideSpan != 0.0f ? slide / slideSpan : 0.0f);
    cVisualMulti::Draw(L, T, R, B);
}

// Colour and alpha set from outside during a blend are what the blend ends on.
void cVisualAnim::SetAlpha(int alpha)
{
    cVisualMulti::SetAlpha(alpha);
    ownAlpha.clear();
}

void cVisualAnim::SetColor(uint32_t argb)
{
    cVisualMulti::SetColor(argb);
    ownAlpha.clear();
}

cVisualKeeper::~cVisualKeeper()
{
    // The keeper owns each visual added to it and deletes them with itself.
    for (cVisual* v : visuals)
        delete v;
}

int cVisualKeeper::AddVisualPtr(cVisual* visual)
{
    // Null gives -1 and is not stored; otherwise the index returned is the visual's place in the
    // list.
    if (!visual)
        return -1;
    visuals.push_back(visual);
    return int(visuals.size()) - 1;
}

cVisual* cVisualKeeper::GetVisual(int index) const
{
    // Negative and past-the-end indices, such as the -1 of a failed add, give null.
    if (index < 0 || size_t(index) >= visuals.size())
        return nullptr;
    return visuals[size_t(index)];
}

int cVisualKeeper::AddVisualQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                                 int flags)
{
    // Works on the global keeper, not on this one. Without it nothing is made, and -1 comes back.
    if (!g_visualKeeper) {
        g_log.Print(LOG_SYSTEM, "No visual keeper found !\n");
        return -1;
    }
    cVisual* visual = new cVisual;
    // An unknown quad kind still adds the visual, with no quad.
    visual->AddQuad(sizeX, sizeY, texU0, texV0, texU1, texV1, uint32_t(flags));
    return g_visualKeeper->AddVisualPtr(visual);
}
