// Ship damage and death: the damage effect, the ship leaving pairs, triggers and its faction,
// the tumble, the explosion effects made once, hiding and removal.
#include "ShipArms.h"
#include "Support/LogCapture.h"
#include "World/Location.h"
#include "World/Targets.h"

namespace {

// DeathTest adds two lookups over s_made, whose entries the code reads as pairs of an effect file
// name and the cFakeFX made for it.
class DeathTest : public ShipArmsTest {
protected:
    // Counts every entry with this name, duplicates included, so a count of 2 means the same
    // effect was made twice.
    int Made(const std::string& name) const
    {
        int n = 0;
        for (auto& m : s_made)
            n += m.first == name;
        return n;
    }
    // Returns the first entry with this name, or nullptr if there is none; callers dereference it,
    // so call it only after Made has shown at least one.
    cFakeFX* Effect(const std::string& name) const
    {
        for (auto& m : s_made)
            if (m.first == name)
                return m.second;
        return nullptr;
    }
};

TEST_F(DeathTest, ExplosionEffectsAreMadeOnceAndTheShipGoes)
{
    // extras go to Arm as (id, file) pairs; booms and rings are the expected counts after 5.6
    // seconds; log is the text expected in the file log when the ship is removed at once, or
    // nullptr when it should go through hiding and then removal.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> extras;
        int booms, rings;
        const char* log;
    };
    // Only the first case has a makeable effect under SHP_FX_EXPLODE. A ring alone is still made
    // (rings 1) but does not keep the ship, and names under other ids do not count as an
    // explosion.
    const Case cases[] = {
        {"explosion and ring", {{SHP_FX_EXPLODE, "boom.fxg"}, {SHP_FX_ERING, "ring.fxg"}}, 1, 1, nullptr},
        {"no explosion named", {}, 0, 0, "has no explosion effect"},
        {"only a ring", {{SHP_FX_ERING, "ring.fxg"}}, 0, 1, "has no explosion effect"},
        {"an explosion that cannot be made", {{SHP_FX_EXPLODE, "missing.fxg"}}, 0, 0, "has no explosion effect"},
        {"an empty name", {{SHP_FX_EXPLODE, ""}}, 0, 0, "has no explosion effect"},
        {"names under other ids and kinds only", {{SHP_FX_DAMAGEBLOW, "boom.fxg"}, {7, "ring.fxg"}}, 0, 0,
         "has no explosion effect"},
    };
    // A fresh log capture and a cleared s_made for each case keep one case's counts and log lines
    // out of the next.
    for (const Case& c : cases) {
        cLogCapture log;
        s_made.clear();
        cObjShip* s = NewShip();
        Arm(s, {}, c.extras);
        const int id = s->m_objectID;
        s->Die(nullptr);
        EXPECT_TRUE(s->WillDie()) << c.what;
        // The timer lies between 3 and 5.5 seconds, so nothing may appear in the first 3.0
        // seconds, and after another 2.6 (5.6 in all) it has run out in every case.
        EXPECT_GE(s->deathTimer, 3.0f) << c.what;
        EXPECT_LE(s->deathTimer, 5.5f) << c.what;
        world->Run(3.0f);
        EXPECT_TRUE(s_made.empty()) << c.what << ": nothing while it tumbles";
        world->Run(2.6f);
        EXPECT_EQ(Made("boom.fxg"), c.booms) << c.what;
        EXPECT_EQ(Made("ring.fxg"), c.rings) << c.what;
        // Without an explosion, the ship must already be gone from the manager and the log must
        // say why.
        if (c.log) {
            EXPECT_EQ(Manager().GetObject(id), nullptr) << c.what << ": removed without an effect";
            EXPECT_NE(log.FileText().find(c.log), std::string::npos) << c.what;
            continue;
        }
        EXPECT_FALSE(s->m_flags & ENTF_HIDDEN) << c.what;
        // The fake's state drives the rest of the sequence: per the messages below, 1 is read as
        // the emission being over and 2 as the effect having finished.
        Effect("boom.fxg")->state = 1;
        world->Run(0.1f);
        EXPECT_TRUE(s->m_flags & ENTF_HIDDEN) << c.what << ": hidden once the emission is over";
        EXPECT_NE(Manager().GetObject(id), nullptr) << c.what;
        Effect("boom.fxg")->state = 2;
        world->Run(0.1f);
        EXPECT_EQ(Manager().GetObject(id), nullptr) << c.what << ": removed once it finished";
        // After two more frames each effect is still counted once, so the effects are made once
        // and not on every frame.
        EXPECT_EQ(Made("boom.fxg"), 1) << c.what;
        EXPECT_EQ(Made("ring.fxg"), 1) << c.what;
    }
}

