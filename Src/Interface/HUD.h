// The HUD set: several HUDs, one active, each an ordered list of items whose index is the
// scripts' handle. Items common to all HUDs sit at the same index in each. Also the five
// message lines, the big message, the queue of delayed (voiced) messages, the HUD sounds and
// shaders, and named animations shown in slot items.
#pragma once
#include "Interface/HUDItem.h"

#include <cstdint>
#include <string>
#include <vector>

class cFont;
template <class T>
class cPriorityQueue;

enum { HUD_SOUND_SELECT = 0, HUD_SOUND_MISSELECT = 1, HUD_SOUND_NEWMESSAGE = 2, HUD_SOUND_BIGMESSAGE = 3 };
enum { HUD_MSG_BIGTOO = 1, HUD_MSG_NOCOLOR = 2, HUD_MSG_RESET = 4 };
// Sound classes of HUD sounds and of voiced messages.
enum { HUD_SOUND_CLASS = 1, HUD_VOICE_CLASS = 3 };
enum { HUD_MSG_LINES = 5, HUD_SOUNDS = 4, HUD_FNC_NAME = 100 };

// A delayed message waiting for its time.
class cHUDMsg {
public:
    cHUDMsg() = default;
    cHUDMsg(const cHUDMsg&) = delete;
    cHUDMsg& operator=(const cHUDMsg&) = delete;
    // Keeps the current text for an empty or missing one.
    void SetText(const char* newText);

    std::string text;
    uint32_t color = 0xFFFFFFFF;
    float dueTime = 0.0f;
    int flags = 0;
    int anim = -1;
    int sound = -1;
};

// A named animation: a shader whose stages animate once, and a sound.
class cHUDAnim {
public:
    cHUDAnim() = default;
    ~cHUDAnim();
    cHUDAnim(const cHUDAnim&) = delete;
    cHUDAnim& operator=(const cHUDAnim&) = delete;
    void SetName(const char* newName);
    // Unknown names use shader 0; the textures load now.
    void SetShader(const char* shaderName);

    std::string name;
    int shaderID = -1;
    int sound = -1;
};

// An item that shows animations; anim is -1 while it is idle.
struct tHUDSlot {
    cHUDItem* item;
    int anim;
};

class cHUDBase {
public:
    cHUDBase();
    // Deletes the items it owns: its own, and the common ones when it is HUD 0.
    virtual ~cHUDBase();
    cHUDBase(const cHUDBase&) = delete;
    cHUDBase& operator=(const cHUDBase&) = delete;

    virtual void Draw();
    virtual void Update(float dt);

    // The index the item got; see AddItemToAll for the common ones.
    int AddItem(cHUDItem* item, int useGivenIndex, int index);
    void SetNrItems(int n);
    // Empties the item's entries and deletes it when this HUD owns it.
    void RemItem(cHUDItem* item);
    // Empties the item's entries, deleting nothing; 1 when it held the item.
    int DetachItem(cHUDItem* item);
    void AddMessage(int index);
    // Shows a due delayed message and deletes it; the index of its (last) line.
    int PostMessage(cHUDMsg* msg);

    int ItemCount() const { return int(items.size()); }
    // The item at the index, or null for an empty entry or an index outside the list.
    cHUDItem* GetItem(int index) const;
    int Hidden() const { return (flags & 1) != 0; }

    std::vector<cHUDItem*> items;
    uint32_t color = 0xFF00C800;
    int msgItem = -1;
    uint32_t flags = 0;
    int setupDone = 0;
    int hudID = -1;

    // The active HUD's state as its items see it.
    static int ActiveHidden();
    static cVisual* MessageVisual();

    static void SetFont(cFont* font);
    static void CreateShaderList();
    static void PlaySound(int n);
    static void PlayHUDAnim(int n, int soundOnly);
    // Gives a new item the keeper's visual (none past its list), its rectangle and its flags, drawn boxed.
    static void SetUpBoxedItem(cHUDItem* item, int visual, float x, float y, float width, float height, int flags);
    static int HUDAddTempText(float x, float y, const char* text, float scale, int flags, float lifetime,
                              int centred);

