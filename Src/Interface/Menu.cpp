/*
 * Builds and runs the game menu: the menu script's natives make pages, elements, visuals, shaders
 * and sounds in the one global menu, and g_menuCurPage, g_menuCurItem and g_menuRefVisual mark
 * what the calls that follow act on. Pages live in `pages` and are addressed by number.
 * `pageStack` holds page numbers, and only its top page gets the cursor, updates and draws.
 * Activating a page over a shown one first hides the shown page, and Update completes the swap
 * once the hide animation has ended. Open, OpenMenu and CloseMenu start and stop the menu and its
 * background sound, and ReloadGameMenu rebuilds the menu while carrying its stacks over.
 */
#include "Interface/Menu.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Input/Input.h"
#include "Interface/InterfaceFX.h"
#include "Interface/MenuText.h"
#include "Render/Font.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ScriptHost.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"

#include <algorithm>

int mouseID = -1;
tMenuHooks g_menuHooks = {nullptr};
cMenuBase* g_gameMenu = nullptr;
cVisual* g_menuRefVisual = nullptr;
cMenuPage* g_menuCurPage = nullptr;
cMenuItem* g_menuCurItem = nullptr;

namespace {

const int kMenuSoundClass = 1; // the second effects class

// The slot of `sounds` a script's sound kind is kept in; -1 for none.
int SoundSlot(int kind)
{
    // The slots run in a different order from the script's kinds (select comes before back), so a
    // kind cannot index `sounds` directly; an unknown kind gives -1, and callers then do nothing.
    switch (kind) {
    case MENU_SND_OVER: return cMenuBase::SLOT_OVER;
    case MENU_SND_CLICK: return cMenuBase::SLOT_CLICK;
    case MENU_SND_ERROR: return cMenuBase::SLOT_ERROR;
    case MENU_SND_OPEN: return cMenuBase::SLOT_OPEN;
    case MENU_SND_CLOSE: return cMenuBase::SLOT_CLOSE;
    case MENU_SND_BACK: return cMenuBase::SLOT_BACK;
    case MENU_SND_SELECT: return cMenuBase::SLOT_SELECT;
    default: return -1;
    }
}

// The menu's visual of a script's index, or null.
cVisual* MenuVisual(int index)
{
    return g_gameMenu ? g_gameMenu->visuals.GetVisual(index) : nullptr;
}

} // namespace

// The cursor starts at the screen's centre and may reach the whole screen until Update learns the
// size of the cursor visual.
cMenuBase::cMenuBase()
    : cursorX(float(XRes) * 0.5f), cursorY(float(YRes) * 0.5f), cursorMaxX(float(XRes)), cursorMaxY(float(YRes))
{
}

cMenuBase::~cMenuBase()
{
    // Each page deletes its own elements, so this frees the whole tree the script built.
    for (cMenuPage* page : pages)
        delete page;
    // A background whose sound a script also holds would otherwise play on with nobody to stop it.
    StopBackSound();
    // Sounds are released only while the sound manager still exists; a slot of -1 was never
    // filled.
    if (g_soundManager)
        for (int index : sounds)
            if (index >= 0)
                g_soundManager->DeleteSound(index);
    // The module's pointers lead into this menu.
    if (g_gameMenu == this) {
        g_gameMenu = nullptr;
        g_menuRefVisual = nullptr;
        g_menuCurPage = nullptr;
        g_menuCurItem = nullptr;
    }
}

cMenuPage* cMenuBase::Page(int n) const
{
    // Negative and past-the-end numbers both give null, so stack entries and script numbers can be
    // passed in unchecked.
    return n >= 0 && size_t(n) < pages.size() ? pages[size_t(n)] : nullptr;
}

int cMenuBase::FindPage(int pageId) const
{
    // Ids need not be unique: with duplicates the lowest page number wins. The result is a page
    // number, the form pageStack holds.
    for (size_t n = 0; n < pages.size(); ++n)
        if (pages[n]->id == pageId)
            return int(n);
    return -1;
}

cMenuItem* cMenuBase::SearchItem(int id)
{
    // Pages are searched in creation order, each only through its direct elements; the first match
    // wins.
    for (cMenuPage* page : pages)
        if (cMenuItem* item = page->SearchItem(id))
            return item;
    return nullptr;
}

