// The pilot's ship: signals, damage and death, target selection and the afterburner's effects.
#include "ObjPlayer.h"
#include "MainApp.h"
#include "ShipFixture.h"
#include "Engine/Config.h"
#include "Platform/LowHeap.h"
#include "Support/LogCapture.h"
#include "World/Location.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Each test starts with two fake factions, the player as a member of faction 0, game time at 10
// and god mode and the third-person view off. Those last two and the game flags are globals that
// death and final removal change, so they are reset around every test.
class PlayerTest : public ShipWorldTest {
protected:
    void SetUp() override
    {
        ShipWorldTest::SetUp();
        loc = world->location;
        loc->SetNrFactions(2);
        loc->AddFaction(&factions[0]);
        loc->AddFaction(&factions[1]);
        player = dynamic_cast<cObjPlayer*>(world->Spawn("cObjPlayer"));
        ASSERT_NE(player, nullptr);
        player->SetFaction(0, 1);
        player->factionIndex = 0;
        // A nonzero clock keeps signal expiries and the 1.5 s answer block apart from zero; tests
        // move it forward to pass that block.
        g_gameTime = 10.0f;
        cthirdperson = 0;
        god = 0;
    }
    void TearDown() override
    {
        cthirdperson = 0;
        g_gameFlags = 0;
        ShipWorldTest::TearDown();
    }
    // The ship's index inside its faction is taken from the fake faction's fighter list, so target
    // cycling can find it.
    cObjShip* ShipOf(int faction)
    {
        cObjShip* s = NewShip();
        s->SetFaction(faction, 1);
        s->factionIndex = uint8_t(factions[faction].fighters.last);
        return s;
    }
    // Builds a signal that lasts 5 s from now and can be answered with the AUX command. last = -1
    // marks it as not shown on the HUD. The text goes into a fixed buffer, so callers pass short
    // words only.
    static tSignalMsg Signal(cBaseClass* sender, int event, int priority, const char* text = "Dock")
    {
        tSignalMsg m = {};
        m.sender = PtrToWord(sender);
        m.senderID = sender->m_objectID;
        m.event = event;
        m.priority = priority;
        m.expiry = g_gameTime + 5.0f;
        m.flags = SHIPCMD_AUX;
        std::strcpy(m.text, text);
        m.position = sender->GetPos();
        m.last = -1;
        return m;
    }
    // Posts one command with only these bits set and every axis at zero.
    void Command(uint32_t bits)
    {
        tShipCommand c = {};
        c.bits = bits;
        player->PostCommand(c);
    }
    cFakeFaction factions[2];
    cLocation* loc = nullptr;
    cObjPlayer* player = nullptr;
};

// Posting goes from a free slot to a free slot, then replaces a lower priority. The 300-priority
// signal takes slot 0 from poster a and leaves b in slot 1.
TEST_F(PlayerTest, SignalSlotsRefuseDuplicatesAndYieldOnlyToHigherPriority)
{
    cBaseEntity* a = world->Spawn();
    cBaseEntity* b = world->Spawn();
    cBaseEntity* c = world->Spawn();
    tSignalMsg first = Signal(a, 5, 200), second = Signal(b, 5, 200);
    EXPECT_EQ(player->PostSignal(&first), 1);
    EXPECT_EQ(player->PostSignal(&first), 0) << "the same poster and code while active";
    EXPECT_EQ(player->PostSignal(&second), 1);
    tSignalMsg third = Signal(c, 5, 200);
    EXPECT_EQ(player->PostSignal(&third), 0) << "both slots held at the same priority";
    tSignalMsg urgent = Signal(c, 7, 300);
    EXPECT_EQ(player->PostSignal(&urgent), 1);
    EXPECT_EQ(player->signalSlots[0].senderID, c->m_objectID);
    EXPECT_EQ(player->signalSlots[1].senderID, b->m_objectID);
    // Without a HUD text a signal cannot be answered: it only expires.
    EXPECT_EQ(player->signalSlots[0].last, -1);
    // AUX with no HUD text leaves the slot alone, so its expiry is still the posted one.
    Command(SHIPCMD_AUX);
    EXPECT_FLOAT_EQ(player->signalSlots[0].expiry, g_gameTime + 5.0f);
}

