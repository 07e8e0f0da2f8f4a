// The campaign's levels as shipped, flown from the HUD alone by two hands with a person's limits (a
// practised pilot's and a newcomer's), five runs a row at each frame step the game meets. Each run
// draws its own world (the generator's seed), its own start and its own first look. No god mode, no
// `aidisable`, the AI with its wits.
#include "PersonsHand.h"
#include "ShippedPlay.h"

namespace {

struct tHandsRow {
    const char* level;
    const tHandLimits* hand;
    int perSecond;  // frames a second
    int wins;       // of five runs, at least
};

// A row's name in gtest's messages.
void PrintTo(const tHandsRow& row, std::ostream* os)
{
    *os << row.level << ", " << row.hand->name << "'s hand, " << row.perSecond << " frames a second";
}

struct tHandsRun {
    bool won = false;
    float seconds = 0.0f;
    int shots = 0, hits = 0, kills = 0, raiders = 0;
    float guarded = -1.0f;  // the guarded ship's share of its hull at the end, or -1 where none is
    float callSeconds = 0.0f;
};

const float kRadians = 0.017453292f;

// v turned about the unit axis u by phi.
tVector3 Turned(const tVector3& v, const tVector3& u, float phi)
{
    const float c = std::cos(phi);
    return Vec3Add(Vec3Add(Vec3Scale(v, c), Vec3Scale(Vec3Cross(u, v), std::sin(phi))),
                   Vec3Scale(u, Vec3Dot(u, v) * (1.0f - c)));
}

// The five minutes of the Dogfight's and the Escort's clocks, and what their end takes; the
// Crossing reaches its relay within three.
float Limit(const std::string& level)
{
    return level == "Crossing" ? 200.0f : 310.0f;
}

// A frame's sides as they lie in the window: a side on or inside the window's edges is seen over its
// stretch inside; the box round what is seen, and whether it falls short of the whole frame.
struct tSeenSides {
    bool seen = false, cut = false;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
};
tSeenSides SeenSides(float left, float top, float right, float bottom)
{
    const float w = float(XRes), h = float(YRes);
    tSeenSides s;
    auto take = [&](float ax, float ay, float bx, float by) {
        s.seen = true;
        s.x0 = std::min(s.x0, ax);
        s.y0 = std::min(s.y0, ay);
        s.x1 = std::max(s.x1, bx);
        s.y1 = std::max(s.y1, by);
    };
    for (float y : {top, bottom})
        if (y >= 0.0f && y <= h && right >= 0.0f && left <= w)
            take(std::max(left, 0.0f), y, std::min(right, w), y);
    for (float x : {left, right})
        if (x >= 0.0f && x <= w && bottom >= 0.0f && top <= h)
            take(x, std::max(top, 0.0f), x, std::min(bottom, h));
    s.cut = s.seen && (s.x0 != left || s.x1 != right || s.y0 != top || s.y1 != bottom);
    return s;
}

}  // namespace

class ShippedPlayReading : public ShippedPlay {};