void cMenuBase::PlaySound(int kind)
{
    // Does nothing for a kind without a slot, for a slot that was never given a sound, or when
    // there is no sound manager.
    const int slot = SoundSlot(kind);
    if (slot >= 0 && sounds[slot] >= 0 && g_soundManager)
        g_soundManager->PlaySound(sounds[slot]);
}

bool cMenuBase::BackSoundPlaying() const
{
    cSound* playing = g_soundManager && backChannel >= 0 ? g_soundManager->GetPlaying(backChannel) : nullptr;
    return playing && playing == backSound && playing->IsPlaying();
}

void cMenuBase::PlayBackSound()
{
    // Once: opening an open menu again must not start a second copy over the first.
    if (sounds[SLOT_BACK] < 0 || !g_soundManager || BackSoundPlaying())
        return;
    // The channel is kept so that StopBackSound and BackSoundPlaying can find this copy later.
    backChannel = g_soundManager->PlaySound(sounds[SLOT_BACK]);
    backSound = g_soundManager->GetPlaying(backChannel);
    if (backSound)
        backSound->SetVolume(1.0f);
}

void cMenuBase::StopBackSound()
{
    if (BackSoundPlaying())
        g_soundManager->StopSound(backChannel);
    // The channel is forgotten even when its sound had already ended, so a later PlayBackSound
    // starts afresh.
    backChannel = -1;
    backSound = nullptr;
}

void cMenuBase::ActivatePage(int pageId)
{
    // Takes the page id that scripts use and turns it into the page number the stack holds; an
    // unknown id does nothing.
    const int n = FindPage(pageId);
    if (n >= 0)
        InternActivatePage(n);
}

void cMenuBase::ClosePage(int pageId)
{
    const int n = FindPage(pageId);
    if (n >= 0)
        InternClosePage(n);
}

void cMenuBase::InternActivatePage(int n)
{
    TRACE_BEGIN("cMenuBase::InternActivatePage");
    cMenuPage* page = Page(n);
    if (!page)
        return;
    // A page already on the stack that is not on its way out just moves to the top, with no
    // OnActivate, sound or show animation. Example: with [1, 4, 2], activating page 4 gives [1, 2,
    // 4].
    auto at = std::find(pageStack.begin(), pageStack.end(), n);
    if (at != pageStack.end() && !page->Hiding()) {
        pageStack.erase(at);
        pageStack.push_back(n);
        return;
    }
    // With nothing shown there is nothing to hide, so the page shows at once.
    if (pageStack.empty()) {
        pageStack.push_back(n);
        page->OnActivate();
        return;
    }
    // The shown page hides first; Update swaps the two once its animation has ended.
    const int t = pageStack.back();
    // Example: with stack [2], activating page 5 gives [5, 2]. Page 2 stays on top while it hides;
    // Update later turns this into [2, 5] and activates page 5.
    pageStack.back() = n;
    pageStack.push_back(t);
    if (cMenuPage* shown = Page(t))
        shown->OnDeactivate();
    TRACE_END;
}

void cMenuBase::InternClosePage(int n)
{
    // Removes only the first occurrence. There is no hide animation and no OnDeactivate, and the
    // page below is not activated here.
    auto at = std::find(pageStack.begin(), pageStack.end(), n);
    if (at != pageStack.end())
        pageStack.erase(at);
}

void cMenuBase::CloseCurrentPage()
{
    // OnClose starts the hide and marks the page closed; once the animation ends, Update drops it
    // from the stack and activates the page beneath.
    if (cMenuPage* page = TopPage())
        page->OnClose();
}

void cMenuBase::Open()
{
    TRACE_BEGIN("cMenuBase::Open");
    if (g_interfaceFX && (g_interfaceFX->fxFlags & IFX_FADING)) {
        // Finish the fade where it was heading: a fade-out leaves the screen covered.
        const bool out = (g_interfaceFX->fxFlags & IFX_FADEOUT) != 0;
        g_interfaceFX->time = out ? g_interfaceFX->duration : 0.0f;
        g_interfaceFX->StopFading(out ? 1 : 0);
    }
    if (pageStack.empty()) {
        // A menu opened from an empty stack shows either page id 0, when the flag was set, or the
        // saved stack with the debriefing page on top. The flag is cleared, so only the next
        // opening skips the debriefing.
        if (flags & MENU_FLAG_NODEBRIEF) {
            ActivatePage(0);
            flags &= ~uint32_t(MENU_FLAG_NODEBRIEF);
        } else {
            // The restored pages go under the debriefing: ActivatePage hides the restored top, and
            // Update shows the debriefing once that hide ends, or it shows at once when nothing
            // was saved.
            RestoreMenu();
            ActivatePage(MENU_DEBRIEF_PAGE);
        }
        if (g_interfaceFX)
            g_interfaceFX->FadeIn(1.0f, 0, 0xFF000000u, 1.0f);
    } else if (cMenuPage* top = TopPage()) {
        // The page shows again as the menu was closed over it (Escape keeps the stack).
        top->LetGo();
    }
    flags |= MENU_FLAG_OPEN;
    TRACE_END;
}