TEST_F(PlayerTest, AnsweringCallsOnlyThePosterStillUnderItsIDAndBlocksARepeat)
{
    cBaseEntity* poster = world->Spawn();
    poster->SetPos(100.0f, 0.0f, 0.0f);
    cBaseEntity* other = world->Spawn();
    player->SetPos(130.0f, 0.0f, 0.0f);
    // With the player at x 130 and the poster at x 100, a call on the real poster sets
    // jumpOffset.x to their 30-unit gap. A message whose ID names a different object calls
    // nothing, but its slot is still closed.
    struct Case {
        const char* what;
        bool samePoster;
        bool called;
    };
    for (const Case& k : {Case{"the poster", true, true}, Case{"another object under the ID", false, false}}) {
        // The earlier case left an offset and blocked slots behind, so both are cleared before
        // each case.
        player->jumpOffset = {0, 0, 0};
        player->signalSlots[0] = {};
        player->signalSlots[1] = {};
        tSignalMsg m = Signal(poster, 5, 200);
        if (!k.samePoster)
            m.senderID = other->m_objectID;
        ASSERT_EQ(player->PostSignal(&m), 1) << k.what;
        player->signalSlots[0].last = 0;  // as shown by a HUD text
        Command(SHIPCMD_FIRE_PRIMARY);
        EXPECT_EQ(player->signalSlots[0].last, 0) << k.what << ": other bits do not answer";
        Command(SHIPCMD_AUX);
        EXPECT_EQ(player->jumpOffset.x, k.called ? 30.0f : 0.0f) << k.what;
        EXPECT_EQ(player->signalSlots[0].last, -1) << k.what;
        // Answering, called or not, hides the signal and holds its slot 1.5 s. A repost inside
        // that time is refused; one after 1.6 s is accepted.
        EXPECT_FLOAT_EQ(player->signalSlots[0].expiry, g_gameTime + 1.5f) << k.what;
        EXPECT_EQ(player->PostSignal(&m), 0) << k.what << ": blocked for 1.5 s";
        g_gameTime += 1.6f;
        EXPECT_EQ(player->PostSignal(&m), 1) << k.what;
    }
}

// Hull 50: god mode takes the whole 20, then 20 leaves 30, and 30 more leaves exactly 0. That
// counts as destruction and switches to the third-person view. Later damage keeps the hull at 0.
TEST_F(PlayerTest, DamageGodModeExactZeroAndAfterDeath)
{
    player->SetMaxHull(50.0f);
    cLogCapture log;
    god = 1;
    player->InflictDamage(20.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->m_hull, 50.0f);
    god = 0;
    player->InflictDamage(20.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->m_hull, 30.0f);
    EXPECT_FALSE(player->WillDie());
    EXPECT_EQ(cthirdperson, 0);
    player->InflictDamage(30.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->m_hull, 0.0f);
    EXPECT_TRUE(player->WillDie()) << "a hull of exactly 0 is destruction";
    EXPECT_EQ(cthirdperson, 1);
    player->InflictDamage(30.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->m_hull, 0.0f) << "a wreck takes no more damage";
    std::string text = log.FileText();
    // The second search starts just past the first hit, so finding nothing there proves the death
    // line was logged only once.
    size_t at = text.find("Player destroyed !\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("Player destroyed !\n", at + 1), std::string::npos);
}

// Cycling follows spawn order: wing, enemy, then the player itself, which is logged and skipped so
// the cycle wraps to the wing.
TEST_F(PlayerTest, TargetCyclingSkipsThePlayerAndFindsOnlyHostiles)
{
    cObjShip* wing = ShipOf(0);
    cObjShip* enemy = ShipOf(1);
    cLogCapture log;
    Command(SHIPCMD_NEXT_TARGET);
    EXPECT_EQ(player->GetTargetEntity(), wing);
    Command(SHIPCMD_NEXT_TARGET);
    EXPECT_EQ(player->GetTargetEntity(), enemy);
    EXPECT_EQ(log.FileText().find("Player selected. Skipping\n"), std::string::npos);
    Command(SHIPCMD_NEXT_TARGET);
    EXPECT_EQ(player->GetTargetEntity(), wing) << "the player comes next and is skipped";
    EXPECT_NE(log.FileText().find("Player selected. Skipping\n"), std::string::npos);

    // All friends: next enemy changes nothing and starts no new lock.
    player->lockTimer = 0.5f;
    // While both factions are friends, next enemy finds nothing, so both the target and the lock
    // timer stay as they were.
    Command(SHIPCMD_NEXT_ENEMY);
    EXPECT_EQ(player->GetTargetEntity(), wing);
    EXPECT_EQ(player->lockTimer, 0.5f);
    // Once faction 1 is an enemy, switching to it resets the lock timer to 9999999.
    loc->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    Command(SHIPCMD_NEXT_ENEMY);
    EXPECT_EQ(player->GetTargetEntity(), enemy);
    EXPECT_EQ(player->lockTimer, 9999999.0f) << "a new target builds its lock anew";
}

TEST_F(PlayerTest, AfterburnerEffectsFollowTheFlagsEdgesOnce)
{
    cLogCapture log;
    // Counts how often a line occurs by searching again one character past each hit.
    auto count = [&](const char* line) {
        std::string t = log.FileText();
        int n = 0;
        for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1))
            ++n;
        return n;
    };
    // The flag stays set for three frames but is logged once, on its rising edge. Clearing it logs
    // OFF once, on the falling edge.
    for (int frame = 0; frame < 3; ++frame) {
        player->m_ctrlFlags |= SHIPCTRL_AFTERBURNER;
        player->Update(0.02f);
    }
    EXPECT_EQ(count("AFB ON!\n"), 1);
    EXPECT_EQ(count("AFB OFF!\n"), 0);
    for (int frame = 0; frame < 3; ++frame) {
        player->m_ctrlFlags &= ~SHIPCTRL_AFTERBURNER;
        player->Update(0.02f);
    }
    EXPECT_EQ(count("AFB ON!\n"), 1);
    EXPECT_EQ(count("AFB OFF!\n"), 1);
}

