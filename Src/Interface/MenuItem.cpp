/*
 * Implements the menu's elements: a base element with a box, a centred title, mouse clicks and a
 * link to an int or float script variable, plus pages that hold elements, and buttons, check
 * boxes, sliders and lists built on the base. Each frame the menu gives the top page UpdateMouse,
 * then Update, then Draw. A page passes all three on to its elements, but mouse and drawing only
 * while its visual is shown. Draw records each element's absolute corner, which the next
 * UpdateMouse's hit tests use. Sliders and lists pass values to a linked element through SetValue;
 * sliders also write and re-read their variable, and a list writes its selection when a row is
 * clicked.
 */
#include "Interface/MenuItem.h"

#include "Input/Input.h"
#include "Interface/Menu.h"
#include "Render/Font.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/ScriptTypes.h"
#include "Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

cFont* MenuFont()
{
    return g_gameMenu ? g_gameMenu->font : nullptr;
}

namespace menu {

int FirstShown(int n, int visible, float scroll)
{
    // Example: 10 rows with 4 visible at scroll 0.5 gives floor(6 × 0.5 + 0.5) = 3, so rows 3 to 6
    // show. Scroll 1 gives 6, the last four rows. When all rows fit, the result is 0.
    if (visible >= n)
        return 0;
    return int(std::floor(float(n - visible) * Clamp01(scroll) + 0.5f));
}

int FittingLines(float top, float bottom, float lineHeight)
{
    if (!(lineHeight > 0.0f))
        return 0;
    const float lines = (bottom - top) / lineHeight;
    // A script can make the quotient anything; the conversion must stay defined.
    if (!(lines > 0.0f))
        return 0;
    return lines < 1.0e6f ? int(lines) : 1000000;
}

int Pixel(float v)
{
    // NaN gives 0, values at or below -1e6 give -1000000, and values at or above 1e6 give 1000000.
    // The rest truncate toward zero, so -2.5 becomes -2.
    if (!(v > -1.0e6f))
        return v < 0.0f ? -1000000 : 0;
    return v < 1.0e6f ? int(v) : 1000000;
}

float Clamp01(float v)
{
    // NaN and anything at or below 0 give 0; anything from 1 up gives 1.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

float Sane(float v)
{
    // Infinities pass through; only NaN is replaced.
    return std::isnan(v) ? 0.0f : v;
}

void PlaySound(int kind)
{
    if (g_gameMenu)
        g_gameMenu->PlaySound(kind);
}

} // namespace menu

namespace {

bool MouseDown()
{
    return g_input && (g_input->buttons[INPUT_MOUSE_BUTTON0] & 0x80);
}

// The button went down this frame: a press begun now, not one held since before.
bool MouseWentDown()
{
    return g_input && g_input->WentDown(INPUT_MOUSE_BUTTON0);
}

// The button was let go because the mouse was lost (the focus went to another window), not by the player.
bool MouseLetGoByLoss()
{
    return g_input && g_input->LetGoByLoss(INPUT_MOUSE_BUTTON0);
}

// Where the button went down or came up this frame, as a menu cursor; the cursor (mx, my) when it did neither.
void ButtonChangedAt(float mx, float my, float* x, float* y)
{
    int32_t ix = 0, iy = 0;
    *x = mx, *y = my;
    // The reported place is clamped the same way as the menu's cursor, so hit tests compare like
    // with like. When the input has no change to report, the cursor (mx, my) is used.
    if (!g_input || !g_input->MouseChangedAt(0, &ix, &iy))
        return;
    if (g_gameMenu) {
        g_gameMenu->CursorAt(ix, iy, x, y);
    } else {
        *x = float(uint32_t(ix));
        *y = float(uint32_t(iy));
    }
}

} // namespace

// --- base ----------------------------------------------------------------------------

float cMenuItem::VarAsFloat() const
{
    // An unlinked element reads 0.
    if (!varPtr)
        return 0.0f;
    if (varType == TYPE_INT)
        return float(*static_cast<int32_t*>(varPtr));
    return *static_cast<float*>(varPtr);
}

void cMenuItem::WriteVar(float v)
{
    if (!varPtr)
        return;
    if (varType == TYPE_INT)
        *static_cast<int32_t*>(varPtr) = std::fabs(v) < 2.0e9f ? int32_t(std::lround(v)) : v < 0 ? INT32_MIN : INT32_MAX;
    else
        *static_cast<float*>(varPtr) = v;
}

float cMenuItem::TitleWidth() const
{
    cFont* font = MenuFont();
    return font && !title.empty() ? font->GetStringDim(title.c_str()) : 0.0f;
}

float cMenuItem::CharHeight()
{
    cFont* font = MenuFont();
    return font ? font->height : 0.0f;
}

void cMenuItem::CentreTitle()
{
    // Title positions include the element's own x and y, so they are drawn relative to the
    // parent's corner. Example: width 200, a title 80 wide at scale 1 and x 50 give titleX 110.
    titleX = (width - TitleWidth() * titleScale) * 0.5f + x;
    titleY = (height - CharHeight() * titleScale) * 0.5f + y;
}

void cMenuItem::DrawTitle(float px, float py, float tx, float ty, uint32_t colour, float scale) const
{
    cFont* font = MenuFont();
    if (font && !title.empty())
        font->DrawString(menu::Pixel(px + tx), menu::Pixel(py + ty), title.c_str(), colour, scale);
}

void cMenuItem::DrawBox(float px, float py)
{
    if (!visual)
        return;
    // The absolute corner is stored here for Over; an element without a visual keeps whatever
    // corner it last had.
    absX = px + x;
    absY = py + y;
    visual->Draw(absX, absY, absX + width, absY + height);
}

void cMenuItem::Draw(float px, float py)
{
    if (Invisible())
        return;
    DrawBox(px, py);
    DrawTitle(px, py, titleX, titleY, Disabled() ? disabledColor : titleColor, titleScale);
}

void cMenuItem::Update(float dt)
{
    if (visual)
        visual->Update(dt);
    // These variables work inversely: 0 disables or hides, and any other value enables or shows.
    // They are re-read every frame, so a script change takes effect on the next Update.
    if (disableVar) {
        if (*disableVar == 0)
            flags |= MENUITEM_DISABLED;
        else
            flags &= ~MENUITEM_DISABLED;
    }
    if (invisibleVar) {
        if (*invisibleVar == 0)
            flags |= MENUITEM_INVISIBLE;
        else
            flags &= ~MENUITEM_INVISIBLE;
    }
}

// A click is a press and a let-go on the element: a press held in from elsewhere (fire held as the pause
// page opens, a drag from the heading) presses nothing, and one let go off the element is taken back. The press
// and the let-go count where the button went down and came up: the cursor may move on within the same read.
void cMenuItem::UpdateMouse(float mx, float my)
{
    // A press the player did not complete here is dropped, wherever the cursor is: else the release would
    // launch, quit or toggle as the focus comes back.
    if (MouseLetGoByLoss())
        flags &= ~MENUITEM_PRESSED;
    // OnMouseOver fires only on the frame the cursor enters, not while it stays.
    if (Over(mx, my)) {
        if (!(flags & MENUITEM_OVER))
            OnMouseOver();
        flags |= MENUITEM_OVER;
    } else {
        flags &= ~MENUITEM_OVER;
    }
    float cx, cy;
    ButtonChangedAt(mx, my, &cx, &cy);
    if (MouseDown()) {
        // Held off the element, the press stays, so coming back to let go on it still clicks.
        if (!(flags & MENUITEM_PRESSED) && MouseWentDown() && Over(cx, cy)) {
            OnPressBut();
            flags |= MENUITEM_PRESSED;
        }
    } else if (flags & MENUITEM_PRESSED) {
        // Letting go anywhere ends the press; only a release over the element, at the place the
        // button came up, counts as the click.
        flags &= ~MENUITEM_PRESSED;
        if (Over(cx, cy))
            OnReleaseBut();
    }
}

bool cMenuItem::Over(float px, float py) const
{
    // Edges count as outside because the tests are strict. Invisible or disabled elements are
    // never under the cursor, so they can be neither pressed nor hovered. The corner comes from
    // the last Draw.
    return absX < px && px < absX + width && absY < py && py < absY + height && !Invisible() && !Disabled();
}

void cMenuItem::LinkToVar(const char* name)
{
    cExportKey* key = cClassManager::GetVarKey(name);
    // Only float and int variables with an address are accepted; otherwise any earlier link stays.
    // The element takes the variable's current value at once.
    if (!key || !key->address || (key->type != TYPE_FLOAT && key->type != TYPE_INT))
        return;
    varPtr = key->address;
    varType = key->type;
    SetValue(VarAsFloat());
}

int32_t* cMenuItem::IntVar(const char* name)
{
    cExportKey* key = cClassManager::GetVarKey(name);
    return key && key->address && key->type == TYPE_INT ? static_cast<int32_t*>(key->address) : nullptr;
}

bool cMenuItem::TakeValue(float& field, float v, bool clamp)
{
    // The equality test runs before clamping, and it stops linked elements bouncing a value back
    // and forth: the echo arrives equal and returns false. NaN counts as 0.
    v = menu::Sane(v);
    if (v == field)
        return false;
    field = clamp ? menu::Clamp01(v) : v;
    return true;
}

void cMenuItem::PassOn(float v)
{
    if (linkedItem)
        linkedItem->SetValue(v);
}

void cMenuItem::FollowVar(float shown)
{
    // Runs every Update, so a variable changed outside the menu moves the element; comparing
    // against the shown value avoids calling SetValue every frame.
    if (varPtr && VarAsFloat() != shown)
        SetValue(VarAsFloat());
}

void cMenuItem::DisableToVar(const char* name)
{
    // A non-int or unknown name leaves the previous link in place.
    if (int32_t* v = IntVar(name))
        disableVar = v;
}

void cMenuItem::InvisibleToVar(const char* name)
{
    if (int32_t* v = IntVar(name))
        invisibleVar = v;
}

void cMenuItem::DoCommand()
{
    // With no hook or no command, nothing happens; the command is only queued, not run here.
    if (!command.empty() && g_menuHooks.postCommand)
        g_menuHooks.postCommand(command.c_str());
}

void cMenuItem::SetTitle(const char* text)
{
    // A null title keeps the old title and its centring.
    if (!text)
        return;
    title = text;
    CentreTitle();
}

void cMenuItem::SetParams1(float a, float, float)
{
    // At this level only the first parameter, the title scale, is used, and the title is
    // re-centred with it.
    titleScale = a;
    CentreTitle();
}

void cMenuItem::SetParams2(int a, int b, int)
{
    // The title colour is made opaque whatever alpha a carries. A titleless element with a visual
    // instead tints the visual, with a as the colour and b shifted into the top byte.
    titleColor = uint32_t(a) | 0xFF000000u;
    if (title.empty() && visual)
        visual->SetColor(uint32_t(a) | (uint32_t(b) << 24));
}

void cMenuItem::SetParams3(int kind, const char*, int value)
{
    // Kind -1 sets the disabled colour, made opaque; other kinds do nothing here.
    if (kind == -1)
        disabledColor = uint32_t(value) | 0xFF000000u;
}

void cMenuItem::SetCommand(const char* text)
{
    command = text ? text : "";
}

// --- page ----------------------------------------------------------------------------

cMenuPage::~cMenuPage()
{
    // The page owns its elements.
    for (cMenuItem* item : elements)
        delete item;
}

int cMenuPage::AddItem(cMenuItem* item)
{
    elements.push_back(item);
    return int(elements.size()) - 1;
}

cMenuItem* cMenuPage::GetItem(int index) const
{
    return index >= 0 && size_t(index) < elements.size() ? elements[size_t(index)] : nullptr;
}

bool cMenuPage::ElementsLive() const
{
    // A page without a visual never counts as shown, so its elements are neither drawn nor given
    // the mouse.
    return visual && visual->IsShown();
}

bool cMenuPage::Hiding() const
{
    return visual && visual->IsHiding();
}

void cMenuPage::Draw(float px, float py)
{
    // Elements are placed from the page's absolute corner, which the base Draw has just stored.
    cMenuItem::Draw(px, py);
    if (!ElementsLive())
        return;
    for (cMenuItem* item : elements)
        item->Draw(absX, absY);
}

void cMenuPage::Update(float dt)
{
    cMenuItem::Update(dt);
    // Elements update even while the page's visual is hidden, so their variable-driven flags and
    // values stay current.
    for (cMenuItem* item : elements)
        item->Update(dt);
}

void cMenuPage::UpdateMouse(float mx, float my)
{
    cMenuItem::UpdateMouse(mx, my);
    if (!ElementsLive())
        return;
    // An element that holds the mouse (a slider's drag) has it alone: the button held over another
    // would press it, and letting go there would run its command.
    for (cMenuItem* item : elements)
        if (item->HoldsMouse()) {
            item->UpdateMouse(mx, my);
            return;
        }
    for (cMenuItem* item : elements)
        item->UpdateMouse(mx, my);
}

void cMenuPage::OnActivate()
{
    // The activation callback is queued through the same hook as element commands, before the page
    // starts to show.
    if (!callback.empty() && g_menuHooks.postCommand)
        g_menuHooks.postCommand(callback.c_str());
    status = ACTIVE;
    // LetGo drops presses held from before, so a button under the cursor does not fire from a
    // press begun on another page.
    LetGo();
    menu::PlaySound(MENU_SND_OPEN);
    if (visual)
        visual->Show();
}

void cMenuPage::OnDeactivate()
{
    // Assigning the status, rather than adding to it, clears CLOSED, which is why OnClose sets
    // CLOSED afterwards.
    status = DEACTIVATED;
    menu::PlaySound(MENU_SND_CLOSE);
    if (visual)
        visual->Hide();
}

void cMenuPage::OnClose()
{
    OnDeactivate();
    status |= CLOSED;
}

void cMenuPage::LetGo()
{
    cMenuItem::LetGo();
    for (cMenuItem* item : elements)
        item->LetGo();
}

void cMenuPage::SetCallback(int kind, const char* text)
{
    // Only the activation kind is kept; other kinds are ignored.
    if (kind == MENU_CBACK_ACTIVATE)
        callback = text ? text : "";
}

cMenuItem* cMenuPage::SearchItem(int wanted)
{
    for (cMenuItem* item : elements)
        if (item->id == wanted)
            return item;
    return nullptr;
}

// --- button --------------------------------------------------------------------------

void cMenuButton::Draw(float px, float py)
{
    if (Invisible())
        return;
    // The hover look needs both the cursor over the element and a hover visual; otherwise the
    // button draws as a plain element.
    if (!(flags & MENUITEM_OVER) || !hoverVisual) {
        cMenuItem::Draw(px, py);
        return;
    }
    absX = px + x;
    absY = py + y;
    hoverVisual->Draw(absX, absY, absX + width, absY + height);
    DrawTitle(px, py, hoverTitleX, hoverTitleY, (flags & MENUITEM_PRESSED) ? pressedColor : hoverColor, hoverScale);
}

void cMenuButton::CentreHoverTitle()
{
    // Same centring as the plain title, but at the hover scale, so larger hover text stays
    // centred.
    hoverTitleX = (width - TitleWidth() * hoverScale) * 0.5f + x;
    hoverTitleY = (height - CharHeight() * hoverScale) * 0.5f + y;
}

void cMenuButton::SetTitle(const char* text)
{
    cMenuItem::SetTitle(text);
    CentreHoverTitle();
}

void cMenuButton::SetParams1(float a, float b, float c)
{
    cMenuItem::SetParams1(a, b, c);
    // a is the plain scale and b the hover scale.
    hoverScale = b;
    CentreHoverTitle();
}

void cMenuButton::SetParams2(int a, int b, int c)
{
    cMenuItem::SetParams2(a, b, c);
    // a is the plain colour, b the hover colour and c the pressed colour, each made opaque.
    hoverColor = uint32_t(b) | 0xFF000000u;
    pressedColor = uint32_t(c) | 0xFF000000u;
}

void cMenuButton::OnPressBut()
{
    // The press only plays the click; the command runs on a release over the button.
    menu::PlaySound(MENU_SND_CLICK);
}

void cMenuButton::OnReleaseBut()
{
    DoCommand();
}

void cMenuButton::OnMouseOver()
{
    menu::PlaySound(MENU_SND_OVER);
}

// --- check box -----------------------------------------------------------------------

void cMenuCheck::Update(float dt)
{
    cMenuItem::Update(dt);
    if (!varPtr)
        return;
    // An int variable counts as checked only at exactly 1, and a float one when above 0.
    if (varType == TYPE_INT)
        checked = *static_cast<int32_t*>(varPtr) == 1;
    else
        checked = *static_cast<float*>(varPtr) > 0.0f;
}

void cMenuCheck::Draw(float px, float py)
{
    absX = px + x;
    absY = py + y;
    // The mark is the second visual given at creation, kept in hoverVisual. It is drawn at
    // boxX/boxY, the box as it was before SetTitle widened the hit area.
    cVisual* shown = checked == 1 && hoverVisual ? hoverVisual : visual;
    if (shown)
        shown->Draw(px + boxX, py + boxY, px + boxX + boxWidth, py + boxY + boxHeight);
    if (flags & MENUITEM_PRESSED)
        DrawTitle(px, py, hoverTitleX, hoverTitleY, pressedColor, hoverScale);
    else if (flags & MENUITEM_OVER)
        DrawTitle(px, py, hoverTitleX, hoverTitleY, hoverColor, hoverScale);
    else
        DrawTitle(px, py, titleX, titleY, Disabled() ? disabledColor : titleColor, titleScale);
}

void cMenuCheck::SetTitle(const char* text)
{
    if (!text)
        return;
    // Turns the given box into a hit area covering both box and title. Example: a box 20 high, a
    // font 16 high and hoverScale 1.5 give an area 24 high, with y moved up by 2, the title
    // starting 5 past the box, and the width grown by the scaled title width plus 5.
    const float w = MenuFont() ? MenuFont()->GetStringDim(text) : 0.0f;
    const float h = CharHeight();
    boxX = x, boxY = y, boxWidth = width, boxHeight = height;
    const float newHeight = std::fmax(height, h * hoverScale);
    y = (boxHeight - newHeight) * 0.5f + y;
    height = newHeight;
    cMenuItem::SetTitle(text);
    titleX = hoverTitleX = x + boxWidth + 5.0f;
    hoverTitleY = (newHeight - h * hoverScale) * 0.5f + y;
    width += w * hoverScale + 5.0f;
}

void cMenuCheck::SetParams1(float a, float b, float)
{
    titleScale = a;
    hoverScale = b;
    const float h = CharHeight();
    titleY = (height - h * a) * 0.5f + y;
    hoverTitleY = (height - h * b) * 0.5f + y;
    // The hit area is recomputed as the title at the hover scale, plus the 5-pixel gap, plus the
    // box.
    width = TitleWidth() * b + boxWidth + 5.0f;
}

void cMenuCheck::OnReleaseBut()
{
    // Flips the shown state and then runs the command.
    checked = checked == 1 ? 0 : 1;
    DoCommand();
}

// --- slider --------------------------------------------------------------------------

void cMenuSlider::SetParams1(float a, float b, float c)
{
    // Takes two calls: the first, while knobSize is not above 0, sets the scales and the knob
    // size, and each later call sets the track margins a and b. Example: horizontal, x 100, width
    // 200, knob 20 and margins 5 and 5 give a track from 105 to 275 for the knob's leading edge.
    if (knobSize <= 0.0f) {
        titleScale = a;
        hoverScale = b;
        knobSize = c;
        titleY = hoverTitleY = y - CharHeight() * b;
        return;
    }
    const float p = horizontal == 1 ? x : y;
    const float s = horizontal == 1 ? width : height;
    trackStart = p + a;
    trackEnd = p + s - b - knobSize;
}

void cMenuSlider::SetParams2(int a, int b, int c)
{
    cMenuItem::SetParams2(a, b, c);
    hoverColor = uint32_t(b) | 0xFF000000u;
    // c of 1 makes the slider vertical; any other value keeps it horizontal.
    horizontal = c == 1 ? 0 : 1;
}

void cMenuSlider::SetTitle(const char* text)
{
    cMenuItem::SetTitle(text);
    if (!text)
        return;
    titleX = hoverTitleX = x;
    titleY = hoverTitleY = y - CharHeight() * hoverScale;
}

void cMenuSlider::Draw(float px, float py)
{
    absX = px + x;
    absY = py + y;
    if (visual)
        visual->Draw(absX, absY, absX + width, absY + height);
    if (knobVisual) {
        // Example: a track from 105 to 275 at value 0.5 puts the knob 190 past the parent's
        // corner. knobPos is kept in screen terms for the grab in UpdateMouse.
        const float k = trackStart + (trackEnd - trackStart) * value;
        if (horizontal == 1) {
            knobPos = px + k;
            knobVisual->Draw(knobPos, absY, knobPos + knobSize, absY + height);
        } else {
            knobPos = py + k;
            knobVisual->Draw(absX, knobPos, absX + width, knobPos + knobSize);
        }
    }
    if (flags & MENUITEM_OVER)
        DrawTitle(px, py, hoverTitleX, hoverTitleY, hoverColor, hoverScale);
    else
        DrawTitle(px, py, titleX, titleY, Disabled() ? disabledColor : titleColor, titleScale);
}

void cMenuSlider::UpdateMouse(float mx, float my)
{
    const bool wasPressed = (flags & MENUITEM_PRESSED) != 0;
    cMenuItem::UpdateMouse(mx, my);
    float cx, cy;
    ButtonChangedAt(mx, my, &cx, &cy);
    // A drag begins with a press on the slider and holds the knob until the button comes up, wherever the
    // cursor goes: a hand overshoots the ends, which must pin the value there rather than leave it where the
    // cursor crossed the box's edge. The knob ends where the button came up.
    const bool live = !Invisible() && !Disabled();
    if (dragging && (!MouseDown() || !live)) {
        dragging = false;
        if (live && !MouseDown() && !MouseLetGoByLoss())
            Drag(cx, cy);
        return;
    }
    // A drag holds the press, so a press new this frame finds no drag under way.
    if (!wasPressed && (flags & MENUITEM_PRESSED)) {
        dragging = true;
        // The knob keeps the place it was taken by, from where the button went down.
        const float c = horizontal == 1 ? cx : cy;
        // A press off the knob grabs it at its leading edge, so the knob jumps to the cursor.
        grabOffset = c > knobPos && c < knobPos + knobSize ? c - knobPos : 0.0f;
    }
    if (dragging)
        Drag(mx, my);
}

void cMenuSlider::Drag(float mx, float my)
{
    const float c = horizontal == 1 ? mx : my;
    // start is the track's beginning on screen: the parent's corner plus trackStart. Example: a
    // parent at 0, a track from 105 to 275, a grab offset of 10 and the cursor at 200 give (200 -
    // 105 - 10) / 170 = 0.5.
    const float start = horizontal == 1 ? absX - x + trackStart : absY - y + trackStart;
    const float span = trackEnd - trackStart;
    // A track of no length has no position to take.
    if (!(span > 0.0f))
        return;
    const float v = menu::Clamp01((c - start - grabOffset) / span);
    // lastValue skips SetValue while the knob stays on the same value.
    if (v != lastValue)
        SetValue(v);
}

void cMenuSlider::SetValue(float v)
{
    // No clamp here: Drag clamps its own values, while values from the variable or a linked
    // element are taken as they come.
    if (!TakeValue(value, v, false))
        return;
    lastValue = value;
    WriteVar(value);
    PassOn(value);
}

void cMenuSlider::Update(float dt)
{
    cMenuItem::Update(dt);
    // Picks up changes to the variable made outside the menu.
    FollowVar(value);
}

void cMenuSlider::OnMouseOver()
{
    menu::PlaySound(MENU_SND_OVER);
}

// --- list ----------------------------------------------------------------------------

int cMenuList::FirstShown() const
{
    return menu::FirstShown(RowCount(), visibleLines, scroll);
}

void cMenuList::SetParams1(float a, float b, float c)
{
    // Also takes two calls. The first sets the scales and a line height of c character heights, so
    // it needs the font. Each later call sets the margins. Example: y 50, height 200, margins 10
    // and 10 and a line of 18 give rows from 60 to 240 and 10 visible lines.
    if (lineHeight <= 0.0f) {
        titleScale = a;
        selScale = b;
        titleY = hoverTitleY = y - CharHeight() * b;
        lineHeight = c * CharHeight();
        return;
    }
    top = y + a;
    bottom = y + height - b;
    left = x + c;
    visibleLines = menu::FittingLines(top, bottom, lineHeight);
}

void cMenuList::SetParams2(int a, int b, int c)
{
    cMenuItem::SetParams2(a, b, c);
    // b is the colour of the selected row and of the hovered title.
    selColor = uint32_t(b) | 0xFF000000u;
}

void cMenuList::SetParams3(int kind, const char* text, int value)
{
    cMenuItem::SetParams3(kind, text, value);
    // Kinds also pass through the base, so kind -1 still sets the disabled colour.
    if (kind == MENU_LIST_ADD)
        AddElement(text);
    else if (kind == MENU_LIST_EMPTY)
        EmptyList();
}

void cMenuList::SetTitle(const char* text)
{
    cMenuItem::SetTitle(text);
    if (!text)
        return;
    titleX = hoverTitleX = x;
    titleY = hoverTitleY = y - CharHeight() * selScale;
}

int cMenuList::AddElement(const char* text)
{
    // Null and empty texts add no row and return -1.
    if (!text || !*text)
        return -1;
    rows.emplace_back(text);
    return RowCount() - 1;
}

void cMenuList::EmptyList()
{
    rows.clear();
}

void cMenuList::Draw(float px, float py)
{
    absX = px + x;
    absY = py + y;
    if (visual)
        visual->Draw(absX, absY, absX + width, absY + height);
    if (flags & MENUITEM_OVER)
        DrawTitle(px, py, hoverTitleX, hoverTitleY, selColor, selScale);
    else
        DrawTitle(px, py, titleX, titleY, Disabled() ? disabledColor : titleColor, titleScale);
    cFont* font = MenuFont();
    if (!font)
        return;
    // Rows are drawn from top and left, relative to the parent's corner, one line height apart.
    const int first = FirstShown();
    const int end = std::min(RowCount(), first + visibleLines);
    for (int row = first; row < end; ++row) {
        const float rx = px + left, ry = py + top + float(row - first) * lineHeight;
        if (row == selected)
            font->DrawString(menu::Pixel(rx), menu::Pixel(ry), rows[size_t(row)].c_str(), selColor, selScale);
        else
            font->DrawString(menu::Pixel(rx), menu::Pixel(ry), rows[size_t(row)].c_str(),
                             Disabled() ? disabledColor : titleColor, titleScale);
    }
}

void cMenuList::UpdateMouse(float mx, float my)
{
    // The row is the one where the button came up: the cursor may move on within the same read.
    float cx = mx;
    // mouseY must be set before the base UpdateMouse, which calls OnReleaseBut on a click.
    ButtonChangedAt(mx, my, &cx, &mouseY);
    cMenuItem::UpdateMouse(mx, my);
}

void cMenuList::OnReleaseBut()
{
    const int first = FirstShown();
    const int last = std::min(RowCount(), first + visibleLines);
    int row = first;
    if (lineHeight > 0.0f) {
        // Example: rows start 60 below the parent's corner and the click is 100 below it, with
        // lines of 18, so the offset is 2.2 and row first + 2 is picked. An offset at or below 0
        // picks the first shown row.
        const float rowTop = absY - y + top;
        const float offset = (mouseY - rowTop) / lineHeight;
        // Only the clamped range matters; keep the conversion defined.
        row = offset <= 0.0f ? first : offset >= float(last - first) ? last : first + int(offset);
    }
    row = std::max(first, std::min(row, last));
    selected = row;
    // The variable is written as an int, the only type the list's LinkToVar accepts.
    if (varPtr)
        *static_cast<int32_t*>(varPtr) = selected;
    menu::PlaySound(MENU_SND_SELECT);
    DoCommand();
}

void cMenuList::SetSelection(int index)
{
    const int n = RowCount();
    // The selection is clamped to 0 through the row count, and the scroll puts the selected row
    // first where it can. 10 rows with 4 visible and index 3 give scroll 0.5 and first shown row
    // 3; index 8 gives 1.33, clamped to 1, so rows 6 to 9 show. When all rows fit, the scroll is
    // left alone.
    selected = std::max(0, std::min(index, n));
    if (n > visibleLines)
        SetValue(float(selected) / float(n - visibleLines));
}

void cMenuList::SetValue(float v)
{
    // The scroll is clamped to 0..1 and passed on to a linked element.
    if (TakeValue(scroll, v, true))
        PassOn(scroll);
}

void cMenuList::LinkToVar(const char* name)
{
    cExportKey* key = cClassManager::GetVarKey(name);
    // Only int variables are accepted, because the value is a row index.
    if (!key || !key->address || key->type != TYPE_INT)
        return;
    varPtr = key->address;
    varType = key->type;
    SetSelection(*static_cast<int32_t*>(varPtr));
}