void cMenuBase::OpenTo(int pageId)
{
    // The stack is cleared without hide animations, so Open finds only the wanted page and neither
    // restores the saved stack nor opens the debriefing. An unknown id leaves the stack empty, and
    // Open then takes its empty-stack path.
    CloseAllPages();
    ActivatePage(pageId);
    Open();
}

void cMenuBase::Update(float dt)
{
    TRACE_BEGIN("cMenuBase::Update");
    if (!IsOpen())
        return;
    // The cursor visual is looked up again only when mouseID changes. Its quad's size lowers the
    // limits so the whole cursor stays on screen: 1024 wide with a 32-pixel quad gives cursorMaxX
    // 992. Without a quad, the limits stay as they were.
    if (mouseID != cursorID) {
        cursorID = mouseID;
        cursorVisual = visuals.GetVisual(cursorID);
        if (cursorVisual && cursorVisual->quad) {
            cursorMaxX = float(XRes) - cursorVisual->quad->sizeX;
            cursorMaxY = float(YRes) - cursorVisual->quad->sizeY;
        }
    }
    // Without input, the cursor keeps its place and is only clamped to the current limits.
    if (g_input)
        CursorAt(g_input->cursor[0], g_input->cursor[1], &cursorX, &cursorY);
    else
        ClampCursor(&cursorX, &cursorY);

    if (pageStack.empty())
        return;
    cMenuPage* top = TopPage();
    // A page that was deactivated and has finished hiding comes off the top. Unless it was closed,
    // it goes back just under the page waiting below it, and that page becomes the top. Example:
    // [5, 2] with page 2 hidden becomes [2, 5], while page 2 closed leaves [5]. A lone page that
    // was not closed goes back and is activated again. Either way, the new top is activated.
    if (top && top->IsDeactivated() && !top->Hiding()) {
        const int p = pageStack.back();
        pageStack.pop_back();
        if (!top->IsClosed()) {
            if (pageStack.empty()) {
                pageStack.push_back(p);
            } else {
                const int q = pageStack.back();
                pageStack.back() = p;
                pageStack.push_back(q);
            }
        }
        if (pageStack.empty())
            return;
        top = TopPage();
        if (top)
            top->OnActivate();
    }
    // Only the top page takes the mouse and updates; the pages lower in the stack stay frozen.
    if (top) {
        top->UpdateMouse(cursorX, cursorY);
        top->Update(dt);
    }
    TRACE_END;
}

void cMenuBase::CursorAt(int32_t inputX, int32_t inputY, float* x, float* y) const
{
    *x = float(uint32_t(inputX));
    *y = float(uint32_t(inputY));
    ClampCursor(x, y);
}

void cMenuBase::ClampCursor(float* x, float* y) const
{
    *x = *x < 0.0f ? 0.0f : std::min(*x, cursorMaxX);
    *y = *y < 0.0f ? 0.0f : std::min(*y, cursorMaxY);
}

void cMenuBase::Draw()
{
    TRACE_BEGIN("cMenuBase::Draw");
    if (!IsOpen() || pages.empty())
        return;
    // The 2D batch is flushed before the shader switch, so sprites queued by earlier drawing keep
    // the shader they were queued with. The menu uses only its first shader.
    if (g_render && !shaders.empty() && shaders[0] != g_render->shader2D) {
        g_render->Flush2D();
        g_render->shader2D = shaders[0];
    }
    if (cMenuPage* top = TopPage())
        top->Draw(0.0f, 0.0f);
    // Flushing the batch after the page and then the font's buffer gets the page and its text
    // drawn before the cursor.
    if (g_render)
        g_render->Flush2D();
    if (font)
        font->FlushBuffer();
    if (cursorVisual)
        cursorVisual->Draw(cursorX, cursorY);
    TRACE_END;
}