TEST_F(PlayerTest, StatusBitsAndTheFinalRemoval)
{
    // The test writes into the location's interface record, so it needs that record to exist.
    ASSERT_NE(g_interfaceData, nullptr) << "the location's record";
    _tInterfaceData& data = *g_interfaceData;
    player->m_fireMode = 1;
    // Fire mode 1, match speed on and a zero lock timer inside the lock cone give MATCH and
    // LOCKED. The second MATCH_SPEED turns matching off again. Fire mode 0 and a running timer
    // then leave only the FIREMODE0 bit.
    Command(SHIPCMD_MATCH_SPEED);
    player->m_ctrlFlags |= SHIPCTRL_LOCK_CONE;
    player->lockTimer = 0.0f;
    player->GetInterfaceData();
    EXPECT_EQ(data.status, PLAYER_ST_MATCH | PLAYER_ST_LOCKED);
    player->m_fireMode = 0;
    Command(SHIPCMD_MATCH_SPEED);
    player->lockTimer = 0.5f;
    player->GetInterfaceData();
    EXPECT_EQ(data.status, PLAYER_ST_FIREMODE0);

    // Final removal raises GAME_PLAYERGONE; TearDown clears it again.
    player->FinalRemove();
    EXPECT_TRUE(g_gameFlags & GAME_PLAYERGONE);
}

// A turret dummy's block: three counted names (the first longer than any name buffer), then
// the eight words, with the pitch limits 100 (lowest aim) and 10 degrees (highest aim) from up.
std::string TurretBlock(int cutAt = -1)
{
    // Each name has a four-byte length in host byte order before it. The 300-byte first name is
    // longer than any name buffer, and the third name is empty.
    std::string b;
    auto name = [&b](const std::string& text) {
        int32_t n = int32_t(text.size());
        b.append(reinterpret_cast<const char*>(&n), 4);
        b += text;
    };
    name(std::string(300, 'm'));
    name("base.zdm");
    name("");
    // The third and fourth words are the pitch limits in degrees from up.
    const float words[8] = {0, 0, 100, 10, 0, 0, 0, 0};
    b.append(reinterpret_cast<const char*>(words), sizeof words);
    // A cut position of zero or more truncates the block so the short-block path can be tested.
    return cutAt < 0 ? b : b.substr(0, size_t(cutAt));
}