// A dying ship leaves its pairs, the trigger pairs and its faction's list, and credits its killer.
TEST_F(DeathTest, ADyingShipLeavesEveryListAndCreditsItsKiller)
{
    cFakeFaction factions[2];
    g_location->SetNrFactions(2);
    g_location->AddFaction(&factions[0]);
    g_location->AddFaction(&factions[1]);
    // Only factions 0 and 1 are enemies, so the victim on side 1 pairs with the killer and with
    // other, while killer and other (both side 0) do not pair.
    g_location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    auto* killer = dynamic_cast<cTestShip*>(world->Spawn("cTestShip"));
    ASSERT_NE(killer, nullptr);
    cObjShip* victim = NewShip();
    cObjShip* other = NewShip();
    killer->SetFaction(0, 1);
    victim->SetFaction(1, 1);
    other->SetFaction(0, 1);
    ASSERT_EQ(victim->pairs.size(), 2u);
    auto* trigger = dynamic_cast<cObjTrigger*>(Native(cWorldHarness::Create("cObjTrigger", 0)));
    ASSERT_NE(trigger, nullptr);
    trigger->flags = trigger->savedFlags = TRG_FLAG_ALL;
    trigger->Spawn();
    g_location->AddShipTriggerPairs(victim);
    // Counts every place that refers to e: trigger pairs for e, AI pairs with e on either side,
    // and fighter slots of both factions. The loops run to last inclusive, and a null list or null
    // item is skipped.
    auto names = [&](cBaseEntity* e) {
        int n = 0;
        for (int i = 0; g_location->trgPairs && i <= g_location->trgPairs->last; ++i)
            n += g_location->trgPairs->items[i] && g_location->trgPairs->items[i]->ship == e;
        for (int i = 0; g_location->aiPairs && i <= g_location->aiPairs->last; ++i)
            if (tAIPair* p = g_location->aiPairs->items[i])
                n += p->a == e || p->b == e;
        for (auto& f : factions)
            for (int i = 0; i <= f.fighters.last; ++i)
                n += f.fighters.items[i] == e;
        return n;
    };
    EXPECT_EQ(names(victim), 4) << "two pairs, a trigger pair, a faction slot";

    // One point more than the hull kills the ship through InflictDamage, with killer passed as the
    // attacker.
    victim->InflictDamage(victim->m_hull + 1.0f, killer, nullptr, nullptr);
    EXPECT_TRUE(victim->WillDie());
    EXPECT_EQ(names(victim), 0);
    EXPECT_TRUE(victim->pairs.empty());
    // The killer's only pair was with the victim, because other shares its side.
    EXPECT_TRUE(killer->pairs.empty());
    EXPECT_EQ(killer->records, std::vector<int>{3});
    EXPECT_EQ(victim->GetLastAttacker(), killer);
    // A second Die after death by damage must not credit the killer again.
    victim->Die(killer);
    EXPECT_EQ(killer->records.size(), 1u) << "one death";
}

// Below half hull a hit shows the mesh's damage effect, at most one in ten to 13.3 seconds.
TEST_F(DeathTest, DamageEffectsBelowHalfHull)
{
    cObjShip* s = NewShip();
    Arm(s, {}, {{SHP_FX_DAMAGEBLOW, "sparks.fxg"}});
    // Hits are counted from 100: 20 leaves 80, which is above half; 40 more leaves 40, which is
    // below half.
    s->SetMaxHull(100.0f);
    // With the time at 50, the next effect may come 10 to 13.3 seconds later, so between 60 and
    // 63.3.
    g_gameTime = 50.0f;
    const tVector3 hit = {0, 0, 5}, dir = {0, 0, -1};
    s->InflictDamage(20.0f, nullptr, &hit, &dir);
    EXPECT_EQ(Made("sparks.fxg"), 0) << "above half hull";
    s->InflictDamage(40.0f, nullptr, &hit, &dir);
    EXPECT_EQ(Made("sparks.fxg"), 1);
    EXPECT_GE(s->nextAnimTime, 60.0f);
    EXPECT_LE(s->nextAnimTime, 63.3f);
    s->InflictDamage(1.0f, nullptr, &hit, &dir);
    EXPECT_EQ(Made("sparks.fxg"), 1) << "too soon";
    // Just past nextAnimTime, a hit of one point is enough to make the effect again.
    g_gameTime = s->nextAnimTime + 0.01f;
    s->InflictDamage(1.0f, nullptr, &hit, &dir);
    EXPECT_EQ(Made("sparks.fxg"), 2);
}

}  // namespace
