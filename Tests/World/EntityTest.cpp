// The base entity: distance inactivity, radar, damage, death and removal, activation,
// the held attacker, effect handles.
#include "WorldFixture.h"
#include "World/CameraControl.h"
#include "World/Phys.h"

namespace {

using EntityTest = LocatedWorldTest;

// In rows the fourth value is the next check. It is 1 s within 8000 units, and beyond that (x
// minus 5000) times 0.0033333334, so 8001 gives about 10 s and 20000 gives 50 s.
TEST_F(EntityTest, DistanceInactivity)
{
    struct {
        float x;
        bool inactive;
        float interval;
    } rows[] = {
        {7999, false, 1.0f},
        {8000, false, 1.0f},  // exactly 8000 is the near side
        {8001, true, 3001 * 0.0033333334f},
        {20000, true, 15000 * 0.0033333334f},
    };
    // A single capture covers every row; the inactivation message only has to appear once.
    cLogCapture log;
    for (auto& r : rows) {
        cBaseEntity* e = world->Spawn();
        e->SetPos(r.x, 0, 0);
        // With the clock at zero, m_nextInactiveCheck equals the interval itself.
        g_gameTime = 0;
        e->UpdateInactive(0);
        EXPECT_EQ((e->m_flags & ENTF_INACTIVE) != 0, r.inactive) << r.x;
        EXPECT_EQ((RecordOf(e)->flags & OBJF_INACTIVE) != 0, r.inactive) << r.x;
        EXPECT_NEAR(e->m_nextInactiveCheck, r.interval, 1e-3f) << r.x;
    }
    EXPECT_NE(log.DebugText().find("Inactivating object (distance LOD) !\n"), std::string::npos);

    // Force active: never inactivated; without a crossing the wait grows with the distance.
    cBaseEntity* e = world->Spawn();
    e->SetForceActive();
    e->SetPos(20000, 0, 0);
    g_gameTime = 0;
    e->UpdateInactive(0);
    EXPECT_EQ(e->m_flags & ENTF_INACTIVE, 0u);
    // A force-active entity at 20000 gets (x minus 8000) times the same factor, about 40 s.
    EXPECT_NEAR(e->m_nextInactiveCheck, 12000 * 0.0033333334f, 1e-3f);

    // Coming back within range reactivates at the next check.
    cBaseEntity* far = world->Spawn();
    far->SetPos(9000, 0, 0);
    far->UpdateInactive(0);
    far->SetPos(100, 0, 0);
    // Moving the entity alone changes nothing; the clock has to pass its next check before it is
    // looked at again.
    g_gameTime = far->m_nextInactiveCheck + 0.1f;
    far->UpdateInactive(0);
    EXPECT_EQ(far->m_flags & ENTF_INACTIVE, 0u);
    EXPECT_EQ(RecordOf(far)->flags & OBJF_INACTIVE, 0);
}

// The countdown of 2 set between the two deaths is what the second Die leaves in place; the entity
// must survive three frames and be gone after the fourth.
TEST_F(EntityTest, DieRemovesOnTheFourthDeadUpdate)
{
    cBaseEntity* e = world->Spawn();
    int id = e->m_objectID;
    e->Die(nullptr);
    e->m_deathCountdown = 2;
    e->Die(nullptr);  // a second death keeps the first countdown
    for (int frame = 1; frame <= 3; ++frame) {
        world->Frame();
        ASSERT_EQ(EntityByID(id), e) << frame;
    }
    world->Frame();
    EXPECT_EQ(EntityByID(id), nullptr);
}

TEST_F(EntityTest, InflictDamage)
{
    struct {
        float hull, damage;
        bool dies;
        float after;
    } rows[] = {{100, 30, false, 70}, {30, 30, true, 0}, {-1, 500, false, -1}, {50, -10, false, 60}};
    for (auto& r : rows) {
        cBaseEntity* e = world->Spawn();
        e->m_hull = r.hull;
        e->InflictDamage(r.damage, nullptr, nullptr, nullptr);
        EXPECT_EQ(e->WillDie(), r.dies ? 1 : 0) << r.hull << " " << r.damage;
        EXPECT_EQ(e->m_hull, r.after);
        EXPECT_EQ((e->m_brainFlags & BRAIN_DAMAGED) != 0, r.damage > 0);
    }
}

// The attacker is held by ID: when it is removed, the entity forgets it instead of
// reading freed memory.
TEST_F(EntityTest, LastAttackerOutlivesNothing)
{
    cBaseEntity* victim = world->Spawn();
    auto* shooter = new cFakeShip(0, 0, 0);
    Manager().AddManaged(shooter);
    victim->InflictDamage(1, shooter, nullptr, nullptr);
    EXPECT_EQ(victim->GetLastAttacker(), shooter);
    // Removing the shooter through the manager must already make the lookup return null, before
    // any update.
    Manager().RemoveObject(shooter->m_objectID);
    EXPECT_EQ(victim->GetLastAttacker(), nullptr);
    cBaseEntity* other = world->Spawn();  // may take the freed ID
    // Even if other has reused the shooter's ID, an update must drop the stored ID to -1 so that
    // it is never reported.
    victim->UpdateInactive(0);
    EXPECT_NE(victim->GetLastAttacker(), other);
    EXPECT_EQ(victim->m_lastAttackerID, -1);
}

// Ships at 1499 and 1501 units straddle the radar range. The player, placed close at x = 10, must
// not be listed either, leaving one entry.
TEST_F(EntityTest, RadarMembershipAndThePlayer)
{
    auto* nearShip = new cFakeShip(0, 0, 0);
    auto* farShip = new cFakeShip(0, 1, 0);
    auto* player = new cFakeShip(0, 2, 0);
    for (cBaseEntity* e : {(cBaseEntity*)nearShip, (cBaseEntity*)farShip, (cBaseEntity*)player})
        Manager().AddManaged(e);
    nearShip->SetPos(1499, 0, 0);
    farShip->SetPos(1501, 0, 0);
    player->SetPos(10, 0, 0);
    player->m_ctrlFlags |= CTRL_PLAYER;
    cSphereModel* model = new cSphereModel(1);
    nearShip->m_model = model;
    world->Frame();
    ASSERT_NE(g_radarList, nullptr);
    ASSERT_EQ(g_radarList->last, 0);
    EXPECT_EQ(g_radarList->items[0], nearShip);
    // The model's LOD distance squared is 1499 squared, the distance from the origin and not from
    // the player.
    EXPECT_FLOAT_EQ(model->lodDistSq, 1499.0f * 1499.0f);
    world->Frame();
    EXPECT_EQ(g_radarList->last, 0) << "cleared every frame, filled again";
}

// Inactivate, activate (which spawns again) and delete: the body is listed once and leaves
// with its entity. Run under memcheck with the rest of this binary.
TEST_F(EntityTest, InactivateActivateDelete)
{
    cBaseEntity* e = world->Spawn();
    // The body is given a velocity along +x, so any change in m_pos.x shows whether the body is
    // being copied.
    cWorldHarness::MakeBody(e, 1, 1, {0, 0, 0}, {1, 0, 0});
    int id = e->m_objectID;
    cBaseEntity::InactivateObject(id);
    EXPECT_EQ(RecordOf(e)->flags & (OBJF_NOT_DRAWN | OBJF_FROZEN), OBJF_NOT_DRAWN | OBJF_FROZEN);
    world->Frame();
    float x = e->m_pos.x;
    world->Frame();
    EXPECT_EQ(e->m_pos.x, x) << "a frozen entity does not copy its body";
    cBaseEntity::ActivateObject(id);
    // An ID that names nothing must be ignored without touching e.
    cBaseEntity::ActivateObject(12345);  // nothing
    EXPECT_EQ(RecordOf(e)->flags & (OBJF_NOT_DRAWN | OBJF_FROZEN), 0);
    // Activation spawns the body again, so a last of 0 means it has not been listed a second time.
    EXPECT_EQ(g_physManager->bodies.last, 0) << "spawned again, listed once";
    world->Frame();
    EXPECT_GT(e->m_pos.x, x);
    Manager().RemoveObject(id);
    // Removing the entity must take its body out of the physics list; the frame after that runs
    // with the body gone.
    EXPECT_EQ(g_physManager->bodies.last, -1);
    world->Frame();
}

// The test effect counts its updates and reports done as its finished state.
class cTestFX : public iEntityFX {
public:
    int Finished() override { return done; }
    void Update(float) override { ++updates; }
    int done = 0, updates = 0;
};

TEST_F(EntityTest, FinishedEffectsStayReadableByHandle)
{
    cBaseEntity* e = world->Spawn();
    auto* a = new cTestFX;
    auto* b = new cTestFX;
    int ha = e->AddFX(a), hb = e->AddFX(b);
    world->Frame();
    a->done = 1;
    world->Frame();
    world->Frame();
    // a was updated only on the first frame, so an effect that reports finished is no longer
    // updated.
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 3);
    EXPECT_EQ(e->GetFX(ha), a) << "the death sequence reads its explosion after it finished";
    EXPECT_EQ(e->GetFX(hb), b);
    // b is the only entry left in m_fxList, yet ha still finds a, so handles do not index the list
    // directly.
    EXPECT_EQ(e->m_fxList->last, 0);
}

TEST_F(EntityTest, UseSetsTheMissionOnThePlayer)
{
    struct cPlayerProbe : cBaseEntity {
        void SetParam(int kind, int, int, cBaseEntity* v) override
        {
            if (kind == 1)
                got = v;
        }
        cBaseEntity* got = nullptr;
    } player;
    cBaseEntity* e = world->Spawn();
    // With g_player null, Use must return without touching anything.
    e->Use(1024, 0);  // no player: nothing
    g_player = &player;
    // Only the value 1024 passes e to the player through SetParam kind 1; 1025 does not.
    e->Use(1025, 0);
    EXPECT_EQ(player.got, nullptr);
    e->Use(1024, 0);
    EXPECT_EQ(player.got, e);
    // player lives on the stack, so the global is cleared before it goes out of scope.
    g_player = nullptr;
}

}  // namespace
