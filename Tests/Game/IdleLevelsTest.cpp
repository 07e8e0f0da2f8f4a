// The shipped levels with nothing pressed from their start: none wins itself.
#include "PersonsHand.h"
#include "ShippedPlay.h"

// Each level played five times with no input at all, through the game frame, until it ends, the
// pilot's ship is gone (then nothing can win it) or its clock has run out. None is won; a level
// with an opening gives the pilot the time to look around: its hull share after that opening.
TEST_F(ShippedPlay, NoLevelIsWonWithNothingPressed)
{
    struct tRow {
        const char* level;
        float opening;  // seconds of the opening, or 0
        float hull;     // the share of the hull left at its end
    };
    const tRow rows[] = {
        {"Dogfight", 5.0f, 0.9f},
        {"Escort", 0.0f, 0.0f},
        {"Crossing", 0.0f, 0.0f},
    };
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    const int limit = 310 * 50;  // the five minutes of the clock, and the end it makes
    for (const tRow& row : rows)
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(std::string(row.level) + " seed " + std::to_string(seed));
            ASSERT_NO_FATAL_FAILURE(Begin(row.level, seed));
            cBaseEntity* pilot = g_player;
            ASSERT_NE(pilot, nullptr) << log.FileText();
            int frames = 0;
            float hull = 1.0f;
            for (; frames < limit && !Ended() && !(g_gameFlags & GAME_PLAYERGONE); ++frames) {
                seat.input.Hold({});
                Frame();
                if (frames + 1 == int(row.opening * 50.0f))
                    hull = pilot->m_hull / pilot->m_maxHull;
            }
            const bool gone = g_gameFlags & GAME_PLAYERGONE;
            const std::string opening =
                row.opening > 0.0f ? ", hull after the opening " + std::to_string(int(hull * 100.0f)) + " %" : "";
            std::printf("%s, seed %u, idle: %s after %.1f s; %d shots, %d hits, %d kills%s\n", row.level, seed,
                        Won() ? "won" : gone ? "lost (the pilot's ship destroyed)" : Ended() ? "lost" : "undecided",
                        frames * 0.02f, app.profile.levelCounters[0], app.profile.levelCounters[1],
                        app.profile.levelCounters[4], opening.c_str());
            EXPECT_FALSE(Won());
            EXPECT_TRUE(Ended() || gone) << "lost by the clock's end at the latest";
            if (row.opening > 0.0f) {
                EXPECT_GE(hull, row.hull) << "after " << row.opening << " s";
            }
            g_gameFlags = 0;
        }
}

// The Escort with nothing pressed, at each frame step the game meets: through its first ten
// seconds the raiders are still on their way, so the Halcyon keeps most of its hull, and a pilot
// who flies out at once meets them before they have done it much harm.
TEST_F(ShippedPlay, TheEscortsHalcyonKeepsMostOfItsHullThroughItsFirstTenSeconds)
{
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    for (int perSecond : {20, 30, 50, 60, 120}) {
        SCOPED_TRACE(std::to_string(perSecond) + " frames a second");
        ASSERT_NO_FATAL_FAILURE(Begin("Escort", 1));
        cBaseEntity* halcyon = g_location->GetShip("Halcyon");
        ASSERT_NE(halcyon, nullptr);
        for (int frame = 0; frame < 10 * perSecond && !Ended(); ++frame) {
            seat.input.Hold({});
            Frame(1.0f / float(perSecond));
        }
        ASSERT_FALSE(Ended());
        EXPECT_GE(halcyon->m_hull / halcyon->m_maxHull, 0.8f);
        g_gameFlags = 0;
    }
}

// A run written plainly, the Escort left alone at 90 frames a second until it ends on a person's
// screen: the recording renderer and the HUD's font hold the frame last drawn and no more (the same
// frame drawn again records as much, not twice as much).
TEST_F(ShippedPlay, ARunKeepsOnlyTheFrameLastDrawn)
{
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    tPersonsScreen screen(render);
    ASSERT_NO_FATAL_FAILURE(Begin("Escort", 1));
    const int limit = 310 * 90;
    int frame = 0;
    for (; frame < limit && !Ended(); ++frame) {
        seat.input.Hold({});
        Frame(1.0f / 90.0f);
        if (frame != 30 * 90)
            continue;
        const auto counts = [&] {
            return std::vector<size_t>{render.triangles.size(), render.triangles3D.size(), render.lines3D.size(),
                                       render.selects.size(), render.flushes.size(), screen.font.texts.size()};
        };
        const std::vector<size_t> once = counts();
        app.RenderFrame();
        EXPECT_EQ(counts(), once) << "triangles, world triangles, lines, shaders, flushes, texts";
        for (size_t n : once)
            EXPECT_GT(n, 0u) << "something of each drawn";
    }
    EXPECT_TRUE(Ended()) << "after " << frame << " frames";
}
