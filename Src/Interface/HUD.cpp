/*
 * Keeps a set of HUDs, each a vector of item pointers whose indices are the scripts' handles; an
 * item flagged common sits at one index in every HUD and is deleted only when no HUD holds it.
 * Delayed messages go from HUDPostMessage into a priority queue ordered by due time, and each
 * Update posts at most one due message, whose wrapped lines fill the five shared message lines.
 * Update also counts down temporary items and frees animation slots whose shader has finished.
 * InitHUD must run before the natives, DestroyHUD frees everything, and ReloadHUD rebuilds by
 * running the function SetHUDFnc named.
 */
#include "Interface/HUD.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/PriorityQueue.h"
#include "Interface/HUDText.h"
#include "Render/Font.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/Scripter.h"
#include "Script/Runtime/VMachine.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"
#include "World/Location.h"
#include "World/WorldHooks.h"

#include <algorithm>
#include <cstring>

// Wrap width that HUDAddMessage passes to DoMultilineText; it starts at 0.
int m_msgBoxXDim = 0;

tHUDHooks g_HUDHooks = {nullptr, nullptr, nullptr, nullptr};
cHUDBase* g_activeHUD = nullptr;
// Null until InitHUD; CreateNewHUD and AddItemToAll do nothing without it.
std::vector<cHUDBase*>* g_HUDList = nullptr;
// Item indices of the shown message lines, top first, shared by all HUDs; -1 is a free line that
// AddMessage fills first.
int g_HUDMsgLines[HUD_MSG_LINES] = {-1, -1, -1, -1, -1};
int g_HUDSounds[HUD_SOUNDS] = {-1, -1, -1, -1};
cPriorityQueue<cHUDMsg>* g_HUDMsgQueue = nullptr;
// Grows each time a voiced message would start before the last voice ended, pushing all later
// messages back; only HUD_MSG_RESET sets it to 0 again.
float g_HUDMsgDelayOffset = 0.0f;
float g_HUDMsgLastSoundLen = 0.0f;
// Starts far below any valid delay, so the first message never counts as overlapping the one
// before it.
float g_HUDMsgLastDelay = -99999.0f;
std::vector<int>* g_HUDShaderList = nullptr;
char g_HUDFncName[HUD_FNC_NAME] = "";
std::vector<cHUDAnim*>* g_HUDAnimList = nullptr;
std::vector<tHUDSlot*>* g_HUDSlotList = nullptr;
// The visual HUDAddVisual made last; AddQuadToVisual, SetQuadParam and SetMultiPar act on it.
cVisual* g_HUDRefVisual = nullptr;
cHUDItem* g_HUDWindow = nullptr;