// --- life of the game menu -----------------------------------------------------------

void InitGameMenu()
{
    TRACE_BEGIN("InitGameMenu");
    // Does nothing while a menu exists, so a second call keeps the first menu and its state.
    if (g_gameMenu)
        return;
    g_log.Print(LOG_SYSTEM, "Initializing game menu\n");
    g_gameMenu = new cMenuBase;
    // The font must be set before the script runs, because titles are measured and centred with it
    // as elements are made.
    g_gameMenu->font = g_boldFont;
    if (const tScriptHost* vm = GetScriptHost())
        vm->execute("MenuSetup");
    // The last visual made is the cursor's: a level script's stray AddQuadToVisual (the HUD has its
    // own) must not replace its quad.
    g_menuRefVisual = nullptr;
    g_log.Print(LOG_SYSTEM, "Game menu started\n");
    TRACE_END;
}

void DestroyGameMenu()
{
    TRACE_BEGIN("DestroyGameMenu");
    g_log.Print(LOG_SYSTEM, "Closing game menu !\n");
    delete g_gameMenu;
    g_gameMenu = nullptr;
    g_menuRefVisual = nullptr;
    g_menuCurPage = nullptr;
    g_menuCurItem = nullptr;
    TRACE_END;
}

void ReloadGameMenu()
{
    TRACE_BEGIN("ReloadGameMenu");
    if (!g_gameMenu)
        return;
    g_log.Print(LOG_SYSTEM, "Reloading game menu\n");
    // The flags and both stacks are copied out first, because DestroyGameMenu frees the menu that
    // holds them.
    const uint32_t flags = g_gameMenu->flags;
    const std::vector<int> stack = g_gameMenu->pageStack;
    // The pages saved for after the level (a mode applied in flight): the debriefing opens over them.
    const std::vector<int> saved = g_gameMenu->savedStack;
    DestroyGameMenu();
    InitGameMenu();
    if (!g_gameMenu)
        return;
    // The restored flags keep the menu open or closed as before, along with any pending
    // MENU_FLAG_NODEBRIEF.
    g_gameMenu->flags = flags;
    // A page the menu script no longer makes must not stay on either stack.
    auto keepMade = [](const std::vector<int>& from, std::vector<int>& to) {
        // Page numbers are checked against the new menu's pages, so a script that now makes fewer
        // pages drops the numbers past the end.
        for (int n : from)
            if (g_gameMenu->Page(n))
                to.push_back(n);
    };
    keepMade(stack, g_gameMenu->pageStack);
    keepMade(saved, g_gameMenu->savedStack);
    // The pages are new: the top one shows and takes the mouse as after an opening.
    if (cMenuPage* top = g_gameMenu->TopPage())
        top->OnActivate();
    // This must come after the rebuild, because the old menu's destructor stopped the background.
    if (g_gameMenu->IsOpen())
        g_gameMenu->PlayBackSound();
    TRACE_END;
}

// --- script natives ------------------------------------------------------------------

namespace {

// Gives a made element (or page) its id, box, visual and title, and makes it the current element.
void Shape(cMenuItem* item, const char* title, int id, int visual, float x, float y, float w, float h)
{
    // The box is set before the title because SetTitle centres the title within it. A null title
    // leaves the title unset.
    item->id = id;
    item->x = x, item->y = y;
    item->width = w, item->height = h;
    item->visual = MenuVisual(visual);
    item->SetTitle(title);
    // Later SetParams, SetCommand, callback and link natives act on this element.
    g_menuCurItem = item;
}

} // namespace

int cMenuBase::AddElement(cMenuItem* item, const char* title, int id, int visual, float x, float y, float w,
                          float h)
{
    // Callers check g_menuCurPage first. The index returned is what LinkToItem takes.
    Shape(item, title, id, visual, x, y, w, h);
    return g_menuCurPage->AddItem(item);
}

