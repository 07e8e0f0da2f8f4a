// The shipped levels as a pilot meets them, flown through the game frame on the build's data.
#include "GameScriptFixture.h"
#include "PersonsHand.h"

#include "Render/Font.h"

#include <cstring>
#include <functional>
#include <memory>

class ShippedLevels : public GameScriptTest {
protected:
    void SetUp() override
    {
        Boot(ZD_BINARY_DIR "/Data");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(seat.input.ready);
        // The factions' groups, as the game makes them: a group's end wins or loses a level.
        ConnectGroupsToWorld();
        groupsConnected = true;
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

    // Back on the menu map, however the level went.
    void Leave()
    {
        if (!InGame("MapMenu")()) {
            cMainApp::SetMap("MapMenu");
            Frames(10, InGame("MapMenu"));
        }
    }
    static bool Lost() { return InGame("MapMenu")() && m_loose == 1 && m_win == 0; }
    // The ships of a faction, fighters and capital ships, the player's own left out.
    static std::vector<cObjShip*> Side(int faction)
    {
        std::vector<cObjShip*> ships;
        if (!g_location || !g_location->factions || faction > g_location->factions->last)
            return ships;
        iWorldFaction* side = g_location->factions->items[faction];
        for (cPtrArray<cBaseEntity>* list : {side ? side->Fighters() : nullptr, side ? side->Capitals() : nullptr})
            for (int i = 0; list && i <= list->last; ++i)
                if (auto* ship = dynamic_cast<cObjShip*>(list->items[i]); ship && ship != g_player)
                    ships.push_back(ship);
        return ships;
    }

    tPilotSeat seat{0};
    static constexpr const char* kLevels[] = {"Dogfight", "Escort", "Crossing", "Level1"};
};

// The ways a level can end lost. The debriefing has one loss text per level, so it must fit each.
enum tLoss { LOSS_ABORTED, LOSS_SHOT_DOWN, LOSS_CLOCK, LOSS_WARD };
const char* const kLossNames[] = {"Abort Mission", "the pilot's ship destroyed, then Abort Mission",
                                  "the mission clock run out", "the ships the pilot guards destroyed"};

// Each way is played through the game frame on every shipped level; where it loses the level, the
// level's loss text must name it, and it names no way the level is not lost. (A pilot's ship can
// be destroyed only where a hostile ship flies; the clock is run out by jumping the game clock and
// the HUD timer to their ends; the guarded ships are the player's side's.)
TEST_F(ShippedLevels, EachLossTextNamesEveryWayTheLevelIsLost)
{
    const std::map<std::string, std::map<tLoss, const char*>> says = {
        {"Level1", {{LOSS_ABORTED, "aborted the mission"}, {LOSS_CLOCK, "window closed"}}},
        {"Dogfight",
         {{LOSS_ABORTED, "aborted the mission"}, {LOSS_SHOT_DOWN, "fighter was shot down"},
          {LOSS_CLOCK, "five minutes ran out"}}},
        {"Escort",
         {{LOSS_ABORTED, "aborted the mission"}, {LOSS_SHOT_DOWN, "fighter was shot down"},
          {LOSS_CLOCK, "did not dock within five minutes"}, {LOSS_WARD, "Halcyon was destroyed"}}},
        {"Crossing",
         {{LOSS_ABORTED, "aborted the mission"}, {LOSS_SHOT_DOWN, "turret was destroyed"},
          {LOSS_WARD, "broke the freighter apart"}}},
    };
    for (const char* level : kLevels) {
        cLevelInfo info;
        info.SetName(level);
        info.ReadDescription();
        ASSERT_NE(info.looseText, nullptr) << level;
        const std::string text = info.looseText;
        for (tLoss way : {LOSS_ABORTED, LOSS_SHOT_DOWN, LOSS_CLOCK, LOSS_WARD}) {
            SCOPED_TRACE(std::string(level) + ", " + kLossNames[way]);
            ASSERT_NO_FATAL_FAILURE(Fly(level));
            switch (way) {
            case LOSS_ABORTED:
                cMainApp::s_LooseGame();
                break;
            case LOSS_SHOT_DOWN:
                if (Side(1).empty())
                    break;
                g_player->InflictDamage(1.0e7f, nullptr, nullptr, nullptr);
                Frames(100, [] { return (g_gameFlags & GAME_PLAYERGONE) != 0; });
                cMainApp::s_LooseGame();
                break;
            case LOSS_CLOCK:
                if (g_hudTimer && g_hudTimer->timerMode == TIMER_DOWN)
                    g_hudTimer->timerTime = 0.05f;
                g_gameTime += 3600.0f;
                Frames(40, Lost);
                break;
            case LOSS_WARD:
                for (cObjShip* ship : Side(0))
                    ship->InflictDamage(1.0e9f, nullptr, nullptr, nullptr);
                Frames(600, Lost);
                break;
            }
            Frames(10, InGame("MapMenu"));
            const auto named = says.at(level).find(way);
            const bool listed = named != says.at(level).end();
            if (Lost()) {
                EXPECT_TRUE(listed) << "the level is lost this way: its loss text must say so\n" << text;
                if (listed) {
                    EXPECT_NE(text.find(named->second), std::string::npos) << text;
                }
            } else {
                EXPECT_FALSE(listed) << "the loss text names a way the level is not lost";
            }
            Leave();
        }
    }
}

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
        const int turned = Occurrences(log.FileText(), "The player's ship was lost: the level is lost");
        Frames(400, InGame("MapMenu"));
        ASSERT_TRUE(InGame("MapMenu")()) << "the level ended";
        EXPECT_EQ(m_win, 0);
        EXPECT_EQ(m_loose, 1);
        EXPECT_EQ(Occurrences(log.FileText(), "The player's ship was lost: the level is lost"), turned + 1)
            << "the win that came after the ship was lost is what turned to a loss";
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

// Beacon Run's three minutes are on its mission clock: it counts down at the top right from the
// start, nothing but its end loses the level (a posted loss would fire once the game clock jumps
// an hour on), and left alone the level is lost when it reads 0, 180 s in.
TEST_F(ShippedLevels, TheBeaconRunsClockShowsItsThreeMinutesAndItsEndLosesIt)
{
    ASSERT_NO_FATAL_FAILURE(Fly("Level1"));
    ASSERT_NE(g_hudTimer, nullptr);
    EXPECT_EQ(g_hudTimer->timerMode, TIMER_DOWN);
    EXPECT_NEAR(g_hudTimer->timerTime, 179.0f, 0.2f);
    const auto& items = g_activeHUD->items;
    EXPECT_NE(std::find(items.begin(), items.end(), g_hudTimer), items.end()) << "in the HUD that is drawn";
    EXPECT_GT(HUDtimerX, XRes * 0.5f);
    EXPECT_LT(HUDtimerX, float(XRes) - 40.0f);
    EXPECT_GT(HUDtimerY, 0.0f);
    EXPECT_LT(HUDtimerY, YRes * 0.2f);

    g_gameTime += 3600.0f;
    Frames(40, Lost);
    EXPECT_FALSE(Lost()) << "only the clock's end loses the level";
    ASSERT_NE(g_hudTimer, nullptr);
    g_hudTimer->timerTime = 0.5f;
    Frames(40, Lost);
    EXPECT_TRUE(Lost()) << "the clock's end loses it";
    Leave();

    ASSERT_NO_FATAL_FAILURE(Fly("Level1"));
    int frames = 0;
    for (; frames < 200 * 20 && !Lost(); ++frames)
        Frames(1);
    EXPECT_TRUE(Lost()) << "idle, still lost";
    // Fly flew the first second.
    EXPECT_NEAR(1.0f + float(frames) * 0.05f, 180.0f, 0.5f) << "when the clock runs out";
}

// Escort's mission is the Halcyon: from the start, without a press of T, the HUD marks it in
// magenta as drawn in the 800 x 600 window, its frame round it while it lies in view and its arrow
// toward it while it lies off the view's axis, as the pilot sits still behind it for five seconds and
// then turns away.
TEST_F(ShippedLevels, EscortsMissionFrameMarksTheHalcyon)
{
    tPersonsScreen screen(render);
    ASSERT_NO_FATAL_FAILURE(Fly("Escort"));
    cBaseEntity* halcyon = g_location->GetShip("Halcyon");
    ASSERT_NE(halcyon, nullptr);
    const int id = halcyon->m_objectID;
    const cCamera& view = screen.view;
    int inView = 0, offAxis = 0, frames = 0;
    for (; frames < 400 && InGame("Escort")(); ++frames) {
        SCOPED_TRACE("frame " + std::to_string(frames));
        seat.input.Hold({}, frames >= 100 ? 6 : 0, 0);
        app.frameTime = 0.05f;
        app.Step();
        if (EntityByID(id) != halcyon || (halcyon->m_flags & ENTF_DYING))
            break;
        const tDrawnFrame frame = DrawnFrame(render.lines3D, view, true);
        const tDrawnArrow arrow = DrawnArrow(render.triangles, true);
        const tVector3 d = Vec3Sub(halcyon->m_pos, view.eye);
        const float z = Vec3Dot(view.direction, d);
        const tPoint2 at = ProjectOffset(view, halcyon->m_pos);
        const float x = g_screenCenterX + at.x, y = g_screenCenterY - at.y;
        if (z >= 0.3f && InWindow(x, y)) {
            EXPECT_TRUE(frame.seen) << "the Halcyon in view at " << x << ", " << y;
            if (frame.seen) {
                EXPECT_TRUE(frame.x0 <= x && x <= frame.x1 && frame.y0 <= y && y <= frame.y1)
                    << "the frame from " << frame.x0 << ", " << frame.y0 << " to " << frame.x1 << ", " << frame.y1
                    << " round the Halcyon at " << x << ", " << y;
                ++inView;
            }
        } else if (z < 0.3f) {
            EXPECT_FALSE(frame.seen) << "the Halcyon behind";
        }
        const tVector3 flat = Vec3Sub(d, Vec3Scale(view.direction, z));
        const float off = std::sqrt(Vec3LengthSq(flat));
        EXPECT_EQ(arrow.drawn, off > 50.0f) << off << " units off the view's axis";
        if (arrow.drawn && off > 50.0f) {
            EXPECT_NEAR(arrow.x - g_screenCenterX, Vec3Dot(view.right, flat) * 135.0f / off, 0.01f);
            EXPECT_NEAR(arrow.y - g_screenCenterY, -Vec3Dot(view.up, flat) * 135.0f / off, 0.01f);
            ++offAxis;
        }
    }
    std::printf("%d frames: the Halcyon framed in view in %d, its arrow drawn in %d\n", frames, inView, offAxis);
    EXPECT_GT(inView, 100) << "framed over frames in view";
    EXPECT_GT(offAxis, 100) << "pointed at off the view's axis";
}

// A newcomer reads what the briefing shows as it opens and presses Launch: each level's goal and
// the keys that fly it must lie on the lines the shipped page shows unscrolled, laid out in the
// shipped bold font.
TEST_F(ShippedLevels, EachBriefingShowsItsGoalAndMainKeysUnscrolled)
{
    const std::map<std::string, std::vector<const char*>> shown = {
        {"Level1",
         {"Fly to the beacon and pass through its light within three minutes.", "The mouse steers",
          "W speeds up and S slows down"}},
        {"Dogfight",
         {"Destroy every raider of the flight within five minutes.", "The mouse steers",
          "the left button fires the guns", "H picks the next enemy"}},
        {"Escort",
         {"Keep the Halcyon alive until it has docked at the dockyard's gate. It must dock within five minutes.",
          "The mouse steers", "the left button fires the guns", "H picks the next enemy"}},
        {"Crossing",
         {"Man the freighter's turret and keep it alive until it reaches the relay, or destroy every raider "
          "that comes for it.",
          "The mouse turns the turret and the left button fires its guns.", "H picks the next enemy"}},
    };
    // The shipped menu, built by its script in the bold font, in place of the seat's empty one
    // until the test ends.
    struct tShippedMenu {
        tShippedMenu() : bold(cFont::LoadZDFont("fontBld.zdf"))
        {
            g_boldFont = bold.get();
            g_gameMenu = nullptr;
            InitGameMenu();
        }
        ~tShippedMenu()
        {
            DestroyGameMenu();
            g_gameMenu = seatMenu;
            g_boldFont = savedBold;
        }
        std::unique_ptr<cFont> bold;
        cFont* savedBold = g_boldFont;
        cMenuBase* seatMenu = g_gameMenu;
    } menu;
    ASSERT_NE(menu.bold, nullptr);
    auto* box = g_gameMenu ? dynamic_cast<cMenuText*>(g_gameMenu->SearchItem(21)) : nullptr;
    ASSERT_NE(box, nullptr) << log.FileText();
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        cLevelInfo info;
        info.SetName(level);
        info.ReadDescription();
        ASSERT_NE(info.text, nullptr);
        box->SetParams3(-1, info.text, 0);
        ASSERT_GT(box->visibleLines, 0);
        ASSERT_EQ(box->FirstShown(), 0);
        // Where the last line shown ends in the text.
        const int n = std::min(box->LineCount(), box->visibleLines);
        ASSERT_GT(n, 0);
        const size_t end = size_t(box->lineStarts[size_t(n - 1)] + box->lineLengths[size_t(n - 1)]);
        const std::string text = info.text;
        for (const char* phrase : shown.at(level)) {
            const size_t at = text.find(phrase);
            EXPECT_NE(at, std::string::npos) << phrase;
            if (at == std::string::npos)
                continue;
            EXPECT_LE(at + std::strlen(phrase), end)
                << "below the " << box->visibleLines << " lines shown: " << phrase << "\nshown: " << text.substr(0, end);
        }
    }
}
