// Visuals: what a HUD item or a menu element draws. One quad, a stack of quads drawn at the
// same place, or a stack with a show and hide animation. A keeper owns visuals and hands out
// their index as the scripts' handle.
#pragma once
#include "Interface/VisualQuad.h"

#include <cstdint>
#include <vector>

enum { VISUAL_TIP_SINGLE = 0, VISUAL_TIP_MULTI = 1, VISUAL_TIP_ANIM = 2 };

enum : uint32_t {
    VISUAL_FANIM_BLENDIN = 0x1,
    VISUAL_FANIM_BLENDOUT = 0x2,
    VISUAL_FANIM_SCALEX = 0x4,
    VISUAL_FANIM_SCALEY = 0x8,
    VISUAL_FANIM_CENTER = 0x10,
    VISUAL_FANIM_TOPLFT = 0x20,
    VISUAL_FANIM_BOTRGH = 0x40,
    VISUAL_FANIM_USEANIMIN = 0x80,
    VISUAL_FANIM_USEANIMOUT = 0x100,
};

enum { VISUAL_PANIM_SCALE = 1, VISUAL_PANIM_ANIM = 2 };

// The quad most recently added to any multi visual: the target of SetExtra and SetMultiPar. Null
// once the visual that holds it is gone.
extern cVisualQuad* g_lastQuad;

class cVisual {
public:
    cVisual() = default;
    virtual ~cVisual();
    cVisual(const cVisual&) = delete;
    cVisual& operator=(const cVisual&) = delete;

    virtual void Update(float) {}
    virtual void Draw(float left, float top, float right, float bottom);
    virtual void Draw(float x, float y);
    virtual void SetParam1(float p);
    virtual void SetParam2(int p);
    virtual void SetParam(float p1, int p2, float p3);
    virtual void SetExtra(float x, float y);
    virtual void SetMultiPar(int tip, float value);
    virtual void SetAlpha(int alpha);
    virtual void SetAnimTime(float t);
    virtual void AddQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                         uint32_t flags);
    virtual void AddQuadPtr(cVisualQuad* q);
    virtual int Show() { return 0; }
    virtual int Hide() { return 0; }
    virtual void SetAnimParam(int, float, float, float) {}
    virtual void SetAnimFlags(int) {}
    virtual int IsShown() { return 1; }
    virtual int IsHiding() { return 0; }
    virtual void SetColor(uint32_t argb);
    // At rest out of sight: never shown, or hidden to the end. A plain visual never is; an
    // animated one is still drawn then (its owner decides), whatever its blend left on its quads.
    virtual int IsHidden() { return 0; }

    // A new visual of the kind (VISUAL_TIP_...), or null.
    static cVisual* CreateVisual(int kind);
    // A new quad chosen by the QT_POS bits of an item flag word, or null.
    static cVisualQuad* GetQuad(uint32_t flags);

    cVisualQuad* quad = nullptr;

protected:
    // The quad that SetParam1, SetParam2 and SetParam reach, and the one SetExtra and SetMultiPar
    // reach; null for none.
    virtual cVisualQuad* ParamQuad() const { return quad; }
    virtual cVisualQuad* ExtraQuad() const { return quad; }
    // The quads that colour, alpha and slide reach.
    virtual int QuadCount() const { return quad ? 1 : 0; }
    virtual cVisualQuad* QuadAt(int) const { return quad; }

    // The configured quad of the kind the flags choose, or null.
    static cVisualQuad* MakeQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                                 uint32_t flags);
    void SetQuad(cVisualQuad* q);
};

class cVisualMulti : public cVisual {
public:
    ~cVisualMulti() override;

    void Draw(float left, float top, float right, float bottom) override;
    void Draw(float x, float y) override;
    void AddQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                 uint32_t flags) override;
    void AddQuadPtr(cVisualQuad* q) override;

    std::vector<cVisualQuad*> quads;

protected:
    cVisualQuad* ParamQuad() const override { return quads.empty() ? nullptr : quads.back(); }
    cVisualQuad* ExtraQuad() const override { return g_lastQuad; }
    int QuadCount() const override { return int(quads.size()); }
    cVisualQuad* QuadAt(int i) const override { return quads[size_t(i)]; }
};

class cVisualAnim : public cVisualMulti {
public:
    void Update(float dt) override;
    using cVisualMulti::Draw;
    void Draw(float left, float top, float right, float bottom) override;
    int Show() override;
    int Hide() override;
    void SetAnimParam(int kind, float a, float b, float c) override;
    void SetAnimFlags(int f) override { animFlags |= uint32_t(f); }
    int IsShown() override { return state == 3; }
    int IsHiding() override { return state == 4 || state == 5; }
    int IsHidden() override { return state == 0; }
    void SetAlpha(int alpha) override;
    void SetColor(uint32_t argb) override;

    int state = 0;
    uint32_t animFlags = 0;
    float blendTime = 0.5f;
    float blend = 0.0f;
    float slideSpan = 1.0f;
    float slide = 1.0f;
    float scaleTime = 1.0f;
    float scale = 0.0f;
    float minScale = 0.0f;

private:
    // The quads' own alphas while a blend has written over them, put back once the blend is
    // whole; empty while the quads show their own. A blend that reaches 1 in one long frame
    // would otherwise leave the last partial alpha on the quads.
    std::vector<uint8_t> ownAlpha;
};

class cVisualKeeper {
public:
    cVisualKeeper() = default;
    virtual ~cVisualKeeper();
    cVisualKeeper(const cVisualKeeper&) = delete;
    cVisualKeeper& operator=(const cVisualKeeper&) = delete;

    // The visual's index, or -1 for none. The keeper owns it from now on.
    int AddVisualPtr(cVisual* visual);
    // The visual of an index, or null when the index is not one.
    cVisual* GetVisual(int index) const;

    // Native "AddVisualQuad": a single-quad visual in the HUD's keeper; its index or -1.
    static int AddVisualQuad(float sizeX, float sizeY, float texU0, float texV0, float texU1, float texV1,
                             int flags);

    std::vector<cVisual*> visuals;
};

// The HUD's keeper; the HUD makes and deletes it.
extern cVisualKeeper* g_visualKeeper;