namespace {

// A new element of the kind with its second visual (for kinds that have one), added to the
// current page; its index there, or -1 without a menu or a page.
template <class T>
int MakeElement(cVisual* T::*second, int secondIndex, const char* title, int id, int visual, float x, float y,
                float w, float h)
{
    if (!g_gameMenu || !g_menuCurPage)
        return -1;
    T* item = new T;
    // Kinds without a second visual pass a null member pointer and -1.
    if (second)
        item->*second = MenuVisual(secondIndex);
    return cMenuBase::AddElement(item, title, id, visual, x, y, w, h);
}

} // namespace

int cMenuBase::CreateMenuPage(const char* title, int id, int visual, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuPage");
    if (!g_gameMenu)
        return -1;
    cMenuPage* page = new cMenuPage;
    Shape(page, title, id, visual, x, y, w, h);
    // The new page receives the elements made next, until the next CreateMenuPage.
    g_menuCurPage = page;
    g_gameMenu->pages.push_back(page);
    // Returns the page number, while ActivateElement and the other page natives take the id.
    return int(g_gameMenu->pages.size()) - 1;
    TRACE_END;
}

int cMenuBase::CreateMenuItem(const char* title, int id, int visual, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuItem");
    return MakeElement<cMenuItem>(nullptr, -1, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuButton(const char* title, int id, int visual, int hover, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuButton");
    return MakeElement<cMenuButton>(&cMenuButton::hoverVisual, hover, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuCheck(const char* title, int id, int visual, int checked, float x, float y, float w,
                               float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuCheck");
    // The checked visual goes into hoverVisual, which cMenuCheck::Draw shows while the box is
    // checked.
    return MakeElement<cMenuCheck>(&cMenuCheck::hoverVisual, checked, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuSlider(const char* title, int id, int visual, int knob, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuSlider");
    return MakeElement<cMenuSlider>(&cMenuSlider::knobVisual, knob, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuList(const char* title, int id, int visual, int option, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuList");
    if (!g_gameMenu || !g_menuCurPage)
        return -1;
    cMenuList* list = new cMenuList;
    // Only the render-mode option fills the list at creation. Each mode's text is written into a
    // zeroed 128-byte buffer whose size goes in through length. A mode that fails or gives empty
    // text adds no row.
    if (option == MENU_LISTOPT_RENDERM && g_render) {
        const int modes = g_render->GetAvailableModes();
        for (int i = 0; i < modes; ++i) {
            char text[128] = {};
            int length = int(sizeof text);
            if (g_render->FillModeText(i, text, &length))
                list->AddElement(text);
        }
    }
    // Inside this static member, the unqualified AddElement is cMenuBase's, not the list's row
    // adder.
    return AddElement(list, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuBoxText(const char* title, int id, int visual, int, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuBoxText");
    // The fourth argument is ignored.
    return MakeElement<cMenuText>(nullptr, -1, title, id, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuStatic(const char* title, int visual, float x, float y, float w, float h)
{
    TRACE_BEGIN("cMenuBase::CreateMenuStatic");
    // A static element gets id -1 and no second visual.
    return MakeElement<cMenuItem>(nullptr, -1, title, -1, visual, x, y, w, h);
    TRACE_END;
}

int cMenuBase::CreateMenuText(const char* text, int id, float scale, float x, float y, int colour, int textFlags)
{
    TRACE_BEGIN("cMenuBase::CreateMenuText");
    if (!g_gameMenu || !g_menuCurPage)
        return -1;
    // Without a font the label has no size. With one, the label is exactly the scaled text: text
    // 80 wide at scale 1.5 gives a width of 120.
    cFont* font = g_gameMenu->font;
    const float w = font && text ? font->GetStringDim(text) * scale : 0.0f;
    const float h = font ? font->height * scale : 0.0f;
    cMenuItem* label = new cMenuItem;
    label->id = id;
    // With the centre flag, (x, y) is the label's centre: a 120 by 24 label at (400, 300) gets its
    // corner at (340, 288).
    label->x = (textFlags & MENU_TXTFLAG_CENTER) ? x - w * 0.5f : x;
    label->y = (textFlags & MENU_TXTFLAG_CENTER) ? y - h * 0.5f : y;
    label->width = w, label->height = h;
    // The title is set after the box, and because the box is exactly the scaled text, SetParams1's
    // re-centring leaves the title at the box's corner.
    label->SetTitle(text);
    label->SetParams1(scale, 0.0f, 0.0f);
    label->SetParams2(colour, 0, 0);
    // The label does not become g_menuCurItem, so natives that follow still address the element
    // made before it.
    return g_menuCurPage->AddItem(label);
    TRACE_END;
}

int cMenuBase::MenuAddShader(const char* name)
{
    TRACE_BEGIN("cMenuBase::MenuAddShader");
    if (!g_gameMenu)
        return -1;
    // An unknown name or a missing manager stores 0 instead of failing, so each call still returns
    // the next index.
    int id = g_shaderManager && name ? g_shaderManager->GetShaderID(name) : 0;
    g_gameMenu->shaders.push_back(id < 0 ? 0 : id);
    return int(g_gameMenu->shaders.size()) - 1;
    TRACE_END;
}

int cMenuBase::MenuAddVisual(int kind)
{
    TRACE_BEGIN("cMenuBase::MenuAddVisual");
    if (!g_gameMenu)
        return -1;
    // The new visual is what AddQuadToVisual, SetQuadParam, SetQuadExtra and the animation natives
    // act on until the next call. A failure leaves it null, so those calls then log or do nothing.
    g_menuRefVisual = cVisual::CreateVisual(kind);
    if (!g_menuRefVisual) {
        g_log.Print(LOG_SYSTEM, "Unable to create visual with type: %i\n", kind);
        return -1;
    }
    // The keeper index returned is what the element natives and mouseID use to name the visual.
    return g_gameMenu->visuals.AddVisualPtr(g_menuRefVisual);
    TRACE_END;
}

void cMenuBase::AddQuadToVisual(int kind, float sizeX, float sizeY, float texU0, float texV0, float texU1,
                                float texV1, int quadFlags)
{
    TRACE_BEGIN("cMenuBase::AddQuadToVisual");
    if (!g_menuRefVisual) {
        g_log.Print(LOG_SYSTEM, "AddQuadToVisual: no reference quad found !\n");
        return;
    }
    // A quad of an unknown kind is dropped without a log.
    cVisualQuad* quad = CreateVisualQuad(kind);
    if (!quad)
        return;
    quad->sizeX = sizeX, quad->sizeY = sizeY;
    quad->texU0 = texU0, quad->texV0 = texV0, quad->texU1 = texU1, quad->texV1 = texV1;
    quad->flags = uint32_t(quadFlags);
    g_menuRefVisual->AddQuadPtr(quad);
    TRACE_END;
}

void cMenuBase::SetQuadParam(float p1, int p2, float p3)
{
    if (!g_menuRefVisual) {
        g_log.Print(LOG_SYSTEM, "SetQuadParam: no reference quad found !\n");
        return;
    }
    g_menuRefVisual->SetParam(p1, p2, p3);
}

void cMenuBase::SetQuadExtra(float x, float y)
{
    if (!g_menuRefVisual) {
        g_log.Print(LOG_SYSTEM, "SetQuadExtra: no reference quad found !\n");
        return;
    }
    g_menuRefVisual->SetExtra(x, y);
}

void cMenuBase::SetAnimParam(int kind, float a, float b, float c)
{
    // Unlike SetQuadParam and SetQuadExtra, these two do nothing, without a log, when there is no
    // reference visual.
    if (g_menuRefVisual)
        g_menuRefVisual->SetAnimParam(kind, a, b, c);
}

void cMenuBase::SetAnimFlags(int animFlags)
{
    if (g_menuRefVisual)
        g_menuRefVisual->SetAnimFlags(animFlags);
}

void cMenuBase::LinkToItem(int index)
{
    // The index is a position in the current page, as returned by the element natives. The link
    // joins that element with the current element both ways, so a value passed on by either one
    // reaches the other.
    if (!g_menuCurItem || !g_menuCurPage)
        return;
    cMenuItem* other = g_menuCurPage->GetItem(index);
    if (!other)
        return;
    other->linkedItem = g_menuCurItem;
    g_menuCurItem->linkedItem = other;
    other->flags |= MENUITEM_LINKED;
    g_menuCurItem->flags |= MENUITEM_LINKED;
    // A list linked to its variable has already scrolled to the selected row: the element that
    // scrolls it starts there too, or a scroll bar's knob would sit at the top of a list shown
    // at its end.
    if (auto* list = dynamic_cast<cMenuList*>(other))
        g_menuCurItem->SetValue(list->scroll);
    else if (auto* scrolled = dynamic_cast<cMenuList*>(g_menuCurItem))
        other->SetValue(scrolled->scroll);
}

void cMenuBase::LinkToVariabile(const char* name)
{
    // These natives and the SetParams ones below act on the last element made, or on the last page
    // when no element was made after it.
    if (g_menuCurItem)
        g_menuCurItem->LinkToVar(name);
}

void cMenuBase::DisableToVariabile(const char* name)
{
    if (g_menuCurItem)
        g_menuCurItem->DisableToVar(name);
}

void cMenuBase::InvisibleToVariabile(const char* name)
{
    if (g_menuCurItem)
        g_menuCurItem->InvisibleToVar(name);
}

void cMenuBase::SetParams1(float a, float b, float c)
{
    if (g_menuCurItem)
        g_menuCurItem->SetParams1(a, b, c);
}

void cMenuBase::SetParams2(int a, int b, int c)
{
    if (g_menuCurItem)
        g_menuCurItem->SetParams2(a, b, c);
}

void cMenuBase::SetParams3(int kind, const char* text, int value)
{
    if (g_menuCurItem)
        g_menuCurItem->SetParams3(kind, text, value);
}

void cMenuBase::SetCommand(const char* text)
{
    if (g_menuCurItem)
        g_menuCurItem->SetCommand(text);
}

void cMenuBase::SetCallback(int kind, const char* text)
{
    if (g_menuCurItem)
        g_menuCurItem->SetCallback(kind, text);
}

void cMenuBase::SetSound(int kind, const char* name)
{
    TRACE_BEGIN("cMenuBase::SetSound");
    const int slot = SoundSlot(kind);
    if (!g_gameMenu || !name || !g_soundManager || slot < 0)
        return;
    // The new sound is loaded before the old one is freed, so a name that fails to load keeps the
    // slot's previous sound.
    const int index = g_soundManager->CreateSound(name, kMenuSoundClass, SNDCAPS_CTRLVOLUME, 0);
    if (index < 0)
        return;
    // Setting a kind again replaces the earlier sound and frees it.
    int& kept = g_gameMenu->sounds[slot];
    if (kept >= 0)
        g_soundManager->DeleteSound(kept);
    kept = index;
    // The background is created with volume control and set to full volume; PlayBackSound does the
    // same for each copy it starts.
    if (slot == SLOT_BACK)
        if (cSound* sound = g_soundManager->GetSound(index))
            sound->SetVolume(1.0f);
    TRACE_END;
}

void cMenuBase::OpenMenu()
{
    TRACE_BEGIN("cMenuBase::OpenMenu");
    if (!g_gameMenu)
        return;
    // Open runs before the sound, and PlayBackSound does nothing while the background still plays,
    // so opening an open menu keeps one copy.
    g_gameMenu->Open();
    g_gameMenu->PlayBackSound();
    TRACE_END;
}

void cMenuBase::CloseMenu()
{
    TRACE_BEGIN("cMenuBase::CloseMenu");
    if (!g_gameMenu)
        return;
    // The stack is cleared without hide animations, so the next Open starts from an empty stack:
    // either page id 0 or the saved pages under the debriefing.
    g_gameMenu->CloseAllPages();
    g_gameMenu->flags &= ~uint32_t(MENU_FLAG_OPEN);
    g_gameMenu->StopBackSound();
    TRACE_END;
}

void cMenuBase::BackupMenu()
{
    // The saved stack is what Open restores under the debriefing page and what ReloadGameMenu
    // carries over.
    if (g_gameMenu)
        g_gameMenu->SaveMenu();
}

void cMenuBase::SetMenuFlag(int bits)
{
    // Bits are only added. For example, MENU_FLAG_NODEBRIEF makes the next opening from an empty
    // stack show page id 0, and Open then clears it.
    if (g_gameMenu)
        g_gameMenu->flags |= uint32_t(bits);
}

void cMenuBase::ActivateElement(int pageId)
{
    g_log.Print(LOG_TALVER, "Activating menu element: %d\n", pageId);
    if (g_gameMenu)
        g_gameMenu->ActivatePage(pageId);
}

void cMenuBase::CloseElement(int pageId)
{
    if (g_gameMenu)
        g_gameMenu->ClosePage(pageId);
}

void cMenuBase::CloseCurrent()
{
    if (g_gameMenu)
        g_gameMenu->CloseCurrentPage();
}
