// The shipped escort flown from the HUD by a pilot with a person's limits who defends the Halcyon.
#include "PersonsHand.h"
#include "ShippedPlay.h"

static float Distance(const cBaseEntity* a, const cBaseEntity* b)
{
    return std::sqrt(Vec3LengthSq(Vec3Sub(a->m_pos, b->m_pos)));
}

// The pilot keeps the throttle open and picks the next enemy (H) until the selection is a raider
// fighter, not the raider carrier; then it steers to the raider's lead marker and fires as the
// dogfight's pilot does. Flown five times from starts a little apart, the Halcyon docks and the
// level is won in at least four.
TEST_F(ShippedPlay, TheEscortIsWonByAPilotWhoDefendsTheHalcyonWithAPersonsLimits)
{
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    tPersonsScreen screen(render);
    int wins = 0;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_NO_FATAL_FAILURE(Begin("Escort", seed));
        auto* pilot = dynamic_cast<cObjPlayer*>(g_player);
        ASSERT_NE(pilot, nullptr) << log.FileText();
        pilot->SetPos(-40.0f + float(int(seed % 5) - 2) * 6.0f, 40.0f + float(int(seed % 3) - 1) * 4.0f, 0.0f);
        cBaseEntity* halcyon = nullptr;
        for (cObjShip* s : Side(0))
            if (s->GetName() && std::string(s->GetName()) == "Halcyon")
                halcyon = s;
        ASSERT_NE(halcyon, nullptr);
        cPersonsHand hand(pilot, render, screen.view, seed);
        ASSERT_TRUE(hand.Ready()) << "an aiming mark at the centre and a lead marker";
        hand.Press(cPersonsHand::kW);
        bool pressedH = false;
        int frames = 0;
        const int limit = 310 * 50;
        float hull = halcyon->m_hull;
        size_t left = 0;
        for (; frames < limit && !Ended(); ++frames) {
            if (hand.Look()) {
                const tHUDReading& r = hand.Seen();
                // Close behind a raider (its frame 25 pixels wide or more) the throttle is let go,
                // so as not to overrun it.
                if (!r.onScreen || r.width < 25.0f)
                    hand.Press(cPersonsHand::kW);
                // The raider that the radar shows nearest the Halcyon is the one to stop.
                auto* target = dynamic_cast<cObjShip*>(pilot->GetTargetEntity());
                float nearest = 1e9f;
                for (cObjShip* s : Side(1))
                    if (!s->IsCapital())
                        nearest = std::min(nearest, Distance(s, halcyon));
                if (!r.target || !target || target->IsCapital() || Distance(target, halcyon) > nearest + 150.0f) {
                    if (!pressedH)
                        hand.Press(cPersonsHand::kH);
                    pressedH = !pressedH;
                } else
                    // A raider breaks at one hit: worth a shot from further out.
                    hand.SteerToLead(r, 10.0f);
            }
            hand.Hold(seat.input);
            Frame();
            if (!Ended()) {
                hull = halcyon->m_flags & ENTF_DYING ? 0.0f : halcyon->m_hull;
                left = Side(1).size() - 1;
            }
        }
        wins += Won();
        std::printf("Escort, seed %u, defended: %s after %.1f s; %d shots, %d hits, %d kills; the Halcyon's hull %.0f, "
                    "%zu raiders left\n",
                    seed, Won() ? "won" : Ended() ? "lost" : "undecided", frames * 0.02f, app.profile.levelCounters[0],
                    app.profile.levelCounters[1], app.profile.levelCounters[4], hull, left);
    }
    EXPECT_GE(wins, 4) << "won in at least four of five runs";
}