    // Script natives.
    static void SetHUDFnc(const char*);
    static void SetHUDShader(const char*);
    static void SetHUDColor(int);
    static int HUDAddStatic(float, float, float, float, float, float, float, float, int);
    static int HUDAddText(float, float, const char*, float, int);
    static int HUDAddSplashText(float, float, const char*, float, int, int);
    static int HUDAddMessage(const char*);
    static int HUDBigMessage(const char*, int);
    static int HUDAddColMessage(const char*, int);
    static int HUDPostMessage(const char*, const char*, int, float, int, int);
    static void LinkHUDItem(int, int, int);
    static void SetParam1(int, float);
    static void SetParam2(int, int, int, int, int);
    static void SetParam3(int, float);
    static void SetAnimParam(int, int, float, float, float);
    static void SetAnimFlags(int, int);
    static void SetVisParam3(int, float);
    static void SetVisAnimParam(int, int, float, float, float);
    static void SetVisAnimFlags(int, int);
    static void SetSound(int, const char*);
    static int HUDAddVisual(int);
    static void AddQuadToVisual(int, float, float, float, float, float, float, int);
    static void SetQuadParam(float, int, float);
    static void SetMultiPar(int, float);
    static int HUDAddItem(int, float, float, float, float, int);
    static void HUDItemSound(int, int, const char*);
    static void HUDSetDim(int, float, float);
    static int SetAsSubitemTo(int, int);
    static void SetHUDMsgID(int);
    static int AddHUDAnim(const char*, const char*, const char*);
    static int GetHUDAnim(const char*);
    static void SetItemAsSlot(int);
};

// Makes the keeper, the lists and a first HUD where missing.
void InitHUD();
// Deletes every HUD with its items, visuals, animations, slots and queued messages.
void DestroyHUD();
// Destroys and rebuilds the HUDs by running the HUD script again; the hidden flag survives, and
// the game carries its items' state over through g_HUDHooks.
void ReloadHUD();
// A new HUD, made active, with the common items of HUD 0; null without a HUD set.
cHUDBase* CreateNewHUD();
// Native "CreateNewHUD": a non-zero handle (the HUD's index plus one), 0 without a HUD set.
int s_CreateNewHUD();
void SetActiveHUD(int n);
// Puts the item at one index in every HUD; that index, or -1.
int AddItemToAll(cHUDItem* item);
// Takes the item out of every HUD and deletes it once.
void RemItemFromAll(cHUDItem* item);
// Lets the location start and end the HUDs and post its messages to them.
void ConnectHUDToWorld();
// The item factory of the flags: colour gauge, gauge or plain item.
cHUDItem* GetHUDItem(int flags);

// What the game adds to the HUDs itself, and what it holds that points into them. Each may be
// null.
struct tHUDHooks {
    void (*addGameItems)(); // after a reload has run the HUD script again
    void (*destroyed)();    // the HUDs are gone: drop pointers and item indices into them
    void (*keepState)();    // a reload is about to destroy the HUDs: keep what the game's items show
    void (*restoreState)(); // after addGameItems: the new items take up what was kept
};
extern tHUDHooks g_HUDHooks;

extern cHUDBase* g_activeHUD;
extern std::vector<cHUDBase*>* g_HUDList;
extern int g_HUDMsgLines[HUD_MSG_LINES];
extern int g_HUDSounds[HUD_SOUNDS];
extern cPriorityQueue<cHUDMsg>* g_HUDMsgQueue;
extern float g_HUDMsgDelayOffset;
extern float g_HUDMsgLastSoundLen;
extern float g_HUDMsgLastDelay;
extern std::vector<int>* g_HUDShaderList;
extern char g_HUDFncName[HUD_FNC_NAME];
extern std::vector<cHUDAnim*>* g_HUDAnimList;
extern std::vector<tHUDSlot*>* g_HUDSlotList;
extern cVisual* g_HUDRefVisual;
// The window over the middle of the HUD (the game's status window): while it is not hidden the
// big message stands just above it, not across its text. Null for none; its owner clears it.
extern cHUDItem* g_HUDWindow;

// Width of the HUD's message box, read by HUDAddMessage.
extern int m_msgBoxXDim;
