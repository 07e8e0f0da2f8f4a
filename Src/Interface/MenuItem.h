// Menu elements: a box on the screen with an optional visual and title, tied to the script world
// through a global variable, two switch variables and a console command. Pages hold elements;
// buttons, check boxes, sliders and lists react to the mouse.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cVisual;
class cFont;

enum : uint32_t {
    MENUITEM_OVER = 0x1,
    MENUITEM_PRESSED = 0x2,
    MENUITEM_INVISIBLE = 0x40000,
    MENUITEM_DISABLED = 0x80000,
    MENUITEM_LINKED = 0x100000,
};

enum { MENU_TXTFLAG_CENTER = 1, MENU_CBACK_ACTIVATE = 1, MENU_LIST_ADD = 0, MENU_LIST_EMPTY = 1 };

// The font every menu text is drawn and measured with: the game menu's, or null.
cFont* MenuFont();

class cMenuItem {
public:
    cMenuItem() = default;
    virtual ~cMenuItem() {}
    cMenuItem(const cMenuItem&) = delete;
    cMenuItem& operator=(const cMenuItem&) = delete;

    virtual void Draw(float px, float py);
    virtual void Update(float dt);
    virtual void UpdateMouse(float mx, float my);
    virtual float GetValue() { return 0.0f; }
    virtual void SetValue(float) {}
    virtual void LinkToVar(const char* name);
    virtual void DisableToVar(const char* name);
    virtual void InvisibleToVar(const char* name);
    virtual int IsDeactivated() { return 0; }
    virtual void OnPressBut() {}
    virtual void OnReleaseBut() {}
    virtual void OnMouseOver() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnClose() {}
    virtual void DoCommand();
    virtual void SetTitle(const char* text);
    virtual void SetParams1(float a, float b, float c);
    virtual void SetParams2(int a, int b, int c);
    virtual void SetParams3(int kind, const char* text, int value);
    virtual void SetCommand(const char* text);
    virtual void SetCallback(int, const char*) {}
    // Whether the element takes the mouse alone until the button comes up.
    virtual bool HoldsMouse() const { return false; }
    // Ends a press and a hold on the mouse (a slider's drag) as its page shows again: a button let go while
    // the page was not updated went unseen.
    virtual void LetGo() { flags &= ~MENUITEM_PRESSED; }

    bool Invisible() const { return (flags & MENUITEM_INVISIBLE) != 0; }
    bool Disabled() const { return (flags & MENUITEM_DISABLED) != 0; }
    bool HasVar() const { return varPtr != nullptr; }
    // The linked variable's value; an int variable converts by value.
    float VarAsFloat() const;
    void WriteVar(float v);

    uint32_t flags = 0;
    cVisual* visual = nullptr; // the menu's keeper owns it
    int id = -1;
    std::string command; // empty: none
    cMenuItem* linkedItem = nullptr;
    void* varPtr = nullptr;
    int32_t varType = 0;
    int32_t* disableVar = nullptr;
    int32_t* invisibleVar = nullptr;
    std::string title; // empty: none
    float titleX = 0, titleY = 0;
    uint32_t titleColor = 0xFFFFFFFF;
    uint32_t disabledColor = 0xFF7F7F7F;
    float titleScale = 1.0f;
    float x = 0, y = 0;
    float absX = 0, absY = 0;
    float width = 0, height = 0;

protected:
    // The point is inside the box (its edge is not) and the element takes the mouse.
    bool Over(float px, float py) const;
    // Width of the title and the font's character height at scale 1; 0 without a font.
    float TitleWidth() const;
    static float CharHeight();
    void CentreTitle();
    // The title at (px + tx, py + ty), unless there is none.
    void DrawTitle(float px, float py, float tx, float ty, uint32_t colour, float scale) const;
    void DrawBox(float px, float py);
    // Takes a value shared with the linked element (not-a-number as 0): false when it is unchanged,
    // which ends the exchange between the two.
    static bool TakeValue(float& field, float v, bool clamp);
    void PassOn(float v);
    // SetValue with the linked variable when it no longer holds what is shown.
    void FollowVar(float shown);
    // An exported int variable's storage, or null.
    static int32_t* IntVar(const char* name);
};

class cMenuPage : public cMenuItem {
public:
    enum : uint32_t { ACTIVE = 0x1, DEACTIVATED = 0x2, CLOSED = 0x4 };
    ~cMenuPage() override;

