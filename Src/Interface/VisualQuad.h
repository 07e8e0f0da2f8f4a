// Visual quads: one textured, coloured screen rectangle, drawn as two triangles into the
// renderer's 2D batch. The batch's shader supplies the texture; the quad supplies the texture
// window, the colour and the geometry. The kinds only change how the rectangle is laid out.
#pragma once
#include "Render/Render.h"

#include <cstdint>

enum {
    QT_POS_CENTERED = 0,
    QT_POS_LEFTBT = 1,
    QT_POS_LEFTTP = 2,
    QT_POS_GAUGE = 4,
    QT_POS_SELECTION = 8,
    QT_POS_COLGAUGE = 0x10,
    QT_POS_RNDGAUGE = 0x20,
};

enum : uint32_t {
    QT_FLG_PERCENT = 0x10000,
    QT_FLG_INVERT = 0x20000,
    QT_FLG_MIRROR = 0x40000,
    QT_FLG_COMMON = 0x80000,
    QT_FLG_NOSHADER = 0x100000,
    QT_FLG_FADEIN = 0x200000,
    QT_FLG_MSGLINE = 0x400000,
    QT_FLG_BOXED = 0x800000,
    QT_FLG_FORCEDRAW = 0x1000000,
    QT_FLG_TEMPORARY = 0x2000000,
    QT_FLG_USEASIDX = 0x4000000,
    QT_FLG_GAUGELR = 0x8000000,
    QT_FLG_INVISIBLE = 0x10000000,
    QT_FLG_IGNORECOL = 0x20000000,
    QT_FLG_FLIPPED = 0x40000000,
};

enum {
    VQUAD_TIP_QUAD = 0,
    VQUAD_TIP_BTLF,
    VQUAD_TIP_TPLF,
    VQUAD_TIP_GAUGE,
    VQUAD_TIP_SELEC,
    VQUAD_TIP_MARGIN,
    VQUAD_TIP_FILL,
    VQUAD_TIP_OFFSET,
    VQUAD_TIP_RGAUGE,
};

class cVisualQuad {
public:
    cVisualQuad() = default;
    virtual ~cVisualQuad() {}
    cVisualQuad(const cVisualQuad&) = delete;
    cVisualQuad& operator=(const cVisualQuad&) = delete;

    virtual void Draw(float left, float top, float right, float bottom);
    virtual void Draw(float x, float y);
    virtual void SetParam1(float) {}
    virtual void SetParam2(int) {}
    virtual void SetParam3(float) {}
    virtual void SetExtraX(float x) { extraX = x; }
    virtual void SetExtraY(float y) { extraY = y; }
    virtual void SetMultiPar(int, float) {}
    // Slides the corners top-left, top-right, bottom-right by the extras times animTime and cuts
    // them, and the texture pairs of the four corners with them, at the screen's border. False
    // when nothing is left to draw.
    virtual bool ApplySlide(tPoint2& topLeft, tPoint2& topRight, tPoint2& bottomRight, tPoint2 tex[4]);

    float texU0 = 0, texV0 = 0, texU1 = 0, texV1 = 0;
    float sizeX = 0, sizeY = 0;
    float animTime = 0;
    float extraX = 0, extraY = 0;
    uint32_t color = 0xFFFFFFFF;
    uint32_t flags = 0;

protected:
    // The texture window along screen x and along screen y: u and v upright, v and u when the
    // quad is flipped.
    void Windows(float& x0, float& x1, float& y0, float& y1) const;
    // Texture pairs of the corners top-left, top-right, bottom-right, bottom-left.
    void TexCorners(float x0, float x1, float y0, float y1, tPoint2 tex[4]) const;
    // One rectangle whose edges carry the given texture coordinates along x and along y.
    void Emit(float l, float t, float r, float b, float x0, float x1, float y0, float y1) const;
    // The rectangle with the whole texture window.
    void EmitWhole(float l, float t, float r, float b) const;
};

class cVisualQuadBL : public cVisualQuad {
public:
    using cVisualQuad::Draw;
    void Draw(float x, float y) override;
};

class cVisualQuadTL : public cVisualQuad {
public:
    using cVisualQuad::Draw;
    void Draw(float x, float y) override;
};

// What both gauges share: the fill fraction.
class cVisualGaugeBase : public cVisualQuad {
public:
    void SetParam1(float p) override;

    float value = 1.0f; // 0..1
};

class cVisualQuadGauge : public cVisualGaugeBase {
public:
    using cVisualQuad::Draw;
    void Draw(float x, float y) override;
};

class cVisualRoundGauge : public cVisualGaugeBase {
public:
    using cVisualQuad::Draw;
    void Draw(float x, float y) override;
};

class cVisualSelection : public cVisualQuad {
public:
    using cVisualQuad::Draw;
    void Draw(float x, float y) override;
    void SetParam1(float p) override;
    void SetParam3(float p) override;

    int frame = 1;
    int frameCount = 1;

private:
    void ClampFrame();
};

class cVisualMargin : public cVisualQuad {
public:
    using cVisualQuad::Draw;
    void Draw(float left, float top, float right, float bottom) override;
    void SetParam1(float p) override;
    void SetParam2(int p) override { side = p; }
    void SetParam3(float p) override;

    float margin1 = 0, margin2 = 0;
    int side = 0;
};

class cVisualFill : public cVisualMargin {
public:
    using cVisualQuad::Draw;
    void Draw(float left, float top, float right, float bottom) override;
    void SetMultiPar(int tip, float value) override;

    float offset1 = 0, offset2 = 0;
};

class cVisualQuadOffset : public cVisualQuad {
public:
    using cVisualQuad::Draw;
    void Draw(float left, float top, float right, float bottom) override;
    void SetParam1(float p) override;
    void SetParam3(float p) override;

    float offsetX = 0, offsetY = 0;
};

// A new quad of the kind (VQUAD_TIP_...), or null for any other code.
cVisualQuad* CreateVisualQuad(int tip);

// Selects the renderer's plain 2D shader for its lifetime when the flags ask for it, flushing the
// batch at each switch.
class cPlainShader2D {
public:
    explicit cPlainShader2D(bool wanted);
    ~cPlainShader2D();
    cPlainShader2D(const cPlainShader2D&) = delete;
    cPlainShader2D& operator=(const cPlainShader2D&) = delete;

    // Switches to the plain shader and does not switch back.
    static void Select();

private:
    bool active;
    int saved;
};
