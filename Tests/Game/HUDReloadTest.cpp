// What a rebuild of the HUDs keeps of the level's HUD places, and for how long.
#include <gtest/gtest.h>

#include "HUDGameItems.h"
#include "HUDReload.h"
#include "HUDTimer.h"

#include "Interface/HUD.h"

#include <cstring>

namespace {

void SetPlaces()
{
    HUDtrgImage = 3;
    HUDradX = 500.0f;
    HUDtimerX = 670.0f;
    std::strcpy(g_HUDFncName, "LevelHUD");
}

bool PlacesKept()
{
    return HUDtrgImage == 3 && HUDradX == 500.0f && HUDtimerX == 670.0f && std::strcmp(g_HUDFncName, "LevelHUD") == 0;
}

bool PlacesForgotten()
{
    return HUDtrgImage == -1 && HUDradX == 0.0f && HUDtimerX == 0.0f && g_HUDFncName[0] == '\0';
}

}  // namespace

// The rebuild's own teardown keeps the places for the HUD script it runs next; the level's end
// then forgets them, also after a rebuild that ended without that teardown.
TEST(HUDReload, OnlyTheRebuildsOwnTeardownKeepsTheLevelsHUDPlaces)
{
    SetPlaces();
    KeepHUDState();
    ForgetHUDPlaces();
    EXPECT_TRUE(PlacesKept()) << "the rebuild's teardown";
    RestoreHUDState();
    ForgetHUDPlaces();
    EXPECT_TRUE(PlacesForgotten()) << "the level's end after a whole rebuild";

    SetPlaces();
    KeepHUDState();
    RestoreHUDState();
    ForgetHUDPlaces();
    EXPECT_TRUE(PlacesForgotten()) << "the level's end after a rebuild that had no teardown";
}
