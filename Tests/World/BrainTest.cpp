// The ship's brain: engagement through the AI pairs, line of sight, designated targets, the
// formation flag walk with its leash, the defence of a leader, and ships that go away.
#include "AIFixture.h"
#include "Support/LogCapture.h"

namespace {

using BrainTest = AIWorldTest;

TEST_F(BrainTest, EngagementRangeAndLineOfSight)
{
    // Each row gives the enemy's distance along z, whether s flies in formation, whether a rock
    // blocks the line, and whether s should engage. Alone, s engages at 1400 but not at 1600; in
    // formation it engages at 2400 but not at 2600; a rock stops it even at 1400.
    struct tCase {
        float dist;
        bool inFormation;
        bool blocked;
        bool engages;
    } cases[] = {
        {1400, false, false, true}, {1600, false, false, false}, {2400, true, false, true},
        {2600, true, false, false}, {1400, false, true, false},
    };
    for (const tCase& c : cases) {
        Sides();
        cObjShip* s = Fighter(0, {0, 0, 0});
        cObjShip* enemy = Fighter(1, {0, 0, c.dist});
        enemy->m_ctrlFlags |= SHIPCTRL_ATTACKING;  // busy: only s decides
        if (c.inFormation)
            s->StartFormation(Fighter(0, {-100, 0, 0}));
        if (c.blocked) {
            cBaseEntity* rock = world->Spawn("cTestRock");
            // The rock has radius 50 and sits on the z axis halfway to the enemy, at 700 in the
            // 1400 row, right across the line between the two ships.
            cWorldHarness::MakeBody(rock, 100.0f, 50.0f, {0, 0, c.dist / 2}, {0, 0, 0});
            rock->UpdateZones();
        }
        EvaluatePairs();
        EXPECT_EQ(s->GetTargetEntity() == enemy, c.engages)
            << c.dist << " units, formation " << c.inFormation << ", blocked " << c.blocked;
    }
}

TEST_F(BrainTest, ADesignatedTargetIgnoresPairsUntilAborted)
{
    cObjShip* s = Fighter(0, {0, 0, 0});
    cObjShip* near = Fighter(1, {0, 0, 500});
    cObjShip* far = Fighter(1, {0, 0, 3000});
    near->m_ctrlFlags |= SHIPCTRL_ATTACKING;
    far->m_ctrlFlags |= SHIPCTRL_ATTACKING;
    // Designating sets the target distance at once, from the squared gap: 3000 squared is
    // 9,000,000.
    s->DesignateTarget(far);
    EXPECT_FLOAT_EQ(s->targetDistSq, 3000.0f * 3000.0f);
    EvaluatePairs();
    // While the target is designated, the pairs offer nothing, even though near sits only 500
    // units away.
    EXPECT_EQ(s->GetATarget(), 0);
    EXPECT_EQ(s->GetTargetEntity(), far);
    // Aborting clears the designated flag and asks the pairs again, so near replaces far without
    // another pair pass.
    s->AbortTarget();
    EXPECT_FALSE(s->m_ctrlFlags & SHIPCTRL_DESIGNATED);
    EXPECT_EQ(s->GetATarget(), 1) << "the pairs are asked at once";
    EXPECT_EQ(s->GetTargetEntity(), near);
}

TEST_F(BrainTest, StartAttackTakesTheNearestAndKeepsIt)
{
    cObjShip* s = Fighter(0, {0, 0, 0});
    cObjShip* a = Fighter(1, {0, 0, 1200});
    // The second enemy at 1300 is left unnamed; it becomes the only candidate once a dies.
    Fighter(1, {0, 0, 1300});
    g_gameTime = 5.0f;
    s->StartAttack();
    EXPECT_EQ(s->aiMode, AIMODE_ATTACK);
    // With the clock at 5.0, the obstacle check is set to 4.0, a time already past.
    EXPECT_FLOAT_EQ(s->nextObstacleCheck, 4.0f);
    s->UpdateBrain(0.02f);
    EXPECT_EQ(s->GetTargetEntity(), a);
    EXPECT_EQ(s->attackTarget.Get(), a);
    // FACE, MOVE and ATTACKING must all be set together, not just one of them.
    EXPECT_EQ(s->m_ctrlFlags & (SHIPCTRL_FACE | SHIPCTRL_MOVE | SHIPCTRL_ATTACKING),
              SHIPCTRL_FACE | SHIPCTRL_MOVE | SHIPCTRL_ATTACKING);
    // Its target dies: the next nearest is taken in the same update.
    a->Die(nullptr);
    s->UpdateBrain(0.02f);
    EXPECT_NE(s->GetTargetEntity(), a);
    EXPECT_NE(s->GetTargetEntity(), nullptr);
}

// Slot flight, slot reached, parallel flight, a target (re-enter pending), the leash, back to the slot.
TEST_F(BrainTest, FormationFlagWalkAndLeash)
{
    cObjShip* lead = Fighter(0, {0, 0, 0});
    cObjShip* w = Fighter(0, {100, 0, 0});
    cObjShip* enemy = Fighter(1, {0, 0, 2000});
    enemy->m_ctrlFlags |= SHIPCTRL_ATTACKING;
    w->StartFormation(lead);
    EXPECT_EQ(w->aiMode, AIMODE_FORMATION);
    ExpectVec(w->formationOffset, 75, 0, 0, "15 times its own size, on its bearing");
    w->StartFormation(lead);
    ExpectVec(w->formationOffset, 75, 0, 0, "the same leader changes nothing");

    w->UpdateBrain(0.02f);
    EXPECT_TRUE(w->m_ctrlFlags & SHIPCTRL_TO_SLOT);
    ExpectVec(w->m_targetPoint, 75, 0, 0, "the slot");
    w->m_brainFlags |= SHIPBRAIN_REACHED;  // as the steering says on arrival
    w->UpdateBrain(0.02f);
    EXPECT_TRUE(w->m_brainFlags & SHIPBRAIN_IN_FORMATION);
    EXPECT_FALSE(w->m_ctrlFlags & SHIPCTRL_TO_SLOT);
    EXPECT_TRUE(w->m_ctrlFlags & SHIPCTRL_ROLL_LEADER);
    // This is the third update. Once the slot is reached, the wingman matches the leader's course
    // and flies parallel to it.
    w->UpdateBrain(0.02f);
    EXPECT_TRUE(w->m_ctrlFlags & SHIPCTRL_MATCH_LEADER);
    EXPECT_TRUE(w->m_brainFlags & BRAIN_LEG_8) << "parallel to the leader";

    EvaluatePairs();
    ASSERT_EQ(w->GetTargetEntity(), enemy) << "2000 units: within the formation range";
    // While the wingman attacks, it stays in formation mode. REENTER marks that it should return
    // to its slot afterwards.
    w->UpdateBrain(0.02f);
    EXPECT_TRUE(w->m_brainFlags & SHIPBRAIN_REENTER);
    EXPECT_FALSE(w->m_brainFlags & SHIPBRAIN_IN_FORMATION);
    EXPECT_TRUE(w->m_ctrlFlags & SHIPCTRL_ATTACKING);
    EXPECT_EQ(w->aiMode, AIMODE_FORMATION);

    // At 2600 the enemy is past the formation engagement limit; the first test's 2600 row shows
    // the same cut-off.
    enemy->SetPos({0, 0, 2600});
    w->UpdateBrain(0.02f);
    EXPECT_EQ(w->GetTargetEntity(), nullptr) << "past the leash";
    EXPECT_EQ(w->attackTarget.Get(), nullptr);
    EXPECT_FALSE(w->m_ctrlFlags & SHIPCTRL_ATTACKING);
    // With no target left, the next update drops REENTER and starts slot flight again under the
    // same leader.
    w->UpdateBrain(0.02f);
    EXPECT_FALSE(w->m_brainFlags & SHIPBRAIN_REENTER);
    EXPECT_TRUE(w->m_ctrlFlags & SHIPCTRL_TO_SLOT) << "back to its slot";
    EXPECT_EQ(w->Leader(), lead);
}

TEST_F(BrainTest, AWingmanDefendsItsLeader)
{
    cObjShip* lead = Fighter(0, {0, 0, 0});
    cObjShip* w = Fighter(0, {100, 0, 0});
    cObjShip* enemy = Fighter(1, {0, 0, 2700});  // beyond the reach of the pairs
    cObjShip* friendShip = Fighter(0, {0, 0, 300});
    w->StartFormation(lead);
    // The first hit comes from a ship of the wingman's own faction, so it causes no defence. The
    // second hit comes from the enemy: it marks the leader as damaged and hands the wingman that
    // enemy directly, past the pairs' reach.
    lead->InflictDamage(1.0f, friendShip, nullptr, nullptr);
    EXPECT_EQ(w->GetATarget(), 0) << "a friend's stray shot is no attack";
    lead->InflictDamage(1.0f, enemy, nullptr, nullptr);
    ASSERT_TRUE(lead->m_brainFlags & BRAIN_DAMAGED);
    EXPECT_EQ(w->GetATarget(), 1);
    EXPECT_EQ(w->GetTargetEntity(), enemy);
}

TEST_F(BrainTest, PatrolAndPathModesAndTheDisableSwitch)
{
    cObjShip* s = Fighter(0, {0, 0, 0});
    s->aiMode = AIMODE_PATROL;
    s->UpdateBrain(0.02f);
    // Patrol mode, with no path yet, gets a random path of 6 points.
    EXPECT_EQ(s->PathCount(), 6) << "a random path";
    EXPECT_TRUE(s->m_ctrlFlags & SHIPCTRL_PATH);
    s->aiMode = AIMODE_PATH;
    s->m_brainFlags |= BRAIN_PATH_ENDED;
    int off = 1;
    // Any non-null pointer to a nonzero int stops the brain from deciding. BRAIN_PATH_ENDED only
    // takes effect once the pointer is cleared, and then the mode falls to NONE.
    g_shipHooks.aiDisable = &off;
    s->UpdateBrain(0.02f);
    EXPECT_EQ(s->aiMode, AIMODE_PATH) << "no decisions while disabled";
    g_shipHooks.aiDisable = nullptr;
    s->UpdateBrain(0.02f);
    EXPECT_EQ(s->aiMode, AIMODE_NONE);
}

// A leader and a designated target removed without dying: nothing keeps pointing at them.
TEST_F(BrainTest, ShipsRemovedWithoutDyingLeaveNothingBehind)
{
    cObjShip* lead = Fighter(0, {0, 0, 0});
    cObjShip* w = Fighter(0, {100, 0, 0});
    cObjShip* enemy = Fighter(1, {0, 0, 1000});
    cObjShip* other = Fighter(1, {0, 0, 1200});
    w->StartFormation(lead);
    // other designates w, adding to the pairs. The enemy is paired with both faction-0 ships, and
    // w is paired with enemy and with other.
    other->DesignateTarget(w);
    EXPECT_EQ(PairsNaming(enemy), 2);
    // The indices are saved before removal so the fighter slots can be checked afterwards.
    const int leadIndex = lead->factionIndex;
    const int enemyIndex = enemy->factionIndex;
    EXPECT_EQ(w->pairs.size(), 2u);

    Manager().RemoveObject(enemy->m_objectID);
    Manager().RemoveObject(lead->m_objectID);
    EXPECT_EQ(factions[1]->m_fighters->items[enemyIndex], nullptr);
    EXPECT_EQ(factions[0]->m_fighters->items[leadIndex], nullptr);
    EXPECT_EQ(w->pairs.size(), 1u) << "its pair with the removed enemy is gone";
    // Only after running the world and a pair pass is the removed leader cleared from w, dropping
    // it to AIMODE_NONE.
    world->Run(1.0f);
    EvaluatePairs();
    EXPECT_EQ(w->Leader(), nullptr);
    EXPECT_EQ(w->aiMode, AIMODE_NONE);
    // Removing w must clear other's designated target as well as its last pair.
    Manager().RemoveObject(w->m_objectID);
    EXPECT_EQ(other->GetTargetEntity(), nullptr);
    EXPECT_EQ(other->pairs.size(), 0u);
    world->Run(0.5f);
}

// Pair IDs past 32767: a dying ship still finds its pairs and takes them out of the location.
TEST_F(BrainTest, PairIDsBeyondSixteenBits)
{
    g_location->aiPairs = new cPtrArray<tAIPair>(40000, 256);
    // 32768 empty entries make the next pair ID 32768, one past the largest signed 16-bit value.
    for (int i = 0; i < 32768; ++i)
        g_location->aiPairs->Append(nullptr);
    cObjShip* s = Fighter(0, {0, 0, 0});
    cObjShip* enemy = Fighter(1, {0, 0, 1000});
    ASSERT_EQ(s->pairs.size(), 1u);
    EXPECT_EQ(s->pairs[0], 32768);
    EXPECT_EQ(s->GetATarget(), 1);
    EXPECT_EQ(s->GetTargetEntity(), enemy);
    // Dying removes the pair both from the location's table and from s.
    enemy->Die(nullptr);
    EXPECT_EQ(PairsNaming(enemy), 0);
    EXPECT_TRUE(s->pairs.empty());
}

TEST_F(BrainTest, DebugDrawingByFaction)
{
    cObjShip* s = Fighter(1, {10, 0, 20});
    cObjShip* lead = Fighter(1, {0, 0, 0});
    s->StartFormation(lead);
    // The box starts inverted, so the first point drawn becomes both its minimum and its maximum.
    g_location->debugMin = {9999999, 9999999, 9999999};
    g_location->debugMax = {-9999999, -9999999, -9999999};
    s->DrawAIDebug();
    ExpectVec(g_location->debugMin, 10, 0, 20, "the box grows to the ship");
    cLogCapture log;
    // Faction 10 is out of range for the debug drawing, which logs the warning instead.
    s->faction = 10;
    s->DrawAIDebug();
    EXPECT_NE(log.FileText().find("TOO MANY FACTIONS !"), std::string::npos);
}

}  // namespace
