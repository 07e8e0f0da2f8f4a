// The pilot's ship: signals, damage and death, target selection and the afterburner's effects.
#include "ObjPlayer.h"
#include "MainApp.h"
#include "ShipFixture.h"
#include "Engine/Config.h"
#include "Platform/LowHeap.h"
#include "Support/LogCapture.h"
#include "World/Location.h"

#include <cstring>

namespace {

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
    cObjShip* ShipOf(int faction)
    {
        cObjShip* s = NewShip();
        s->SetFaction(faction, 1);
        s->factionIndex = uint8_t(factions[faction].fighters.last);
        return s;
    }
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
    Command(SHIPCMD_AUX);
    EXPECT_FLOAT_EQ(player->signalSlots[0].expiry, g_gameTime + 5.0f);
}

TEST_F(PlayerTest, AnsweringCallsOnlyThePosterStillUnderItsIDAndBlocksARepeat)
{
    cBaseEntity* poster = world->Spawn();
    poster->SetPos(100.0f, 0.0f, 0.0f);
    cBaseEntity* other = world->Spawn();
    player->SetPos(130.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        bool samePoster;
        bool called;
    };
    for (const Case& k : {Case{"the poster", true, true}, Case{"another object under the ID", false, false}}) {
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
        EXPECT_FLOAT_EQ(player->signalSlots[0].expiry, g_gameTime + 1.5f) << k.what;
        EXPECT_EQ(player->PostSignal(&m), 0) << k.what << ": blocked for 1.5 s";
        g_gameTime += 1.6f;
        EXPECT_EQ(player->PostSignal(&m), 1) << k.what;
    }
}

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
    size_t at = text.find("Player destroyed !\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("Player destroyed !\n", at + 1), std::string::npos);
}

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
    Command(SHIPCMD_NEXT_ENEMY);
    EXPECT_EQ(player->GetTargetEntity(), wing);
    EXPECT_EQ(player->lockTimer, 0.5f);
    loc->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    Command(SHIPCMD_NEXT_ENEMY);
    EXPECT_EQ(player->GetTargetEntity(), enemy);
    EXPECT_EQ(player->lockTimer, 9999999.0f) << "a new target builds its lock anew";
}

TEST_F(PlayerTest, AfterburnerEffectsFollowTheFlagsEdgesOnce)
{
    cLogCapture log;
    auto count = [&](const char* line) {
        std::string t = log.FileText();
        int n = 0;
        for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1))
            ++n;
        return n;
    };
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
    ASSERT_NE(g_interfaceData, nullptr) << "the location's record";
    _tInterfaceData& data = *g_interfaceData;
    player->m_fireMode = 1;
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

    player->FinalRemove();
    EXPECT_TRUE(g_gameFlags & GAME_PLAYERGONE);
}

}  // namespace