    void Draw(float px, float py) override;
    void Update(float dt) override;
    void UpdateMouse(float mx, float my) override;
    int IsDeactivated() override { return (status & DEACTIVATED) != 0; }
    void OnActivate() override;
    void OnDeactivate() override;
    void OnClose() override;
    void SetCallback(int kind, const char* text) override;
    void LetGo() override;
    virtual int IsClosed() { return (status & CLOSED) != 0; }
    virtual cMenuItem* SearchItem(int id);

    int AddItem(cMenuItem* item);
    cMenuItem* GetItem(int index) const;
    // Shown: the elements draw and take the mouse. A page without a visual never is.
    bool ElementsLive() const;
    bool Hiding() const;

    std::vector<cMenuItem*> elements;
    uint32_t status = 0;
    std::string callback;
};

class cMenuButton : public cMenuItem {
public:
    void Draw(float px, float py) override;
    void OnPressBut() override;
    void OnReleaseBut() override;
    void OnMouseOver() override;
    void SetTitle(const char* text) override;
    void SetParams1(float a, float b, float c) override;
    void SetParams2(int a, int b, int c) override;

    cVisual* hoverVisual = nullptr;
    float hoverScale = 1.0f;
    uint32_t hoverColor = 0xFFFFFFFF;
    float hoverTitleX = 0, hoverTitleY = 0;
    uint32_t pressedColor = 0xFFFFFFFF;

protected:
    void CentreHoverTitle();
};

class cMenuCheck : public cMenuButton {
public:
    void Draw(float px, float py) override;
    void Update(float dt) override;
    void OnReleaseBut() override;
    void OnMouseOver() override {}
    void SetTitle(const char* text) override;
    void SetParams1(float a, float b, float c) override;

    int checked = 0;
    float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
};

class cMenuSlider : public cMenuItem {
public:
    void Draw(float px, float py) override;
    void Update(float dt) override;
    void UpdateMouse(float mx, float my) override;
    void SetValue(float v) override;
    void OnMouseOver() override;
    void SetTitle(const char* text) override;
    void SetParams1(float a, float b, float c) override;
    void SetParams2(int a, int b, int c) override;
    bool HoldsMouse() const override { return dragging; }
    void LetGo() override
    {
        cMenuItem::LetGo();
        dragging = false;
    }

    cVisual* knobVisual = nullptr;
    float hoverScale = 1.0f;
    uint32_t hoverColor = 0xFFFFFFFF;
    float hoverTitleX = 0, hoverTitleY = 0;
    float knobSize = 0, trackStart = 0, trackEnd = 0;
    float value = 0, grabOffset = 0, knobPos = 0;
    int horizontal = 1;
    float lastValue = 0;
    // The button went down over the slider and is still held.
    bool dragging = false;

protected:
    // The knob to the cursor along the track.
    void Drag(float mx, float my);
};

class cMenuList : public cMenuItem {
public:
    ~cMenuList() override { EmptyList(); }

    void Draw(float px, float py) override;
    void UpdateMouse(float mx, float my) override;
    void SetValue(float v) override;
    void LinkToVar(const char* name) override;
    void OnReleaseBut() override;
    void OnMouseOver() override {}
    void SetTitle(const char* text) override;
    void SetParams1(float a, float b, float c) override;
    void SetParams2(int a, int b, int c) override;
    void SetParams3(int kind, const char* text, int value) override;
    virtual void SetSelection(int index);
    virtual int AddElement(const char* text);
    virtual void EmptyList();

    // The first row shown.
    int FirstShown() const;
    int RowCount() const { return int(rows.size()); }

    std::vector<std::string> rows;
    float selScale = 1.0f;
    uint32_t selColor = 0xFFFFFFFF;
    float hoverTitleX = 0, hoverTitleY = 0;
    float top = 0, bottom = 0, left = 0, lineHeight = 0, scroll = 0;
    float mouseY = 0;
    int visibleLines = 0;
    int selected = -1;
};

// Helpers the text box shares with the list.
namespace menu {
// The first of n lines shown in a window of `visible` at scroll 0..1 (one half rounds up).
int FirstShown(int n, int visible, float scroll);
// Lines that fit between top and bottom; 0 for a bad height.
int FittingLines(float top, float bottom, float lineHeight);
// A screen coordinate for the font, which takes whole pixels: scripts can place things anywhere, and
// the conversion must stay defined.
int Pixel(float v);
// v clamped to 0..1; not-a-number gives 0.
float Clamp01(float v);
// Not-a-number as 0: it never compares equal, so linked elements would pass it back and forth for ever.
float Sane(float v);
// Plays one of the menu's sounds (MENU_SND_...), when there is a menu and a sound manager.
void PlaySound(int kind);
} // namespace menu
