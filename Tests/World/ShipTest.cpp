// Ships: command handling through the body, reserves, the HUD record and the script interface.
#include "ShipFixture.h"

#include <cmath>

namespace {

class ShipTest : public ShipWorldTest {
protected:
    // Builds a command from the bits and four axis values (yaw, pitch, throttle, speed change) and
    // posts it; the forces and torques it queues add to whatever is on the body since the last
    // Clear.
    static void Post(cObjShip* s, uint32_t bits, float yaw = 0, float pitch = 0, float throttle = 0, float change = 0)
    {
        tShipCommand c = {bits, {yaw, pitch, throttle, change}};
        s->PostCommand(c);
    }
};

TEST_F(ShipTest, ANewShipHasItsBodyAndDefaults)
{
    cObjShip* s = NewShip();
    ASSERT_NE(Body(s), nullptr);
    EXPECT_TRUE(Body(s)->flags & PHYSF_SHIP);
    EXPECT_EQ(s->m_brainFlags, uint32_t(BRAIN_PATH_ENDED));
    EXPECT_EQ(s->m_flags & (ENTF_SHIP | ENTF_RADAR), uint32_t(ENTF_SHIP | ENTF_RADAR));
    EXPECT_FLOAT_EQ(s->thrust, 33.75f);
    EXPECT_FLOAT_EQ(s->m_pitchSpeed, 150.0f);
    EXPECT_EQ(s->secondarySlot, -1);
    EXPECT_EQ(s->factionIndex, 255);
}

// The afterburner runs at full thrust without throttle, stops once the reserve is spent, stays
// off while the key is held, and comes back after a release.
TEST_F(ShipTest, AfterburnerLocksWhenTheReserveRunsOutUntilReleased)
{
    cObjShip* s = NewShip();
    s->lastDt = 0.1f;  // one frame costs 1.05
    Post(s, SHIPCMD_AFTERBURNER);
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER);
    ExpectVec(Force(s), 0, 0, s->thrust, "full thrust forward");
    EXPECT_EQ(s->m_command.bits, 0u) << "the stored command is cleared after use";

    // A reserve of 1 is below one frame's afterburner cost of 1.05 at lastDt 0.1, so the ship
    // locks instead of burning.
    s->engine = 1.0f;
    Clear(s);
    Post(s, SHIPCMD_AFTERBURNER);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER);
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER_LOCKED);
    ExpectVec(Force(s), 0, 0, 0, "no thrust once burnt out");

    // Even with the reserve refilled, a held key stays locked; only a command without the
    // afterburner bit, as Post(s, 0), clears the lock.
    s->engine = 50.0f;
    Post(s, SHIPCMD_AFTERBURNER);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER) << "held key stays locked";
    Post(s, 0);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER_LOCKED);
    Post(s, SHIPCMD_AFTERBURNER);
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_AFTERBURNER);
}

TEST_F(ShipTest, ThrustFollowsThrottleCruiseAndSpeedLimits)
{
    struct Case {
        const char* what;
        float forwardVel, throttle, setSpeed, expectZ;
    };
    const float T = 33.75f;
    // Forward thrust stops at 100 and reverse thrust once backward speed passes 20 (-21 gets
    // none); with no throttle, cruise pushes only while speed is below setSpeed (30 < 40 pushes,
    // 45 does not).
    const Case cases[] = {
        {"forward below the cap", 50, 1, 0, T},
        {"forward at the cap", 100, 1, 0, 0},
        {"reverse while slow", 0, -1, 0, -T},
        {"reverse past a fifth of top speed backwards", -21, -1, 0, 0},
        {"cruise below the setting", 30, 0, 40, T},
        {"cruise above the setting", 45, 0, 40, 0},
        {"no throttle, no setting", 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh ship for each case, so no force or speed setting carries over.
        cObjShip* s = NewShip();
        Body(s)->Vel() = {0, 0, c.forwardVel};
        s->setSpeed = c.setSpeed;
        Post(s, 0, 0, 0, c.throttle);
        EXPECT_NEAR(Force(s).z, c.expectZ, 1e-4f) << c.what;
        EXPECT_NEAR(s->forwardSpeed, c.forwardVel, 1e-4f) << c.what;
    }
}

TEST_F(ShipTest, SteeringRollAndSlidesGoThroughTheBody)
{
    cObjShip* s = NewShip();
    s->lastDt = 0.1f;
    Body(s)->Vel() = {0, 0, 100};  // at top speed: full turn rate
    Post(s, SHIPCMD_ROLL_POS | SHIPCMD_SLIDE_RIGHT, 0.5f, -1.0f);
    // Pitch -1 becomes -150 on x (the pitch speed), yaw 0.5 shows as -75 on y, and the positive
    // roll key as 75 on z.
    ExpectVec(Torque(s), -150.0f, -75.0f, 75.0f, "pitch, yaw and roll");
    // A right slide pushes along x with half the thrust.
    EXPECT_NEAR(Force(s).x, 0.5f * s->thrust, 1e-4f);
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_SLIDING);
    EXPECT_FLOAT_EQ(s->slideRight, 1.0f);

    // Opposite keys cancel; a reserve below one frame's cost gives no slide.
    Clear(s);
    Post(s, SHIPCMD_SLIDE_UP | SHIPCMD_SLIDE_DOWN | SHIPCMD_ROLL_POS | SHIPCMD_ROLL_NEG);
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_SLIDING);
    EXPECT_NEAR(Torque(s).z, 0.0f, 1e-4f);
    s->engine = 1.0f;
    Clear(s);
    Post(s, SHIPCMD_SLIDE_UP);
    ExpectVec(Force(s), 0, 0, 0, "no reserve, no slide");
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_SLIDING);
}

