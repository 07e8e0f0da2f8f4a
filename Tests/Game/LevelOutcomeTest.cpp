// How the shipped levels end for a pilot whose ship is destroyed.
#include "GameScriptFixture.h"

// The world runs on behind the lost ship's page: the Halcyon still docks, the freighter still
// reaches the relay, a trigger still calls the level won. Once the player's ship is destroyed
// (the gunner's turret in the crossing too) whatever ends the level loses it.
TEST_F(GameScriptTest, EveryShippedLevelIsLostOnceThePlayersShipIsDestroyedWhateverWinsItLater)
{
    Boot(ZD_BINARY_DIR "/Data");
    ASSERT_FALSE(HasFatalFailure());
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    auto frames = [&](int n, const std::function<bool()>& until) {
        for (int i = 0; i < n && !until(); ++i) {
            seat.input.Hold({});
            app.frameTime = 0.05f;
            app.Step();
        }
    };
    auto inGame = [&](const char* map) {
        return [=] { return app.state == STATE_GAME && strcasecmp(g_mapName, map) == 0; };
    };
    InitHUD();
    StoreMapName("MapMenu");
    app.state = STATE_LOAD;
    frames(5, inGame("MapMenu"));
    for (const char* level : {"Dogfight", "Escort", "Crossing", "Level1"}) {
        SCOPED_TRACE(level);
        m_win = m_loose = 0;
        cMainApp::SetMap(level);
        frames(10, inGame(level));
        ASSERT_TRUE(inGame(level)()) << log.FileText();
        frames(20, [] { return false; });
        ASSERT_NE(dynamic_cast<cObjPlayer*>(g_player), nullptr);
        g_player->InflictDamage(1.0e7f, nullptr, nullptr, nullptr);
        frames(100, [] { return (g_gameFlags & GAME_PLAYERGONE) != 0; });
        ASSERT_TRUE(g_gameFlags & GAME_PLAYERGONE) << "the wreck is gone";
        frames(40, [] { return false; });
        EXPECT_EQ(m_win + m_loose, 0) << "the level runs on behind the lost ship's page";
        // The level's win comes: the Halcyon's landing ends (its win follows 12 s on), or the
        // win trigger fires.
        if (std::string(level) == "Escort")
            gEventFlags |= 2;
        else
            g_location->TriggerObj(nullptr, TRGEV_HUD_WINGAME, -1, nullptr);
        frames(400, inGame("MapMenu"));
        ASSERT_TRUE(inGame("MapMenu")()) << "the level ended";
        EXPECT_EQ(m_win, 0);
        EXPECT_EQ(m_loose, 1);
    }
    m_win = m_loose = 0;
    gEventFlags = 0;
}