// A selection's frame is seen as far as it lies in the 800 x 600 window: its sides cut at the
// window's edges, a frame wholly off it or round the whole of it not seen. The lines the HUD draws
// elsewhere (the space dust's, off the focal plane) and the mission object's magenta frame are set
// aside from the target's, and read apart.
TEST(PersonsHandReading, SeesASelectionsFrameOnlyInsideTheWindow)
{
    struct tRow {
        const char* name;
        float left, top, right, bottom;  // the frame drawn, in window pixels
        bool seen;
        float x0, y0, x1, y1;  // the box seen
    };
    const tRow rows[] = {
        {"inside", 100, 100, 200, 150, true, 100, 100, 200, 150},
        {"partly off the left", -50, 100, 30, 150, true, 0, 100, 30, 150},
        {"partly off the right", 780, 200, 900, 260, true, 780, 200, 800, 260},
        {"partly off the top", 300, -40, 360, 20, true, 300, 0, 360, 20},
        {"over the lower right corner", 760, 580, 860, 640, true, 760, 580, 800, 600},
        {"wider than the window, its bottom side in it", -100, -50, 900, 500, true, 0, 500, 800, 500},
        {"wholly off the left", -120, 100, -20, 150, false, 0, 0, 0, 0},
        {"wholly below", 300, 620, 340, 660, false, 0, 0, 0, 0},
        {"round the whole window", -10, -10, 810, 610, false, 0, 0, 0, 0},
    };
    cFrameRender render;
    tPersonsScreen screen(render);
    const float savedX = g_screenCenterX, savedY = g_screenCenterY;
    g_screenCenterX = 400.0f;
    g_screenCenterY = 300.0f;
    const float f = screen.view.focalLength;
    // A frame as the HUD draws it: four lines at the focal plane, x right and y up from the centre.
    auto frame = [&](float l, float t, float r, float b, uint32_t colour) {
        const tVector3 a{l - 400.0f, 300.0f - t, f}, bb{r - 400.0f, 300.0f - t, f}, c{r - 400.0f, 300.0f - b, f},
            d{l - 400.0f, 300.0f - b, f};
        render.DrawLine3D(a, bb, colour, 0);
        render.DrawLine3D(a, d, colour, 0);
        render.DrawLine3D(c, bb, colour, 0);
        render.DrawLine3D(c, d, colour, 0);
    };
    for (const tRow& row : rows) {
        SCOPED_TRACE(row.name);
        render.lines3D.clear();
        render.DrawLine3D({-500.0f, 0.0f, 2.0f * f}, {500.0f, 0.0f, 2.0f * f}, cPersonsHand::kEnemy, 0);
        frame(500, 400, 560, 440, cPersonsHand::kMission);
        frame(row.left, row.top, row.right, row.bottom, cPersonsHand::kEnemy);
        const tDrawnFrame seen = DrawnFrame(render.lines3D, screen.view, false);
        EXPECT_EQ(seen.seen, row.seen);
        if (seen.seen && row.seen) {
            EXPECT_EQ(seen.colour, cPersonsHand::kEnemy);
            EXPECT_NEAR(seen.x0, row.x0, 1e-3f);
            EXPECT_NEAR(seen.y0, row.y0, 1e-3f);
            EXPECT_NEAR(seen.x1, row.x1, 1e-3f);
            EXPECT_NEAR(seen.y1, row.y1, 1e-3f);
        }
        const tDrawnFrame mission = DrawnFrame(render.lines3D, screen.view, true);
        EXPECT_TRUE(mission.seen);
        EXPECT_EQ(mission.colour, cPersonsHand::kMission);
        EXPECT_NEAR(mission.Width(), 60.0f, 1e-3f);
        EXPECT_NEAR(mission.y0, 400.0f, 1e-3f);
    }
    g_screenCenterX = savedX;
    g_screenCenterY = savedY;
}

class CampaignHands : public ShippedPlay, public testing::WithParamInterface<tHandsRow> {
protected:
    tHandsRun Fly(cScriptedInput& input, tPersonsScreen& screen, uint32_t run);
};