namespace {

const float MESSAGE_LIFETIME = 15.0f;
const float BIG_MESSAGE_LIFETIME = 5.0f;
// Room between the big message and the window it keeps clear of.
const float BIG_MESSAGE_GAP = 6.0f;
const float MESSAGE_SCALE = 0.35f;
const float MESSAGE_X = 25.0f;
const float MESSAGE_TOP = 15.0f;
const int MESSAGE_LINE_CHARS = 1023;
// Message lines count down like temporary items and are placed in every HUD.
const uint32_t MESSAGE_FLAGS = QT_FLG_TEMPORARY | QT_FLG_MSGLINE | QT_FLG_COMMON;

// Due times in order; equal ones leave in no particular order.
int CompareDue(cHUDMsg** a, cHUDMsg** b)
{
    // Compares rather than subtracts, so due times 0.2 apart still order instead of truncating to
    // an int 0.
    return (*a)->dueTime > (*b)->dueTime ? 1 : ((*a)->dueTime < (*b)->dueTime ? -1 : 0);
}

int CreateHUDSound(const char* name, int soundClass)
{
    // A null or empty name makes no sound and gives -1, which callers treat as no sound.
    if (!g_soundManager || !name || !*name)
        return -1;
    return g_soundManager->CreateSound(name, soundClass, SNDCAPS_CTRLVOLUME, 0);
}

void ReleaseSound(int& index)
{
    if (index >= 0 && g_soundManager)
        g_soundManager->DeleteSound(index);
    index = -1;
}

// True when a HUD of the set other than except holds the item.
bool HeldElsewhere(const cHUDItem* item, const cHUDBase* except)
{
    // With except null, as Place passes it, every HUD counts.
    if (!g_HUDList)
        return false;
    for (cHUDBase* hud : *g_HUDList)
        if (hud != except && std::find(hud->items.begin(), hud->items.end(), item) != hud->items.end())
            return true;
    return false;
}

// Deletes an item no HUD holds any more, with the slots that show animations in it.
void DeleteItem(cHUDItem* item)
{
    // Slots hold raw item pointers; they go first so Update never reads the freed item.
    if (g_HUDSlotList) {
        for (auto s = g_HUDSlotList->begin(); s != g_HUDSlotList->end();) {
            if ((*s)->item == item) {
                delete *s;
                s = g_HUDSlotList->erase(s);
            } else {
                ++s;
            }
        }
    }
    // A splash text waiting on this one would read it after it is gone.
    if (g_HUDList)
        for (cHUDBase* hud : *g_HUDList)
            for (cHUDItem* other : hud->items)
                if (auto* splash = dynamic_cast<cHUDSplashText*>(other))
                    if (splash->follows == item)
                        splash->follows = nullptr;
    delete item;
}

cHUDItem* ActiveItem(int index)
{
    // Null without an active HUD or for an empty or out-of-range handle, so the natives ignore bad
    // handles.
    return g_activeHUD ? g_activeHUD->GetItem(index) : nullptr;
}

cVisual* KeptVisual(int index)
{
    // The index is the keeper's visual index, not a HUD item index; null while no HUD is active.
    return g_activeHUD && g_visualKeeper ? g_visualKeeper->GetVisual(index) : nullptr;
}

// One operation of the active HUD's item at the index, or of the keeper's visual; nothing for a
// bad index.
template <class... P, class... A>
void ForItem(int index, void (cHUDItem::*op)(P...), A... args)
{
    // P and A are deduced apart, so a script's int argument converts to a float parameter at the
    // call instead of failing deduction.
    if (cHUDItem* item = ActiveItem(index))
        (item->*op)(args...);
}

template <class... P, class... A>
void ForVisual(int index, void (cVisual::*op)(P...), A... args)
{
    if (cVisual* visual = KeptVisual(index))
        (visual->*op)(args...);
}

// The shader an animation shows, or null.
cShader* AnimShader(int anim)
{
    // An unknown animation or a missing shader manager gives null, which Update treats as
    // finished.
    if (!g_HUDAnimList || anim < 0 || anim >= int(g_HUDAnimList->size()) || !g_shaderManager)
        return nullptr;
    return g_shaderManager->GetShader((*g_HUDAnimList)[size_t(anim)]->shaderID);
}

bool AnimFinished(const cShader* shader)
{
    // A shader without stages counts as finished, so its slot is freed on the next Update.
    return shader->stageCount < 1 || (shader->stages[0]->flags & STAGE_FINISHED);
}

// Puts a new item into the active HUD, or into all of them when it is common; deletes it when
// nothing took it.
int Place(cHUDItem* item)
{
    // Callers check for an active HUD first; a common item goes to every HUD, any other into the
    // active HUD's first hole or at its end.
    const int index = (item->flags & QT_FLG_COMMON) ? AddItemToAll(item) : g_activeHUD->AddItem(item, 0, -1);
    // AddItemToAll also gives -1 when the active HUD is not in the list though every HUD holds the
    // item, so only an item no HUD took is deleted.
    if (index < 0 && !HeldElsewhere(item, nullptr))
        delete item;
    return index;
}

bool NoActiveHUD()
{
    if (g_activeHUD)
        return false;
    g_log.Print(LOG_SYSTEM, "No active HUD found !\n");
    return true;
}

// The big message: drawn at its place unless the HUD's window shows across it; then just above.
class cHUDBigMessage : public cHUDText {
public:
    void Draw() override
    {
        const cHUDItem* window = g_HUDWindow;
        if (!window || !window->visual || window->visual->IsHidden() || !g_HUDFont) {
            cHUDText::Draw();
            return;
        }
        // Scaled text extent; the overlap test below compares its rectangle with the window's.
        const float place = y, h = g_HUDFont->height * scale, w = g_HUDFont->GetStringDim(text.c_str()) * scale;
        // On overlap the text moves above the window: with window y 300 and text height 20 it is
        // drawn at 300 - 20 - 6 = 274.
        if (y < window->y + window->height && y + h > window->y && x < window->x + window->width &&
            x + w > window->x)
            y = window->y - h - BIG_MESSAGE_GAP;
        cHUDText::Draw();
        // The stored y comes back, so the test is made afresh each frame from the original place.
        y = place;
    }
};

int AddText(cHUDText* item, float x, float y, const char* text, float scale, int flags)
{
    item->x = x, item->y = y;
    item->scale = scale;
    item->flags |= uint32_t(flags);
    if (text && *text)
        item->SetText(text);
    return Place(item);
}

} // namespace

void cHUDMsg::SetText(const char* newText)
{
    if (newText && *newText)
        text = newText;
}

cHUDAnim::~cHUDAnim()
{
    ReleaseSound(sound);
}

void cHUDAnim::SetName(const char* newName)
{
    if (newName && *newName)
        name = newName;
}

void cHUDAnim::SetShader(const char* shaderName)
{
    shaderID = g_shaderManager ? g_shaderManager->GetShaderID(shaderName) : -1;
    if (shaderID < 0)
        shaderID = 0;
    if (cShader* shader = g_shaderManager ? g_shaderManager->GetShader(shaderID) : nullptr)
        shader->LoadTextures();
}

cHUDBase::cHUDBase()
{
    CreateShaderList();
    // The first HUD creates the shared queue and clears the shared lines and sounds; later HUDs
    // find them in place.
    if (!g_HUDMsgQueue) {
        g_HUDMsgQueue = new cPriorityQueue<cHUDMsg>(8, 8, &CompareDue);
        std::fill(g_HUDMsgLines, g_HUDMsgLines + HUD_MSG_LINES, -1);
        std::fill(g_HUDSounds, g_HUDSounds + HUD_SOUNDS, -1);
    }
}