float DegreesFrom(const tVector3& a, const tVector3& b)
{
    // Clamping keeps acos defined when rounding pushes the dot product just past ±1. 57.29578
    // converts radians to degrees.
    return std::acos(std::clamp(Vec3Dot(a, b), -1.0f, 1.0f)) * 57.29578f;
}

TEST_F(PlayerTest, TurretAimsWithinItsPitchLimitsAndYawsFreely)
{
    auto* turret = dynamic_cast<cPlayerTurret*>(world->Spawn("cPlayerTurret"));
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->m_phys, nullptr) << "a turret has no body";
    std::string block = TurretBlock();
    EXPECT_EQ(turret->Download(block.data(), int(block.size())), 1);
    // PostCommand steps the turret by this stored time, so it must be set before any aiming.
    turret->lastDt = 0.02f;
    auto aim = [&](float yaw, float pitch, int frames) {
        for (int i = 0; i < frames; ++i) {
            tShipCommand c = {};
            c.axes[SHIPCMD_YAW] = yaw;
            c.axes[SHIPCMD_PITCH] = pitch;
            turret->PostCommand(c);
        }
    };
    tVector3 before = turret->m_axisZ;
    // A yaw of 0.009 is below the dead zone, so ten commands leave the aim unchanged.
    aim(0.009f, 0.0f, 10);
    ExpectVec(turret->m_axisZ, before.x, before.y, before.z, "a yaw below the threshold");
    // 200 full-up commands end on the 10-degree limit and 300 full-down commands on the 100-degree
    // limit. Five half-up commands then move the aim off the lower stop.
    aim(0.0f, 1.0f, 200);
    EXPECT_NEAR(DegreesFrom(turret->m_axisZ, turret->restUp), 10.0f, 0.01f) << "held up";
    aim(0.0f, -1.0f, 300);
    EXPECT_NEAR(DegreesFrom(turret->m_axisZ, turret->restUp), 100.0f, 0.01f) << "held down";
    aim(0.0f, 0.5f, 5);
    float pitched = DegreesFrom(turret->m_axisZ, turret->restUp);
    EXPECT_LT(pitched, 100.0f);

    // A whole circle of yaw: the base frame turns, the support frame stays.
    float turned = 0.0f;
    tVector3 rest = turret->restForward;
    bool movedAway = false;
    // Yaw is added up until a full turn. Passing within about 25 degrees of the reverse of the
    // rest direction shows the base frame turned right round.
    while (turned < 2.0f * 3.14159265f) {
        aim(1.0f, 0.0f, 1);
        turned += turret->yawAngle;
        movedAway |= Vec3Dot(turret->yawForward, rest) < -0.9f;
    }
    EXPECT_TRUE(movedAway) << "the base part went all the way round";
    ExpectVec(turret->restForward, rest.x, rest.y, rest.z, "the support part");
    EXPECT_NEAR(DegreesFrom(turret->m_axisZ, turret->restUp), pitched, 0.01f) << "yaw keeps the pitch";

    // A block that ends early leaves the turret still.
    auto* inert = dynamic_cast<cPlayerTurret*>(world->Spawn("cPlayerTurret"));
    ASSERT_NE(inert, nullptr);
    cLogCapture log;
    // Cutting five bytes splits the last word. The download logs a short block, and the turret
    // then ignores both axes.
    std::string cut = TurretBlock(int(block.size()) - 5);
    inert->Download(cut.data(), int(cut.size()));
    EXPECT_NE(log.FileText().find("short property block"), std::string::npos);
    inert->lastDt = 0.02f;
    tVector3 still = inert->m_axisZ;
    tShipCommand c = {};
    c.axes[SHIPCMD_YAW] = 1.0f;
    c.axes[SHIPCMD_PITCH] = 1.0f;
    inert->PostCommand(c);
    ExpectVec(inert->m_axisZ, still.x, still.y, still.z, "an inert turret");

    // A dying turret ignores even the target keys.
    cObjShip* enemy = ShipOf(1);
    (void)enemy;
    // There is a hostile ship to pick, but a dying turret drops the target command, so it keeps no
    // target.
    turret->m_flags |= ENTF_DYING;
    c = {};
    c.bits = SHIPCMD_NEXT_TARGET;
    turret->PostCommand(c);
    EXPECT_EQ(turret->GetTargetEntity(), nullptr);
}

}  // namespace