// One run: the level loaded with the generator seeded, the player's ship set off its spawn by the
// run, and the level's own pilot on the hand until the level ends or its clock has run out.
tHandsRun CampaignHands::Fly(cScriptedInput& input, tPersonsScreen& screen, uint32_t run)
{
    const tHandsRow& row = GetParam();
    const std::string level = row.level;
    const float dt = 1.0f / float(row.perSecond);
    tHandsRun result;
    Begin(row.level, 7919u * run + 13u);
    auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
    EXPECT_NE(pilot, nullptr) << log.FileText();
    if (!pilot)
        return result;
    // The guarded ship, by its name in the level.
    cBaseEntity* guarded = nullptr;
    if (level != "Dogfight")
        guarded = g_location->GetShip(level == "Escort" ? "Halcyon" : "Freighter");
    if (level != "Dogfight" && !guarded) {
        ADD_FAILURE() << "no guarded ship in " << level;
        return result;
    }
    const int guardedID = guarded ? guarded->m_objectID : -1;
    // A pilot's ship starts up to 30 units off its spawn across and 15 up or down; a turret stays on
    // its post, its guns turned up to 12 degrees aside and 4 up or down, as a player nudges the mouse
    // before the freighter sets out.
    const float across = float(int(run * 37u % 7u) - 3), up = float(int(run * 11u % 5u) - 2);
    if (auto* gunner = dynamic_cast<cPlayerTurret*>(pilot)) {
        const float yaw = across * 4.0f * kRadians, pitch = up * 2.0f * kRadians;
        for (tVector3* v :
             {&gunner->m_axisX, &gunner->m_axisY, &gunner->m_axisZ, &gunner->yawForward, &gunner->yawRight})
            *v = Turned(*v, gunner->restUp, yaw);
        gunner->m_axisY = Turned(gunner->m_axisY, gunner->m_axisX, -pitch);
        gunner->m_axisZ = Turned(gunner->m_axisZ, gunner->m_axisX, -pitch);
    } else {
        pilot->SetPos(pilot->m_pos.x + across * 10.0f, pilot->m_pos.y + up * 7.5f, pilot->m_pos.z);
    }

    cPersonsHand hand(screen, run * 2654435761u, *row.hand);
    EXPECT_TRUE(hand.Ready()) << "an aiming mark at the centre and a lead marker";
    if (!hand.Ready())
        return result;
    if (level != "Crossing")
        hand.Press(cPersonsHand::kW);
    bool pressedH = false;
    // The Escort's pilot: whether the selection showed on the raider carrier's contact.
    bool carrier = false;
    int skips = 0;
    // H picks the next enemy on its press; released at the next look.
    auto next = [&] {
        if (!pressedH)
            hand.Press(cPersonsHand::kH);
        pressedH = !pressedH;
    };
    const int limit = int(Limit(level) * float(row.perSecond));
    int frames = 0, callFrames = 0;
    for (; frames < limit && !Ended() && !(g_gameFlags & GAME_PLAYERGONE); ++frames) {
        if (hand.Look(dt)) {
            const tHUDReading& r = hand.Seen();
            if (level == "Dogfight") {
                // The throttle open, the next raider whenever none is selected. The trigger while the
                // lead marker lies within the target's frame's width of the aiming mark (20 pixels at
                // least): behind a raider that jinks the marker swings about the mark, the more at a
                // low frame rate (the mouse's count in a frame is read as a stick's deflection, so a
                // move turns the ship twice as far at 30 frames a second as at 60), and a burst as it
                // crosses the raider's width is the shot a person takes there.
                hand.Press(cPersonsHand::kW);
                if (!r.target)
                    next();
                else
                    hand.SteerToLead(r, 20.0f, std::max(20.0f, r.width));
            } else if (level == "Escort") {
                // The raiders come down the route one behind the other, in the order H picks
                // them: the one selected is the one nearest the Halcyon, kept until it is down.
                // The raider carrier's large contact comes last in H's round: H again. A look
                // that finds no contact where the marks point (a contact misread, or beyond the
                // radar) tells nothing new: the pilot keeps what it last saw of this selection,
                // so it does not open fire on the carrier it has already seen. The throttle is
                // held at the raiders' pace (the speed the HUD shows of 45): the turns are the
                // tighter, a head-on pass lasts the longer and a missed one leaves the pilot the
                // nearer the Halcyon. Closing on a raider (its frame 25 pixels wide or more) it is
                // let go down to 40, so as not to overrun it.
                if ((!r.onScreen || r.width < 25.0f || r.speed < 40) && r.speed < 45)
                    hand.Press(cPersonsHand::kW);
                // A raider close by (its frame over 40 pixels) whose marker stays 200 pixels or
                // more off the aiming mark turns inside the pilot's turn: as good as behind him.
                const bool beyond = !r.onScreen || (r.width > 40.0f && std::hypot(r.offX, r.offY) > 200.0f);
                const int dot = r.TargetDot();
                if (!r.target)
                    carrier = false;
                else if (dot >= 0)
                    carrier = r.radar[size_t(dot)].capital;
                if (r.target && !beyond)
                    skips = 0;
                if (!r.target || carrier) {
                    next();
                } else if (beyond && skips < int(r.Dots(cPersonsHand::kEnemy).size())) {
                    // A raider behind him, or circling inside his turn, costs a long turn while
                    // the others shoot the Halcyon: H again for one in front, for as many looks as
                    // the radar shows raiders (H is pressed on every second of them, let go between).
                    next();
                    ++skips;
                } else {
                    // A raider breaks at one hit: worth a shot from further out, and close in
                    // (the marker swinging fast on a head-on pass) whenever the marker lies
                    // within twice the frame's width. A turn held short of the marker is pushed
                    // harder the longer it lasts, or the turn back to the Halcyon drags on.
                    hand.SteerToLead(r, 6.0f, std::max(30.0f, 2.0f * r.width), 0.07f);
                }
            } else {
                // The raider on the guns is kept while its marker is in view and its frame not yet
                // wide (near, whipping past the freighter); else H picks the next.
                if (!r.target || !r.onScreen || r.width > 36.0f)
                    next();
                else
                    hand.TrainOnLead(r);
            }
        }
        hand.Hold(input, dt);
        Frame(dt);
        if (level == "Dogfight")
            callFrames += DockyardCall(pilot);
        if (guarded && !Ended())
            result.guarded = HullShare(guarded, guardedID);
    }
    result.won = Won();
    result.seconds = float(frames) * dt;
    result.shots = app.profile.levelCounters[0];
    result.hits = app.profile.levelCounters[1];
    result.kills = app.profile.levelCounters[4];
    // Every raider that flew: a faction's register keeps the slots of the ships it lost.
    iWorldFaction* side = g_location && g_location->factions && g_location->factions->last >= 1
                              ? g_location->factions->items[1]
                              : nullptr;
    result.raiders = side ? side->Fighters()->last + 1 : 0;
    result.callSeconds = float(callFrames) * dt;
    g_gameFlags = 0;
    return result;
}