cHUDBase::~cHUDBase()
{
    // Whichever HUD is destroyed first frees the queue, its messages and the HUD sounds;
    // DestroyHUD goes back to front, so that is the newest HUD.
    if (g_HUDMsgQueue) {
        while (cHUDMsg* msg = g_HUDMsgQueue->Pop())
            delete msg;
        delete g_HUDMsgQueue;
        g_HUDMsgQueue = nullptr;
        for (int& s : g_HUDSounds)
            ReleaseSound(s);
    }
    // The last HUD that holds an item deletes it, so a common item goes once, with the last HUD.
    for (cHUDItem* item : items)
        if (item && DetachItem(item) && !HeldElsewhere(item, this))
            DeleteItem(item);
    items.clear();
}

cHUDItem* cHUDBase::GetItem(int index) const
{
    return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

int cHUDBase::AddItem(cHUDItem* item, int useGivenIndex, int index)
{
    // The HUD's colour overrides the item's unless QT_FLG_IGNORECOL; an item without a shader
    // takes the newest SetHUDShader one. A null item just fills an entry.
    if (item) {
        if (!(item->flags & QT_FLG_IGNORECOL))
            item->SetColor(color);
        if (g_HUDShaderList && !g_HUDShaderList->empty() && item->shaderID == -1)
            item->shaderID = g_HUDShaderList->back();
    }
    // Unless the index is fixed, the first hole wins over it: with [A, null, B] a new item goes to
    // 1.
    if (!useGivenIndex) {
        auto hole = std::find(items.begin(), items.end(), nullptr);
        if (hole != items.end())
            index = int(hole - items.begin());
    }
    // A negative index appends; one past the end grows the list with null entries, so index 5 on
    // three items makes six entries.
    if (index < 0) {
        items.push_back(item);
        return int(items.size()) - 1;
    }
    if (index >= int(items.size()))
        SetNrItems(index + 1);
    items[size_t(index)] = item;
    return index;
}

void cHUDBase::SetNrItems(int n)
{
    if (n > int(items.size()))
        items.resize(size_t(n), nullptr);
}

int cHUDBase::DetachItem(cHUDItem* item)
{
    int held = 0;
    for (cHUDItem*& entry : items)
        if (item && entry == item) {
            entry = nullptr;
            held = 1;
        }
    return held;
}

void cHUDBase::RemItem(cHUDItem* item)
{
    // Only a HUD that held the item touches it: another one may have deleted it already.
    if (!item || !DetachItem(item))
        return;
    g_log.Print(LOG_TALVER, "Remitem: %x, HUDid: %i flags: %i\n", unsigned(uintptr_t(item)), hudID,
                int(item->flags));
    if (!HeldElsewhere(item, this))
        DeleteItem(item);
}

void cHUDBase::AddMessage(int index)
{
    cHUDItem* item = GetItem(index);
    if (!item)
        return;
    // With all five lines taken the item still counts down and leaves, but gets no line, so Update
    // never positions it.
    item->lifetime = item->maxLifetime = MESSAGE_LIFETIME;
    for (int& line : g_HUDMsgLines)
        if (line == -1) {
            line = index;
            return;
        }
}

int cHUDBase::PostMessage(cHUDMsg* msg)
{
    if (!msg)
        return -1;
    // HUD_MSG_NOCOLOR uses this HUD's colour rather than the message's own.
    const uint32_t colour = (msg->flags & HUD_MSG_NOCOLOR) ? color : msg->color;
    const int index = HUDAddColMessage(msg->text.c_str(), int(colour));
    if (msg->flags & HUD_MSG_BIGTOO)
        HUDBigMessage(msg->text.c_str(), 0);
    PlayHUDAnim(msg->anim, 0);
    if (g_soundManager && msg->sound >= 0)
        g_soundManager->PlaySound(msg->sound);
    delete msg;
    return index;
}

void cHUDBase::Update(float dt)
{
    TRACE_BEGIN("cHUDBase::Update");
    // Counted once: items added during this call, such as by a posted message, are updated from
    // the next call on.
    const int count = ItemCount();
    // Each HUD runs InitialSetup on its items once, at its first Update.
    if (!setupDone) {
        for (int i = 0; i < count; ++i)
            if (cHUDItem* item = GetItem(i))
                item->InitialSetup();
        setupDone = 1;
    }

    // Message lines: expired ones leave, the rest close up from the top.
    const float lineHeight = (g_HUDFont ? g_HUDFont->height : 0.0f) * MESSAGE_SCALE;
    int visible = 0;
    for (int line = 0; line < HUD_MSG_LINES;) {
        cHUDItem* item = g_HUDMsgLines[line] < 0 ? nullptr : GetItem(g_HUDMsgLines[line]);
        if (!item) {
            ++line;
            continue;
        }
        // A line that would expire this frame leaves, the rest shift up and the same slot is read
        // again: [4, 7, 9, -1, -1] losing 7 becomes [4, 9, -1, -1, -1].
        if (item->lifetime < dt) {
            std::copy(g_HUDMsgLines + line + 1, g_HUDMsgLines + HUD_MSG_LINES, g_HUDMsgLines + line);
            g_HUDMsgLines[HUD_MSG_LINES - 1] = -1;
            continue;
        }
        // A free line in between leaves no gap, because y counts only the lines shown.
        item->y = MESSAGE_TOP + float(visible) * lineHeight;
        ++visible;
        ++line;
    }

    // The message frame shows while any line does.
    if (cHUDItem* frame = GetItem(msgItem)) {
        // A frame without a visual counts as hidden and is activated while lines show.
        const bool shown = frame->visual && frame->visual->IsShown();
        if (visible > 0 && !shown)
            frame->Activate();
        else if (visible == 0 && shown)
            frame->Deactivate();
    }

    // One due message a frame.
    if (g_HUDMsgQueue && g_HUDMsgQueue->Count() > 0 && g_HUDMsgQueue->First()->dueTime < g_gameTime)
        PostMessage(g_HUDMsgQueue->Pop());

    for (int i = 0; i < count; ++i) {
        cHUDItem* item = GetItem(i);
        if (!item)
            continue;
        item->Update(dt);
        // RemItemFromAll empties this entry and may delete the item, which is not touched again
        // this pass.
        if (item->flags & QT_FLG_TEMPORARY) {
            item->lifetime -= dt;
            if (item->lifetime < 0.0f)
                RemItemFromAll(item);
        }
    }

    // Slots whose animation has run through hide again.
    if (g_HUDSlotList)
        for (tHUDSlot* slot : *g_HUDSlotList) {
            // Idle slots are skipped; a finished one hides and becomes free for PlayHUDAnim.
            if (slot->anim < 0)
                continue;
            cShader* shader = AnimShader(slot->anim);
            if (!shader || AnimFinished(shader)) {
                slot->item->flags |= QT_FLG_INVISIBLE;
                slot->anim = -1;
            }
        }
    TRACE_END;
}

void cHUDBase::Draw()
{
    TRACE_BEGIN("cHUDBase::Draw");
    if (!rdrawhud)
        return;
    // By index: an item's drawing may add items.
    for (int i = 0; i < ItemCount(); ++i) {
        cHUDItem* item = items[size_t(i)];
        // While the HUD is hidden only QT_FLG_FORCEDRAW items draw.
        if (!item || (item->flags & QT_FLG_INVISIBLE) || (Hidden() && !(item->flags & QT_FLG_FORCEDRAW)))
            continue;
        // Batched 2D drawing is flushed before the shader changes, so earlier items keep their
        // shader; a negative shaderID keeps the current one.
        if (item->shaderID >= 0 && g_render && item->shaderID != g_render->shader2D) {
            g_render->Flush2D();
            g_render->shader2D = item->shaderID;
        }
        item->Draw();
    }
    if (g_HUDFont)
        g_HUDFont->FlushBuffer();
    TRACE_END;
}

int cHUDBase::ActiveHidden()
{
    return g_activeHUD && g_activeHUD->Hidden();
}

cVisual* cHUDBase::MessageVisual()
{
    cHUDItem* frame = ActiveItem(g_activeHUD ? g_activeHUD->msgItem : -1);
    return frame ? frame->visual : nullptr;
}

void cHUDBase::SetFont(cFont* font)
{
    // One font for all HUDs; CreateNewHUD sets it to g_boldFont each time.
    g_HUDFont = font;
}

void cHUDBase::CreateShaderList()
{
    if (!g_HUDShaderList)
        g_HUDShaderList = new std::vector<int>;
}

void cHUDBase::PlaySound(int n)
{
    if (n >= 0 && n < HUD_SOUNDS && g_HUDSounds[n] >= 0 && g_soundManager)
        g_soundManager->PlaySound(g_HUDSounds[n]);
}

void cHUDBase::PlayHUDAnim(int n, int soundOnly)
{
    if (!g_HUDAnimList || !g_HUDSlotList || n < 0 || n >= int(g_HUDAnimList->size()))
        return;
    cHUDAnim* anim = (*g_HUDAnimList)[size_t(n)];
    // With soundOnly the slot is left alone and only the sound plays.
    if (!soundOnly) {
        // A running animation is not started again.
        cShader* shader = AnimShader(n);
        // If it is still running, or no slot is idle below, not even the sound plays.
        if (!shader || shader->stageCount < 1 || !(shader->stages[0]->flags & STAGE_FINISHED))
            return;
        auto idle = std::find_if(g_HUDSlotList->begin(), g_HUDSlotList->end(),
                                 [](const tHUDSlot* s) { return s->anim == -1; });
        if (idle == g_HUDSlotList->end())
            return;
        // The slot takes the animation's shader and shows until Update finds stage 0 finished.
        shader->RestartAnimation();
        (*idle)->item->shaderID = anim->shaderID;
        (*idle)->item->flags &= ~uint32_t(QT_FLG_INVISIBLE);
        (*idle)->anim = n;
    }
    if (anim->sound >= 0 && g_soundManager)
        g_soundManager->PlaySound(anim->sound);
}

// --- The HUD set ---

void InitHUD()
{
    TRACE_BEGIN("InitHUD");
    g_log.Print(LOG_SYSTEM, "Initializing HUD\n");
    // Each part is made only where missing, so a repeated call keeps what exists and adds a first
    // HUD only when none is active.
    if (!g_visualKeeper)
        g_visualKeeper = new cVisualKeeper;
    if (!g_HUDList)
        g_HUDList = new std::vector<cHUDBase*>;
    if (!g_HUDAnimList)
        g_HUDAnimList = new std::vector<cHUDAnim*>;
    if (!g_HUDSlotList)
        g_HUDSlotList = new std::vector<tHUDSlot*>;
    if (!g_activeHUD)
        CreateNewHUD();
    TRACE_END;
}

void DestroyHUD()
{
    TRACE_BEGIN("DestroyHUD");
    g_log.Print(LOG_SYSTEM, "Closing HUD !\n");
    delete g_visualKeeper;
    g_visualKeeper = nullptr;
    // Every pointer into the HUDs goes with them.
    g_HUDRefVisual = nullptr;
    g_lastQuad = nullptr;
    g_HUDWindow = nullptr;
    if (g_HUDList) {
        // Back to front, so HUD 0 goes last and deletes the common items; g_activeHUD names each
        // HUD while it is deleted.
        while (!g_HUDList->empty()) {
            g_activeHUD = g_HUDList->back();
            g_HUDList->pop_back();
            delete g_activeHUD;
        }
        delete g_HUDList;
        g_HUDList = nullptr;
    }
    g_activeHUD = nullptr;
    if (g_HUDAnimList) {
        for (cHUDAnim* anim : *g_HUDAnimList)
            delete anim;
        delete g_HUDAnimList;
        g_HUDAnimList = nullptr;
    }
    if (g_HUDSlotList) {
        for (tHUDSlot* slot : *g_HUDSlotList)
            delete slot;
        delete g_HUDSlotList;
        g_HUDSlotList = nullptr;
    }
    if (g_HUDHooks.destroyed)
        g_HUDHooks.destroyed();
    TRACE_END;
}

void ReloadHUD()
{
    TRACE_BEGIN("ReloadHUD");
    if (!g_activeHUD)
        return;
    g_log.Print(LOG_SYSTEM, "Reloading HUD\n");
    // Only the flags, such as hidden, survive; the order is keepState, destroy, InitHUD, the HUD
    // script, addGameItems, restoreState.
    const uint32_t flags = g_activeHUD->flags;
    if (g_HUDHooks.keepState)
        g_HUDHooks.keepState();
    DestroyHUD();
    InitHUD();
    // Without a function name or script machine the new HUD holds only the game's items.
    if (g_HUDFncName[0] && g_scriptVM)
        g_scriptVM->Execute(g_HUDFncName, -1);
    // The game's own items were made by the game, not by the HUD script.
    if (g_HUDHooks.addGameItems)
        g_HUDHooks.addGameItems();
    if (g_HUDHooks.restoreState)
        g_HUDHooks.restoreState();
    if (g_activeHUD)
        g_activeHUD->flags = flags;
    TRACE_END;
}

cHUDBase* CreateNewHUD()
{
    TRACE_BEGIN("CreateNewHUD");
    if (!g_HUDList)
        return nullptr;
    cHUDBase* hud = new cHUDBase;
    g_activeHUD = hud;
    cHUDBase::SetFont(g_boldFont);
    // Copies colour and HUD 0's common items at their own indices, with null entries elsewhere, so
    // a common item's handle matches across HUDs.
    if (!g_HUDList->empty()) {
        const cHUDBase* first = g_HUDList->front();
        hud->color = first->color;
        for (cHUDItem* item : first->items)
            hud->AddItem(item && (item->flags & QT_FLG_COMMON) ? item : nullptr, 1, -1);
        // msgItem carries over only when that entry is a common item the new HUD now holds.
        if (hud->GetItem(first->msgItem))
            hud->msgItem = first->msgItem;
    }
    g_HUDList->push_back(hud);
    hud->hudID = int(g_HUDList->size()) - 1;
    return hud;
    TRACE_END;
}

int s_CreateNewHUD()
{
    cHUDBase* hud = CreateNewHUD();
    // Plus one so that 0 can mean failure: the first HUD gives 1.
    return hud ? hud->hudID + 1 : 0;
}

void SetActiveHUD(int n)
{
    if (g_HUDList && n >= 0 && n < int(g_HUDList->size()))
        g_activeHUD = (*g_HUDList)[size_t(n)];
}

int AddItemToAll(cHUDItem* item)
{
    TRACE_BEGIN("AddItemToAll");
    if (!g_HUDList || g_HUDList->empty() || !item)
        return -1;
    // Flagged common so Place, the destructor and new HUDs treat it as shared.
    item->flags |= QT_FLG_COMMON;
    std::vector<cHUDBase*>& huds = *g_HUDList;
    // The first index that is free in every HUD.
    for (int i = 0; i < huds[0]->ItemCount(); ++i) {
        bool free = true;
        for (const cHUDBase* hud : huds)
            free = free && i < hud->ItemCount() && !hud->GetItem(i);
        if (free) {
            for (cHUDBase* hud : huds)
                hud->AddItem(item, 1, i);
            return i;
        }
    }
    // No shared hole: every HUD is padded to the longest list and appends, so counts 3 and 5 both
    // put the item at 5.
    int n = 0;
    for (const cHUDBase* hud : huds)
        n = std::max(n, hud->ItemCount());
    for (cHUDBase* hud : huds) {
        hud->SetNrItems(n);
        // AddItem recolours in each HUD, so the item ends with the last HUD's colour.
        hud->AddItem(item, 1, -1);
    }
    // The index, unless the active HUD is not in the list; the caller then treats it as not
    // placed.
    return std::find(huds.begin(), huds.end(), g_activeHUD) != huds.end() ? n : -1;
    TRACE_END;
}

void RemItemFromAll(cHUDItem* item)
{
    TRACE_BEGIN("RemItemFromAll");
    // The last HUD to let go deletes it, once.
    if (g_HUDList)
        for (int i = int(g_HUDList->size()) - 1; i >= 0; --i)
            (*g_HUDList)[size_t(i)]->RemItem(item);
    TRACE_END;
}

cHUDItem* GetHUDItem(int flags)
{
    // The colour gauge flag is tested first, so it wins when both are set.
    if (flags & QT_POS_COLGAUGE)
        return new cHUDColorGauge;
    if (flags & QT_POS_GAUGE)
        return new cHUDGauge;
    return new cHUDItem;
}

// --- Messages, sounds, shaders and animations ---

void cHUDBase::SetHUDFnc(const char* name)
{
    if (!name || !*name)
        return;
    // Names longer than 99 characters are cut; the last byte is always terminated.
    std::strncpy(g_HUDFncName, name, HUD_FNC_NAME - 1);
    g_HUDFncName[HUD_FNC_NAME - 1] = '\0';
}

void cHUDBase::SetHUDShader(const char* name)
{
    CreateShaderList();
    // An unknown name pushes shader 0; the newest entry is what AddItem gives items without a
    // shader.
    int id = g_shaderManager ? g_shaderManager->GetShaderID(name) : -1;
    if (id < 0) {
        id = 0;
    } else if (cShader* shader = g_shaderManager->GetShader(id)) {
        shader->LoadTextures();
    }
    g_HUDShaderList->push_back(id);
}

void cHUDBase::SetHUDColor(int colour)
{
    // Only items added afterwards, and NOCOLOR messages, take the new colour.
    if (g_activeHUD)
        g_activeHUD->color = uint32_t(colour);
}

void cHUDBase::SetSound(int n, const char* name)
{
    if (!g_activeHUD || n < 0 || n >= HUD_SOUNDS)
        return;
    // The new sound is made before the old is released, so a failed load keeps the old one.
    const int s = CreateHUDSound(name, HUD_SOUND_CLASS);
    if (s < 0)
        return;
    ReleaseSound(g_HUDSounds[n]);
    g_HUDSounds[n] = s;
}

void cHUDBase::SetHUDMsgID(int index)
{
    if (g_activeHUD)
        g_activeHUD->msgItem = index;
}

int cHUDBase::HUDAddText(float x, float y, const char* text, float scale, int flags)
{
    TRACE_BEGIN("cHUDBase::HUDAddText");
    if (NoActiveHUD())
        return -1;
    return AddText(new cHUDText, x, y, text, scale, flags);
    TRACE_END;
}

int cHUDBase::HUDAddTempText(float x, float y, const char* text, float scale, int flags, float lifetime,
                             int centred)
{
    if (!text)
        return -1;
    // TEMPORARY makes Update count its lifetime down and remove it.
    const int index = HUDAddText(x, y, text, scale, int(uint32_t(flags) | QT_FLG_TEMPORARY));
    if (cHUDText* item = dynamic_cast<cHUDText*>(ActiveItem(index))) {
        item->lifetime = item->maxLifetime = lifetime;
        if (centred)
            item->textFlags |= TEXT_CENTRED;
    }
    return index;
}

int cHUDBase::HUDAddMessage(const char* text)
{
    TRACE_BEGIN("cHUDBase::HUDAddMessage");
    if (NoActiveHUD())
        return -1;
    if (!text)
        text = "";
    std::vector<int> starts, lengths;
    std::vector<float> spaces;
    // Wraps the text at m_msgBoxXDim, giving each line's start, length and a space width.
    DoMultilineText(g_HUDFont, text, float(m_msgBoxXDim), MESSAGE_SCALE, starts, lengths, spaces);
    if (starts.empty()) {
        // No font to measure with: the text is one line.
        starts.push_back(0);
        lengths.push_back(int(std::strlen(text)));
        spaces.push_back(-1.0f);
    }
    int index = -1;
    for (size_t i = 0; i < starts.size(); ++i) {
        const std::string line(text + starts[i], size_t(std::min(lengths[i], MESSAGE_LINE_CHARS)));
        // Each line is its own common text at y 0; Update places it once AddMessage has given it a
        // line.
        index = HUDAddText(MESSAGE_X, 0.0f, line.c_str(), MESSAGE_SCALE, int(MESSAGE_FLAGS));
        if (index < 0 || !g_activeHUD)
            continue;
        if (cHUDText* item = dynamic_cast<cHUDText*>(g_activeHUD->GetItem(index)))
            item->spaceWidth = spaces[i];
        g_activeHUD->AddMessage(index);
    }
    // The last line's index; HUDAddColMessage colours only that line, so a message wrapped into
    // three lines gets its colour on the third alone.
    return index;
    TRACE_END;
}

int cHUDBase::HUDAddColMessage(const char* text, int colour)
{
    const int index = HUDAddMessage(text);
    if (cHUDItem* item = ActiveItem(index))
        item->SetColor(uint32_t(colour));
    return index;
}

int cHUDBase::HUDBigMessage(const char* text, int alsoAsMessage)
{
    TRACE_BEGIN("cHUDBase::HUDBigMessage");
    if (!text || !g_activeHUD)
        return -1;
    const float w = g_HUDFont ? g_HUDFont->GetStringDim(text) : 0.0f;
    // Scale 0.6 makes the text 0.6 of w wide, so subtracting 0.3 w centres it: with XRes 800 and w
    // 200 it starts at 340 and spans 120.
    const int index = AddText(new cHUDBigMessage, float(XRes / 2) - w * 0.3f, float(YRes) * 0.35f, text, 0.6f,
                              int(QT_FLG_TEMPORARY | QT_FLG_FADEIN | QT_FLG_COMMON));
    if (alsoAsMessage)
        HUDAddMessage(text);
    if (cHUDItem* item = ActiveItem(index)) {
        // Its sound plays unless the active HUD is hidden and the item is not force-drawn.
        if (!ActiveHidden() || (item->flags & QT_FLG_FORCEDRAW))
            PlaySound(HUD_SOUND_BIGMESSAGE);
        item->lifetime = item->maxLifetime = BIG_MESSAGE_LIFETIME;
        item->SetColor(0xFFFFFFFF);
    }
    return index;
    TRACE_END;
}

int cHUDBase::HUDPostMessage(const char* text, const char* sound, int colour, float delay, int flags, int anim)
{
    TRACE_BEGIN("cHUDBase::HUDPostMessage");
    // !(delay >= 0) also rejects a NaN delay; failure and success both return 0.
    if (!text || !*text || !(delay >= 0.0f) || !g_activeHUD || !g_HUDMsgQueue)
        return 0;
    cHUDMsg* msg = new cHUDMsg;
    msg->SetText(text);
    msg->color = colour ? uint32_t(colour) : g_activeHUD->color;
    if (flags & HUD_MSG_RESET) {
        g_HUDMsgDelayOffset = 0.0f;
        g_HUDMsgLastDelay = -99999.0f;
    } else if (g_HUDMsgLastSoundLen > 0.0f && delay - g_HUDMsgLastDelay < g_HUDMsgLastSoundLen) {
        // Not before the last voice has ended, and one second after it.
        g_HUDMsgDelayOffset += g_HUDMsgLastSoundLen - (delay - g_HUDMsgLastDelay) + 1.0f;
    }
    // A message without a voice leaves the length 0, so the next one does not wait.
    g_HUDMsgLastSoundLen = 0.0f;
    msg->sound = CreateHUDSound(sound, HUD_VOICE_CLASS);
    if (msg->sound >= 0)
        if (cSound* s = g_soundManager->GetSound(msg->sound))
            g_HUDMsgLastSoundLen = s->duration;
    g_HUDMsgLastDelay = delay;
    msg->flags = flags;
    msg->anim = anim;
    // Due times only grow with the offset; a reset message starts from 0 again.
    msg->dueTime = g_gameTime + g_HUDMsgDelayOffset + delay;
    g_HUDMsgQueue->Push(&msg);
    return 0;
    TRACE_END;
}

int cHUDBase::AddHUDAnim(const char* name, const char* shader, const char* sound)
{
    if (!name || !*name || !shader || !*shader || !g_HUDAnimList)
        return -1;
    cHUDAnim* anim = new cHUDAnim;
    anim->SetName(name);
    anim->SetShader(shader);
    anim->sound = CreateHUDSound(sound, HUD_SOUND_CLASS);
    g_HUDAnimList->push_back(anim);
    return int(g_HUDAnimList->size()) - 1;
}

int cHUDBase::GetHUDAnim(const char* name)
{
    if (!name || !*name || !g_HUDAnimList)
        return -1;
    for (size_t i = 0; i < g_HUDAnimList->size(); ++i)
        if ((*g_HUDAnimList)[i]->name == name)
            return int(i);
    return -1;
}

void cHUDBase::SetItemAsSlot(int index)
{
    cHUDItem* item = ActiveItem(index);
    if (!item || !g_HUDSlotList)
        return;
    // The slot starts idle and the item hidden until PlayHUDAnim shows an animation in it.
    g_HUDSlotList->push_back(new tHUDSlot{item, -1});
    item->flags |= QT_FLG_INVISIBLE;
}

// --- Items and visuals ---

int cHUDBase::HUDAddStatic(float width, float height, float x, float y, float texU0, float texV0, float texU1,
                           float texV1, int flags)
{
    TRACE_BEGIN("cHUDBase::HUDAddStatic");
    if (NoActiveHUD())
        return -1;
    // The quad visual goes into the keeper first; failure there adds no item.
    const int v = cVisualKeeper::AddVisualQuad(width, height, texU0, texV0, texU1, texV1, flags);
    if (v < 0)
        return -1;
    cHUDItem* item = GetHUDItem(flags);
    item->visual = g_visualKeeper->GetVisual(v);
    item->x = x, item->y = y;
    item->flags |= uint32_t(flags);
    return g_activeHUD->AddItem(item, 0, -1);
    TRACE_END;
}

void cHUDBase::SetUpBoxedItem(cHUDItem* item, int visual, float x, float y, float width, float height, int flags)
{
    item->visual = g_visualKeeper ? g_visualKeeper->GetVisual(visual) : nullptr;
    item->x = x, item->y = y;
    item->width = width, item->height = height;
    item->flags |= uint32_t(flags) | QT_FLG_BOXED;
}

int cHUDBase::HUDAddItem(int visual, float x, float y, float width, float height, int flags)
{
    TRACE_BEGIN("cHUDBase::HUDAddItem");
    if (!g_activeHUD || visual < 0) {
        g_log.Print(LOG_SYSTEM, "Errors creating a HUD item !\n");
        return -1;
    }
    g_log.Print(LOG_TALVER, "Adding hud item X: %f Y: %f\n", double(x), double(y));
    cHUDItem* item = GetHUDItem(flags);
    SetUpBoxedItem(item, visual, x, y, width, height, flags);
    return g_activeHUD->AddItem(item, 0, -1);
    TRACE_END;
}

int cHUDBase::HUDAddSplashText(float x, float y, const char* text, float scale, int flags, int colour)
{
    TRACE_BEGIN("cHUDBase::HUDAddSplashText");
    if (NoActiveHUD())
        return -1;
    cHUDSplashText* item = new cHUDSplashText;
    item->x = x, item->y = y;
    item->scale = scale;
    item->flags |= uint32_t(flags);
    item->SetColor(uint32_t(colour));
    if (text && *text)
        item->SetText(text);
    return Place(item);
    TRACE_END;
}

int cHUDBase::HUDAddVisual(int kind)
{
    TRACE_BEGIN("cHUDBase::HUDAddVisual");
    if (!g_activeHUD || !g_visualKeeper)
        return -1;
    // Replaces the reference visual even when creation fails, which leaves it null for the quad
    // calls.
    g_HUDRefVisual = cVisual::CreateVisual(kind);
    if (!g_HUDRefVisual) {
        g_log.Print(LOG_SYSTEM, "Unable to create visual with type: %i\n", kind);
        return -1;
    }
    return g_visualKeeper->AddVisualPtr(g_HUDRefVisual);
    TRACE_END;
}

void cHUDBase::AddQuadToVisual(int kind, float width, float height, float texU0, float texV0, float texU1,
                               float texV1, int flags)
{
    if (!g_activeHUD)
        return;
    if (!g_HUDRefVisual) {
        g_log.Print(LOG_SYSTEM, "HUDAddQuadToVisual: no reference quad found !\n");
        return;
    }
    cVisualQuad* quad = CreateVisualQuad(kind);
    if (!quad)
        return;
    quad->sizeX = width, quad->sizeY = height;
    quad->texU0 = texU0, quad->texV0 = texV0, quad->texU1 = texU1, quad->texV1 = texV1;
    quad->flags = uint32_t(flags);
    g_HUDRefVisual->AddQuadPtr(quad);
}

void cHUDBase::SetQuadParam(float p1, int p2, float p3)
{
    if (!g_activeHUD)
        return;
    if (!g_HUDRefVisual) {
        g_log.Print(LOG_SYSTEM, "HUDSetQuadParam: no reference quad found !\n");
        return;
    }
    g_HUDRefVisual->SetParam(p1, p2, p3);
}

void cHUDBase::SetMultiPar(int tip, float value)
{
    if (g_activeHUD && g_HUDRefVisual)
        g_HUDRefVisual->SetMultiPar(tip, value);
}

void cHUDBase::LinkHUDItem(int index, int which, int id)
{
    // Bad handles do nothing here and in the other ForItem natives.
    ForItem(index, &cHUDItem::Link, which, id);
}

void cHUDBase::SetParam1(int index, float value)
{
    ForItem(index, &cHUDItem::SetParam1, value);
}

void cHUDBase::SetParam2(int index, int a, int b, int c, int d)
{
    ForItem(index, &cHUDItem::SetParam2, a, b, c, d);
}

void cHUDBase::SetParam3(int index, float value)
{
    ForItem(index, &cHUDItem::SetParam3, value);
}

void cHUDBase::SetAnimParam(int index, int kind, float a, float b, float c)
{
    ForItem(index, &cHUDItem::SetAnimParam, kind, a, b, c);
}

void cHUDBase::SetAnimFlags(int index, int flags)
{
    ForItem(index, &cHUDItem::SetAnimFlags, flags);
}

void cHUDBase::HUDItemSound(int index, int which, const char* name)
{
    ForItem(index, &cHUDItem::SetSound, which, name);
}

void cHUDBase::HUDSetDim(int index, float width, float height)
{
    if (cHUDItem* item = ActiveItem(index))
        item->width = width, item->height = height;
}

int cHUDBase::SetAsSubitemTo(int index, int parentIndex)
{
    cHUDItem* item = ActiveItem(index);
    cHUDItem* parent = ActiveItem(parentIndex);
    // An item cannot become its own subitem; bad handles give -1.
    if (!item || !parent || item == parent)
        return -1;
    return parent->AddSubItem(item);
}

void cHUDBase::SetVisParam3(int index, float value)
{
    cVisual* visual = KeptVisual(index);
    if (visual && visual->quad)
        visual->quad->SetParam3(value);
}

void cHUDBase::SetVisAnimParam(int index, int kind, float a, float b, float c)
{
    ForVisual(index, &cVisual::SetAnimParam, kind, a, b, c);
}

void cHUDBase::SetVisAnimFlags(int index, int flags)
{
    ForVisual(index, &cVisual::SetAnimFlags, flags);
}

void ConnectHUDToWorld()
{
    // The world starts and ends the HUDs and posts messages through these hooks; the lambda drops
    // HUDPostMessage's result.
    g_worldHooks.initHUD = &InitHUD;
    g_worldHooks.destroyHUD = &DestroyHUD;
    g_worldHooks.postMessage = [](const char* text, const char* sound, int colour, float delay, int flags,
                                  int anim) { cHUDBase::HUDPostMessage(text, sound, colour, delay, flags, anim); };
}