TEST_F(ShipTest, SpeedSettingStepsAndStopsAtTopSpeed)
{
    cObjShip* s = NewShip();
    // A very small change leaves the setting at 0; two hundred steps of 1 stop at maxSpeed, and a
    // large negative change stops at 0.
    Post(s, 0, 0, 0, 0, 0.005f);
    EXPECT_FLOAT_EQ(s->setSpeed, 0.0f);
    for (int i = 0; i < 200; ++i)
        Post(s, 0, 0, 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(s->setSpeed, s->maxSpeed);
    Post(s, 0, 0, 0, 0, -500.0f);
    EXPECT_FLOAT_EQ(s->setSpeed, 0.0f);
}

TEST_F(ShipTest, ADyingShipStoresTheCommandButIgnoresIt)
{
    cObjShip* s = NewShip();
    // Unlike a live ship, whose stored bits are cleared after use, a dying ship keeps the bits but
    // queues no force.
    s->m_flags |= ENTF_DYING;
    Post(s, SHIPCMD_AFTERBURNER, 0, 0, 1.0f);
    EXPECT_EQ(s->m_command.bits, uint32_t(SHIPCMD_AFTERBURNER));
    ExpectVec(Force(s), 0, 0, 0, "dying");
}

TEST_F(ShipTest, UpdateDrainsAndRefillsTheReserves)
{
    cObjShip* s = NewShip();
    s->energy = 10.0f;
    s->energyNeeded = 12.0f;
    s->m_brainFlags |= SHIPBRAIN_NO_ENERGY;
    s->engine = 50.0f;
    s->m_ctrlFlags |= SHIPCTRL_AFTERBURNER;
    s->Update(0.05f);  // energy 11
    EXPECT_TRUE(s->m_brainFlags & SHIPBRAIN_NO_ENERGY);
    // The afterburner drains 10.5 a second and the engine refills 3: 50 - 0.525 + 0.15 = 49.625.
    EXPECT_NEAR(s->engine, 50.0f - 10.5f * 0.05f + 3.0f * 0.05f, 1e-4f);
    // Energy refills at 20 a second (10 to 11 in 0.05 s, 11 to 13 in 0.1 s); the flag clears once
    // energy passes energyNeeded of 12.
    s->Update(0.1f);  // energy 13
    EXPECT_FALSE(s->m_brainFlags & SHIPBRAIN_NO_ENERGY);
    s->energy = 99.5f;
    // 99.5 plus a second's refill stops at 100.
    s->Update(1.0f);
    EXPECT_FLOAT_EQ(s->energy, 100.0f);
}

TEST_F(ShipTest, InterfaceDataShowsTheShipAndItsTarget)
{
    cObjShip* s = NewShip();
    cObjShip* other = NewShip();
    other->SetMaxHull(70.0f);
    s->SetMaxSpeed(80.0f);
    // Writing the field directly does not stick: GetInterfaceData sets maxSpeed back to the 80
    // given to SetMaxSpeed.
    s->maxSpeed = 10.0f;
    s->SetTargetID(other->m_objectID);
    s->SetNrPrimary(2);
    s->GetInterfaceData();
    _tInterfaceData* d = g_interfaceData;
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(s->maxSpeed, 80.0f);
    // The boosted top speed is 1.35 times 80, 108, and the HUD's lowest speed is the negative top
    // speed.
    EXPECT_FLOAT_EQ(s->boostMaxSpeed, 108.0f);
    EXPECT_FLOAT_EQ(d->minSpeed, -80.0f);
    EXPECT_FLOAT_EQ(d->abSpeed, 108.0f);
    EXPECT_FLOAT_EQ(d->targetMaxHull, 70.0f);
    EXPECT_FLOAT_EQ(d->secondary, 2.0f);
    EXPECT_FLOAT_EQ(d->ammo[6], -1.0f);
    EXPECT_EQ(WordToPtr<cBaseEntity>(d->selected), other);

    // Without a target the HUD shows a hull of 0 out of 1.
    s->SetTarget(nullptr);
    s->GetInterfaceData();
    EXPECT_FLOAT_EQ(d->targetHull, 0.0f);
    EXPECT_FLOAT_EQ(d->targetMaxHull, 1.0f);
}

TEST_F(ShipTest, PrimarySlotCountOutsideTheSlotsIsRefused)
{
    cObjShip* s = NewShip();
    // Counts of -1, 8 and 1000 are refused and leave no secondary slot; 6 is accepted and puts the
    // secondary slot right after the primaries.
    for (int bad : {-1, 8, 1000}) {
        s->SetNrPrimary(bad);
        EXPECT_EQ(s->nrPrimary, 0) << bad;
        EXPECT_EQ(s->secondarySlot, -1) << bad;
    }
    s->SetNrPrimary(6);
    EXPECT_EQ(s->secondarySlot, 6);
    s->GetInterfaceData();  // reads the secondary slot
}

// A script-built fighter: mass before top speed, reserves, animation names and slots.
TEST_F(WorldTest, AScriptSetsUpAFighter)
{
    ASSERT_TRUE(Build({{"fighter.prs", R"(
class Fighter based cObjShip {
  void Spawn() {
    SetMass(2.0);
    SetMaxSpeed(40.0);
    SetMaxEngine(50.0);
    SetMaxEnergy(80.0);
    SetPower(5.0);
    SetTrgReach(35.0);
    SetShipAnim(SHP_ANIM_FIRE, "hit");
    SetShipAnim(SHP_ANIM_FIGHT, "late");
    SetShipAnim(SHP_ANIM_DIE, "gone");
    SetShipSound(SHP_SOUND_ENGINE, "engine.wav");
    SetNrPrimary(2);
    SetFaction(3, 0);
    SetMass(8.0);
  }
}
)"}}));
    // Creating the class runs its script Spawn, so every setter above has run by the next line.
    int id = cWorldHarness::Create("Fighter", 1);
    auto* s = dynamic_cast<cObjShip*>(Native(id));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->thrust, 90.0f) << "thrust takes the mass at the time of SetMaxSpeed";
    EXPECT_GE(s->m_phys->maxSpeed, 108.0f);
    EXPECT_FLOAT_EQ(s->engine, 50.0f);
    EXPECT_FLOAT_EQ(s->maxEnergy, 80.0f);
    EXPECT_FLOAT_EQ(s->power, 5.0f);
    EXPECT_FLOAT_EQ(s->trgReach, 35.0f);
    // Three animations are set but two names are kept, "hit" and "gone"; the fight animation's
    // "late" is not among them, and the three per-kind counts add up to two.
    ASSERT_EQ(s->AnimCount(), 2);
    EXPECT_STREQ(s->AnimName(0), "hit");
    EXPECT_STREQ(s->AnimName(1), "gone");
    EXPECT_EQ(s->fightAnims + s->fireAnims + s->dieAnims, 2);
    // With no sound manager the engine sound stays at -1.
    EXPECT_EQ(s->engineSound, -1) << "no sound manager";
    // SetNrPrimary(2) puts the secondary slot at 2, and SetFaction's first argument becomes the
    // faction.
    EXPECT_EQ(s->secondarySlot, 2);
    EXPECT_EQ(s->faction, 3);
}

}  // namespace