TEST_P(CampaignHands, WinTheLevel)
{
    const tHandsRow& row = GetParam();
    const std::string level = row.level;
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    tPersonsScreen screen(render);
    int wins = 0, early = 0;
    for (uint32_t run = 1; run <= 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const tHandsRun r = Fly(seat.input, screen, run);
        if (HasFatalFailure())
            return;
        wins += r.won;
        std::printf("%s, %s's hand, %d frames a second, run %u: %s after %.1f s; %d shots, %d hits, %d kills",
                    row.level, row.hand->name, row.perSecond, run, r.won ? "won" : "lost", r.seconds, r.shots, r.hits,
                    r.kills);
        if (r.guarded >= 0.0f)
            std::printf("; the %s's hull %.0f %%", level == "Escort" ? "Halcyon" : "freighter", r.guarded * 100.0f);
        std::printf("\n");
        if (!r.won)
            continue;
        if (level == "Dogfight") {
            early += r.seconds <= 240.0f;
            EXPECT_GE(2 * r.kills, r.raiders) << "at least half the kills are the pilot's own, not its wingmen's";
            EXPECT_LT(r.callSeconds, r.seconds / 10.0f) << "the dockyard's call stays off the fight";
        } else {
            EXPECT_GT(r.guarded, 1.0f / 3.0f) << "a won run keeps more than a third of the guarded ship's hull";
            EXPECT_GE(r.kills, 1) << "the player's own kills";
        }
    }
    EXPECT_GE(wins, row.wins) << "won in at least " << row.wins << " of five runs";
    if (level == "Dogfight" && row.hand == &kPilotsHand) {
        EXPECT_GT(2 * early, wins) << "most won runs end with a minute or more on the clock";
    }
}

