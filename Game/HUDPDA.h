// The player's status window: a HUD item that opens and closes with a key and shows the
// campaign's shot and kill counters, and the multi-line text it shows them with.
#pragma once
#include "Interface/HUDText.h"

#include <string>
#include <vector>

// One line of a multi-line text; an empty text takes a line's height and draws nothing.
struct cTextLine {
    std::string text;
    float x = 0.0f;
};

enum : uint32_t { TEXT_RIGHT = 0x8 };

// A text split at line breaks, each line left-aligned, centred or right-aligned in the width.
class cHUDMultiText : public cHUDText {
public:
    void Draw() override;
    void SetText(const char* newText) override;
    void ResetText() { lines.clear(); }

    std::vector<cTextLine> lines;
};

class cHUDPDAItem : public cHUDItem {
public:
    // Leaves g_pdaItem and g_pdaIndex unset when it goes with its HUD.
    ~cHUDPDAItem() override;
    // Nothing while the window is closed: it shows only through its visual's show and hide.
    void Draw() override;
    void InitialSetup() override;
    // Kept as well: a text given before the first update shows once the statistics item exists.
    void SetText(const char* newText) override;

    float titleX = 0.0f, titleY = 0.0f;
    float textX = 0.0f, textY = 0.0f;
    float textW = 0.0f, textH = 0.0f;
    cHUDMultiText* statsText = nullptr; // owned by the HUDs
    int setupDone = 0;
    std::string shownText;
};

// The pilot's counters: this level's and the campaign's so far, in the order the window lists them:
// primary fires, primary hits, secondary fires, secondary hits, ships and subsystems destroyed.
struct tPilotCounters {
    int level[6] = {};
    int total[6] = {};
};

// The player's handle on the window.
class cHUDPDA {
public:
    // Closes the window while it opens or is open; otherwise opens it with fresh counters.
    void Toggle();
    // The window's text for the counters.
    static std::string StatsText(const tPilotCounters& counters);

    // Script functions.
    static int HUDAddPDA(int visual, float x, float y, float w, float h, int flags);
    static void HUDPDAProps(float titleX, float titleY, float textX, float textY, float textW, float textH);

    // Where the counters come from; without them the window opens with its previous text.
    const tPilotCounters* counters = nullptr;
};

// The window made by the last HUDAddPDA, and its index in the HUD it went into.
extern cHUDPDAItem* g_pdaItem;
extern int g_pdaIndex;

// Registers the window's script functions; the game's export function calls it.
void HUDPDAExport();
