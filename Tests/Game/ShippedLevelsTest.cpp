// The shipped levels as a pilot meets them, flown through the game frame on the build's data.
#include "GameScriptFixture.h"

#include <functional>

class ShippedLevels : public GameScriptTest {
protected:
    void SetUp() override
    {
        Boot(ZD_BINARY_DIR "/Data");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(seat.input.ready);
        InitHUD();
        StoreMapName("MapMenu");
        app.state = STATE_LOAD;
        Frames(5, InGame("MapMenu"));
    }
    void TearDown() override
    {
        m_win = m_loose = 0;
        gEventFlags = 0;
        GameScriptTest::TearDown();
    }
    // Game frames of 0.05 s, with no key held but the given ones, until the condition holds.
    void Frames(int n, const std::function<bool()>& until = [] { return false; }, std::vector<int> down = {})
    {
        for (int i = 0; i < n && !until(); ++i) {
            seat.input.Hold(down);
            app.frameTime = 0.05f;
            app.Step();
        }
    }
    static std::function<bool()> InGame(const char* map)
    {
        return [=] { return g_mainApp->state == STATE_GAME && strcasecmp(g_mapName, map) == 0; };
    }
    // The level loaded from the menu map and flown for a second.
    void Fly(const char* level)
    {
        m_win = m_loose = 0;
        cMenuBase::CloseMenu();  // as "Launch" closes it
        cMainApp::SetMap(level);
        Frames(10, InGame(level));
        ASSERT_TRUE(InGame(level)()) << log.FileText();
        Frames(20);
        ASSERT_NE(dynamic_cast<cObjPlayer*>(g_player), nullptr);
    }

    tPilotSeat seat{0};
    static constexpr const char* kLevels[] = {"Dogfight", "Escort", "Crossing", "Level1"};
};

// The world runs on behind the lost ship's page: the Halcyon still docks, the freighter still
// reaches the relay, a trigger still calls the level won. Once the player's ship is destroyed
// (the gunner's turret in the crossing too) whatever ends the level loses it.
TEST_F(ShippedLevels, EachIsLostOnceThePlayersShipIsDestroyedWhateverWinsItLater)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        ASSERT_NO_FATAL_FAILURE(Fly(level));
        g_player->InflictDamage(1.0e7f, nullptr, nullptr, nullptr);
        Frames(100, [] { return (g_gameFlags & GAME_PLAYERGONE) != 0; });
        ASSERT_TRUE(g_gameFlags & GAME_PLAYERGONE) << "the wreck is gone";
        EXPECT_TRUE(seat.menu->IsOpen()) << "on the lost ship's page";
        Frames(40);
        EXPECT_EQ(m_win + m_loose, 0) << "the level runs on behind the lost ship's page";
        // The level's win comes: the Halcyon's landing ends (its win follows 12 s on), or the
        // win trigger fires.
        if (std::string(level) == "Escort")
            gEventFlags |= 2;
        else
            g_location->TriggerObj(nullptr, TRGEV_HUD_WINGAME, -1, nullptr);
        Frames(400, InGame("MapMenu"));
        ASSERT_TRUE(InGame("MapMenu")()) << "the level ended";
        EXPECT_EQ(m_win, 0);
        EXPECT_EQ(m_loose, 1);
    }
}

// Every level's HUD has the status window, on the screen, and P opens it on the pilot's record,
// the gunner's seat's as well.
TEST_F(ShippedLevels, EachHasTheStatusWindowThatPOpens)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        ASSERT_NO_FATAL_FAILURE(Fly(level));
        ASSERT_NE(g_pdaItem, nullptr);
        cHUDPDAItem* pda = g_pdaItem;
        EXPECT_GE(pda->x, 0.0f);
        EXPECT_GE(pda->y, 0.0f);
        EXPECT_LE(pda->x + pda->width, float(XRes));
        EXPECT_LE(pda->y + pda->height, float(YRes));
        app.profile.levelCounters[0] = 7;
        Frames(2, [] { return false; }, {0x19});
        Frames(2);
        ASSERT_NE(pda->statsText, nullptr);
        ASSERT_FALSE(pda->statsText->lines.empty());
        EXPECT_EQ(pda->statsText->lines[0].text, "Primary fires: 7");
        cMainApp::SetMap("MapMenu");
        Frames(10, InGame("MapMenu"));
    }
}