namespace {

std::vector<tHandsRow> Rows()
{
    std::vector<tHandsRow> rows;
    for (const char* level : {"Dogfight", "Escort", "Crossing"})
        for (const tHandLimits* hand : {&kPilotsHand, &kNewcomersHand})
            for (int perSecond : {50, 30, 60})
                rows.push_back({level, hand, perSecond, hand == &kPilotsHand ? 4 : 3});
    return rows;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, CampaignHands, testing::ValuesIn(Rows()), [](const auto& info) {
    return std::string(info.param.level) + "_" + info.param.hand->name + "_" + std::to_string(info.param.perSecond) +
           "fps";
});

// What the hand reads is what the HUD put on the screen that frame: the Escort's first twenty
// seconds at 30 frames a second, H pressed now and then, the Halcyon marked as the mission object
// (its own frame and arrow on the screen beside the target's), each reading set beside the world the
// frame drew: the texts, the radar's contacts inside the window, the lead marker, the target's frame
// and arrow, the frame as far as it lies inside the window. The target's contact is told from the
// radar by the direction of its marks alone.
TEST_F(ShippedPlayReading, TheHandReadsTheHUDAsDrawn)
{
    tPilotSeat seat(1);
    ASSERT_TRUE(seat.input.ready);
    tPersonsScreen screen(render);
    Begin("Escort", 3u);
    cBaseEntity* halcyon = g_location->GetShip("Halcyon");
    ASSERT_TRUE(g_player && halcyon);
    g_player->SetParam(1, 0, 0, halcyon);
    cPersonsHand hand(screen, 1u);
    ASSERT_TRUE(hand.Ready());
    const float dt = 1.0f / 30.0f;
    const cCamera& cam = screen.view;
    int onRadars = 0, dotted = 0, clocked = 0, nextH = 0, offWindow = 0, marked = 0, framed = 0, arrows = 0;
    int partlyOff = 0, whollyOff = 0;
    for (int frame = 0; frame < 600 && !Ended(); ++frame) {
        // H held for one look each second and a half, the throttle open in between.
        if (hand.Look(dt)) {
            hand.Press(frame >= nextH ? cPersonsHand::kH : cPersonsHand::kW);
            nextH += frame >= nextH ? 45 : 0;
        }
        hand.Hold(seat.input, dt);
        Frame(dt);
        SCOPED_TRACE("frame " + std::to_string(frame));
        const tHUDReading r = hand.Read();
        const _tInterfaceData& shown = *g_interfaceData;
        EXPECT_EQ(r.ownHull, int(std::lround(100.0f * shown.hull / shown.maxHull)));
        EXPECT_EQ(r.speed, int(std::lround(shown.speed)));
        if (g_hudTimer && g_hudTimer->timerMode == TIMER_DOWN) {
            EXPECT_NEAR(r.clock, g_hudTimer->timerTime, 0.011f);
            ++clocked;
        }
        // Every contact of the radar's list that lies inside the window, in its place, colour and
        // size; none of those the radar pushes out past the window's edge.
        int contacts = 0;
        for (int i = 0; g_radarList && i <= g_radarList->last; ++i) {
            cBaseEntity* e = g_radarList->items[i];
            if (!e)
                continue;
            const tPoint2 p = cHUDRadar::Place(cam, e->m_pos);
            if (!InWindow(p.x, p.y)) {
                ++offWindow;
                continue;
            }
            ++contacts;
            auto* ship = dynamic_cast<cObjShip*>(e);
            const bool found = std::any_of(r.radar.begin(), r.radar.end(), [&](const tRadarDot& d) {
                return std::fabs(d.x - (p.x - HUDradX)) < 0.01f && std::fabs(d.y - (p.y - HUDradY)) < 0.01f &&
                       d.colour == FactionColor(e) && d.capital == (ship && ship->isCapital);
            });
            EXPECT_TRUE(found) << "a contact at " << p.x << ", " << p.y;
        }
        EXPECT_EQ(int(r.radar.size()), contacts);
        cBaseEntity* t = WordToPtr<cBaseEntity>(shown.selected);
        const int hull = t ? int(std::lround(100.0f * shown.targetHull / shown.targetMaxHull)) : -1;
        if (r.target) {
            EXPECT_EQ(r.hull, hull);
        } else if (!t) {
            EXPECT_LE(r.hull, 0);
        }
        if (!r.target)
            continue;
        // The lead marker where the target leads this frame, read while it lies inside the window.
        tPoint2 lead{};
        const bool leads = WorldLead(cam, lead) && InWindow(lead.x, lead.y);
        EXPECT_EQ(r.onScreen, leads);
        if (leads && r.onScreen) {
            EXPECT_NEAR(r.offX, lead.x - float(XRes / 2), 0.01f);
            EXPECT_NEAR(r.offY, lead.y - float(YRes / 2), 0.01f);
            ++marked;
        }
        // The target's frame round its box, at least 10 pixels a side, as far as its sides lie in
        // the window, and its arrow 135 pixels out toward it once it lies 50 units off the view's
        // axis; never the mission object's.
        const tVector3 d = Vec3Sub(t->m_pos, cam.eye);
        const float z = Vec3Dot(cam.direction, d);
        tSeenSides sides;
        if (const cModel* model = t->GetModel(); model && z >= 0.3f) {
            float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
            for (const tVector3& c : model->boxCorners) {
                const tPoint2 s = ProjectOffset(cam, Vec3Add(t->m_pos, c));
                x0 = std::min(x0, s.x);
                x1 = std::max(x1, s.x);
                y0 = std::min(y0, s.y);
                y1 = std::max(y1, s.y);
            }
            const float mx = (x0 + x1) * 0.5f, my = (y0 + y1) * 0.5f;
            const float hx = std::max(x1 - x0, 10.0f) * 0.5f, hy = std::max(y1 - y0, 10.0f) * 0.5f;
            const float cx = float(XRes / 2), cy = float(YRes / 2);
            sides = SeenSides(cx + mx - hx, cy - my - hy, cx + mx + hx, cy - my + hy);
            partlyOff += sides.seen && sides.cut;
            whollyOff += !sides.seen;
        }
        if (sides.seen) {
            EXPECT_NEAR(r.width, sides.x1 - sides.x0, 0.01f);
            EXPECT_NEAR(r.frameX, (sides.x0 + sides.x1) * 0.5f - float(XRes / 2), 0.01f);
            EXPECT_NEAR(r.frameY, (sides.y0 + sides.y1) * 0.5f - float(YRes / 2), 0.01f);
            ++framed;
        } else {
            EXPECT_EQ(r.width, 0.0f) << "no frame seen";
        }
        const tVector3 flat = Vec3Sub(d, Vec3Scale(cam.direction, z));
        const float off = std::sqrt(Vec3LengthSq(flat));
        EXPECT_EQ(r.arrow, off > 50.0f) << off << " units off the axis";
        EXPECT_EQ(r.colour, sides.seen || r.arrow ? FactionColor(t) : 0u) << "the colour of the marks seen";
        if (r.arrow && off > 50.0f) {
            EXPECT_NEAR(r.arrowX, Vec3Dot(cam.right, flat) * 135.0f / off, 0.01f);
            EXPECT_NEAR(r.arrowY, -Vec3Dot(cam.up, flat) * 135.0f / off, 0.01f);
            ++arrows;
        }
        // The target's contact, where the radar reaches it.
        const bool onRadar = std::count(g_radarList->items, g_radarList->items + g_radarList->last + 1, t) > 0;
        const int dot = r.TargetDot();
        const tPoint2 p = cHUDRadar::Place(cam, t->m_pos);
        onRadars += onRadar;
        dotted += onRadar && dot >= 0 && std::fabs(r.radar[dot].x - (p.x - HUDradX)) < 0.01f &&
                  std::fabs(r.radar[dot].y - (p.y - HUDradY)) < 0.01f;
    }
    std::printf("%d contacts off the window, %d frames with the marker read, %d with the frame (%d of them partly off "
                "the window, and %d wholly off), %d with the arrow\n",
                offWindow, marked, framed, partlyOff, whollyOff, arrows);
    EXPECT_GT(clocked, 300) << "the clock runs";
    EXPECT_GT(marked, 100) << "the marker read in view";
    EXPECT_GT(partlyOff, 5) << "frames read cut at the window's edge";
    EXPECT_GT(whollyOff, 20) << "frames off the window, not read";
    EXPECT_GT(arrows, 50) << "the arrow read";
    EXPECT_GT(onRadars, 300) << "a target on the radar most of the time";
    // Two raiders may lie nearly in line from the camera: the radar alone cannot part them.
    EXPECT_GT(dotted, onRadars * 9 / 10) << dotted << " of " << onRadars;
}

// A row's first run flies as it does in a process of its own, whatever ran before it in this one:
// the space dust that draws from the ships' generator is laid as a fresh process lays it, not from
// what the tests before left in the generator.
TEST_F(ShippedPlayReading, TheFirstRunIgnoresWhatRanBefore)
{
    g_random.Seed(cRandom::DEFAULT_SEED);
    const cLineDebris fresh;
    // Another level's flight before this one, as far as the dust can tell.
    g_random.Seed(7u);
    app.spaceDust.Reset();
    Begin("Dogfight", 20u);
    EXPECT_EQ(std::memcmp(app.spaceDust.streaks, fresh.streaks, sizeof fresh.streaks), 0);
}
