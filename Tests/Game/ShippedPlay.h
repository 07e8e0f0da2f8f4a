// The shipped levels played through the game frame by scripted pilots: the campaign started on
// the scripts of the sources, with a level's files and the ships the build made beside it.
#pragma once

#include "GameScriptFixture.h"

#include <cstdint>
#include <string>

// Every level folder's scripts as shipped, the build's node files beside them, and every ship and
// prop mesh of the build.
std::map<std::string, std::string> ShippedLevelFiles();

// Where the selected target leads in the world this frame, as a point of the camera's screen: false
// without a target whose lead lies in front.
bool WorldLead(const cCamera& cam, tPoint2& at);

class ShippedPlay : public GameScriptTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartShippedCampaign(ShippedLevelFiles())); }
    // The level loaded afresh with the generator seeded, ready for its first frame.
    void Begin(const char* level, uint32_t seed);
    // One game frame, of 20 ms unless told.
    void Frame(float dt = 0.02f)
    {
        app.UpdateInput();
        app.Update(dt);
        app.RenderFrame();
    }
    bool Ended() const { return std::string(g_mapName) == "MapMenu"; }
    bool Won() const { return Ended() && m_win == 1 && m_loose == 0; }
    // The level's ships of a faction that have not been destroyed.
    static std::vector<cObjShip*> Side(int faction);
    // The ship's share of its hull; 0 once it is dying or gone (its object ID left or reused).
    static float HullShare(const cBaseEntity* ship, int id);

    bool loaded = false;
};
