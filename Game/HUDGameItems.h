// The game's own HUD items: the target selection, the radar and the status indicator.
#pragma once
#include "Core/Vector.h"
#include "Interface/HUDItem.h"
#include "Render/Render.h"

#include <cstdint>
#include <string>
#include <vector>

class cBaseEntity;
class cCamera;
class cFXGlow;

enum { HUD_SELECTION_USERING = 1, HUD_SELECTION_DRAWFX = 2 };

// Script settings of these items (the game's export function registers them).
extern int g_selFlags;
extern int HUDtrgLock, HUDtrgBase, HUDtrgGauge, HUDtrgImage;
extern float HUDradSize, HUDradX, HUDradY;
extern int HUDIndArr;
extern float HUDIndXS, HUDIndYS, HUDIndSX, HUDIndSY, HUDIndMX, HUDIndMY, HUDIndPY;

// Colours by faction number (index 1 also marks hostiles); the selection item owns them.
extern std::vector<uint32_t>* g_factionColors;
extern float g_screenCenterX, g_screenCenterY;
// Arrow length, half-width and the texture coordinates of its tip and base corners.
extern float g_targetDir[8];
extern float g_missionGlowSize;
extern uint32_t g_missionGlowColor;
extern std::string g_missionGlowShader;
// Item indices, one per status bit, that the indicator shows and hides.
extern std::vector<int>* g_indElements;

// The colour of an entity: by its faction, red when hostile to the player, white when no ship.
uint32_t FactionColor(cBaseEntity* e);
// A world point on the screen, as pixels from the centre with y upward; far off for a point at the eye.
tPoint2 ProjectOffset(const cCamera& cam, const tVector3& q);

class cHUDSelection : public cHUDItem {
public:
    cHUDSelection();
    ~cHUDSelection() override;
    // Draws the marks; the script-made markers are placed first (again, when PlaceTargetMarks did).
    void Draw() override;
    // Shows and places the lead and lock markers and the target's items for this frame's camera;
    // the target, or null.
    cBaseEntity* PlaceMarks();
    void Link(int which, int id) override;
    // Appends a faction colour; the first argument is not used.
    virtual void SetParam1(float, uint32_t colour);

    void DrawSelection(cBaseEntity* e, uint32_t colour);

    static void SetTargetDir(float a, float b, float c, float d, float e, float f, float g, float h);
    static void SetMisGlow(float size, int colour, const char* shader);

    const uint32_t* targetLink = nullptr;
    const uint32_t* missionLink = nullptr;
    cFXGlow* missionGlow = nullptr;
    cBaseEntity* lastMission = nullptr;
    int targetIsShip = 0;
};

// The level's HUD items come before the selection in the HUD's order, so the active HUD's selection
// places its markers before the HUD draws, or they would show where the target was a frame ago.
void PlaceTargetMarks();

class cHUDRadar : public cHUDItem {
public:
    cHUDRadar();
    void Draw() override;
    // Where an entity lands on the radar, and the half size of its square.
    static tPoint2 Place(const cCamera& cam, const tVector3& pos);
};

class cHUDIndicator : public cHUDItem {
public:
    cHUDIndicator();
    ~cHUDIndicator() override;
    void Draw() override;
    static void AddElement(int item);
};
