// Bullets end to end with the physics manager: types, firing, the pair estimate, the swept
// test, damage by faction, sounds and impact effects, and owners that leave mid-flight.
#include "Core/FileManager.h"
#include "Engine/Services.h"
#include "EventFakes.h"
#include "Mesh/FX.h"
#include "Mesh/TmpFX.h"
#include "WorldFixture.h"
#include "World/BulletExport.h"
#include "World/Bullets.h"
#include "World/Phys.h"

#include <algorithm>
#include <array>
#include <cmath>

extern int hipower;

namespace {

// A ship that notes the statistics it records and the damage it takes.
class cGunShip : public cFakeShip {
public:
    using cFakeShip::cFakeShip;
    void Record(int kind) override { cFakeEvents::Note("record " + std::to_string(kind)); }
    void InflictDamage(float damage, cBaseEntity* attacker, const tVector3* p, const tVector3* n) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "damage %g to %s by %s at %.1f", damage, GetName(),
                      attacker ? attacker->GetName() : "nobody", p ? p->x : -1.0f);
        cFakeEvents::Note(line);
        cFakeShip::InflictDamage(damage, attacker, p, n);
    }
};

// A target whose bullet box lies elsewhere: the box clip rejects what the ray would hit.
class cBoxedShip : public cGunShip {
public:
    using cGunShip::cGunShip;
    const float* GetCustomAABB(int) override { return box; }
    float box[6] = {0, 50, 0, 1, 51, 1};
};

class BulletTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_NE(WithLocation(), nullptr);
        ASSERT_NE(g_bulletManager, nullptr);
        bullets = g_bulletManager;
    }
    void TearDown() override
    {
        hipower = 0;
        WorldTest::TearDown();
    }
    template <class T = cGunShip>
    T* Ship(const char* name, int faction, float x, float radius = 5.0f)
    {
        T* s = new T(faction, 0, 0);
        Manager().AddManaged(s);
        s->SetName(name);
        cWorldHarness::MakeBody(s, 1.0f, radius, {x, 0, 0}, {0, 0, 0});
        s->m_hull = 1000.0f;
        return s;
    }
    // A new location for one row of a table, with a shooter well away from the action.
    cGunShip* Afresh()
    {
        world.reset();
        bullets = WithLocation() ? g_bulletManager : nullptr;
        return bullets ? Ship("Shooter", 0, -500) : nullptr;
    }
    int Type(float speed, float life = 3.0f)
    {
        return bullets->AddBulletType(0, "gun", life, speed, 0.5f, 1.0f, 10.0f, 2.0f, int(0xFFFF8000u), 0, "none",
                                      "", "", "spark", "bang", "hit");
    }
    // Frames until the journal shows damage or the limit; -1 when none came.
    int FramesToHit(int limit = 200)
    {
        for (int i = 1; i <= limit; ++i) {
            world->Frame();
            if (events.journal.find("damage") != std::string::npos || events.journal.find("record") != std::string::npos)
                return i;
        }
        return -1;
    }
    // Fires and runs to the hit: the journal from the shot on, empty when nothing was hit.
    std::string Shot(int type, const tVector3& from, const tVector3& dir, cBaseEntity* owner)
    {
        bullets->Fire(type, from, dir, owner);
        events.Take();
        return FramesToHit() > 0 ? events.Take() : std::string();
    }
    cFakeEvents events;
    cBulletManager* bullets = nullptr;
};

TEST(BulletTypes, AddBulletTypeTable)
{
    cFakeEvents events;
    cBulletManager* saved = g_bulletManager;
    g_bulletManager = nullptr;
    // Before any location the script function makes the manager.
    EXPECT_EQ(AddBulletType(1, "a", 2, 100, 0.5f, 1, 10, 4, 0x11223344, 0, "s", "cObjRocket", "m.x", "fx", "f1",
                            "i1"),
              0);
    ASSERT_NE(g_bulletManager, nullptr);
    const tBulletType* t = g_bulletManager->GetType(0);
    EXPECT_FLOAT_EQ(t->life, 2);
    EXPECT_FLOAT_EQ(t->speed, 100);
    EXPECT_FLOAT_EQ(t->energy, 4);
    EXPECT_EQ(t->colour, 0x11223344u);
    EXPECT_STREQ(t->instanceClass, "cObjRocket");
    EXPECT_STREQ(t->model, "m.x");
    EXPECT_STREQ(t->impactFX, "fx");
    EXPECT_EQ(t->fireSound, 0);
    EXPECT_EQ(t->impactSound, 1);
    // Texts of one character are absent; the same name twice makes two types.
    EXPECT_EQ(AddBulletType(1, "a", 2, 100, 0.5f, 1, 10, 4, 0, BULLET_FLAGR_GLOWS | BULLET_FLAGR_LASER, "s", "c",
                            "m", "f", "s", "i"),
              1);
    t = g_bulletManager->GetType(1);
    EXPECT_EQ(t->instanceClass, nullptr);
    EXPECT_EQ(t->model, nullptr);
    EXPECT_EQ(t->impactFX, nullptr);
    EXPECT_EQ(t->fireSound, -1);
    EXPECT_EQ(t->impactSound, -1);
    EXPECT_EQ(events.sounds.size(), 2u);
    // Without a sound manager no sound is made.
    g_eventHooks.createSound = nullptr;
    EXPECT_EQ(AddBulletType(0, "b", 1, 1, 1, 1, 1, 1, 0, BULLET_FLAGR_LASER, nullptr, nullptr, nullptr, nullptr,
                            "fire", "hit"),
              2);
    EXPECT_EQ(g_bulletManager->GetType(2)->fireSound, -1);
    EXPECT_EQ(g_bulletManager->GetType(3), nullptr);
    EXPECT_EQ(g_bulletManager->GetType(-1), nullptr);

    // Only the laser bit alone makes beams.
    struct {
        int type;
        bool laser;
    } kinds[] = {{0, false}, {1, false}, {2, true}};
    for (auto k : kinds) {
        cBaseBullet* b = cBaseBullet::CreateBullet(*g_bulletManager->GetType(k.type));
        EXPECT_EQ(dynamic_cast<cLaserBullet*>(b) != nullptr, k.laser) << k.type;
        delete b;
    }
    // Fire with no such type does nothing.
    g_bulletManager->Fire(-1, g_vecZero, g_vecAxisX, nullptr);
    g_bulletManager->Fire(3, g_vecZero, g_vecAxisX, nullptr);
    EXPECT_EQ(g_bulletManager->bullets.last, -1);
    delete g_bulletManager;
    g_bulletManager = saved;
}

TEST_F(BulletTest, FireHitDamageSoundAndEffect)
{
    cGunShip* shooter = Ship("Shooter", 0, 0);
    cGunShip* target = Ship("Target", 1, 100);
    int type = Type(200);
    bullets->Fire(type, {10, 0, 0}, {1, 0, 0}, shooter);
    EXPECT_EQ(events.Take(), "play bang\n");
    // 85 units at 200 a second, found two frames ahead: 24 or 25 frames.
    int frames = FramesToHit();
    EXPECT_GE(frames, 23);
    EXPECT_LE(frames, 26);
    EXPECT_EQ(events.Take(), "record 1\ndamage 10 to Target by Shooter at 95.0\nplay hit\nfx spark\n");
    EXPECT_FLOAT_EQ(target->m_hull, 990.0f);
    ASSERT_EQ(events.fx.size(), 1u);
    const auto& fx = events.fx[0];
    EXPECT_NEAR(fx.position.x, 95.0f, 1e-3f);
    EXPECT_NEAR(fx.forward.x, -1.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(fx.right, fx.forward), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(fx.up, fx.forward), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3LengthSq(fx.right), 1.0f, 1e-5f);
    EXPECT_EQ(bullets->bullets.last, -1) << "the bullet is gone";
    EXPECT_EQ(shooter->m_hull, 1000.0f);
}

TEST_F(BulletTest, SameFactionRecordsButDealsNoDamage)
{
    cGunShip* shooter = Ship("Shooter", 2, 0);
    cGunShip* friendShip = Ship("Friend", 2, 50);
    EXPECT_EQ(Shot(Type(300), {10, 0, 0}, {1, 0, 0}, shooter), "record 1\nplay hit\nfx spark\n");
    EXPECT_FLOAT_EQ(friendShip->m_hull, 1000.0f);
}

// A type that wears ships down takes a hull no lower than one point, whoever fired it, and leaves a
// ship at one point untouched; a plain bolt then breaks it. The flag does not change the kind.
TEST_F(BulletTest, AWearingBoltNeverTakesTheLastPointOfAHull)
{
    const struct {
        float hull, after;
        bool owned;
    } rows[] = {{20, 18, true}, {2.5f, 1, true}, {1, 1, true}, {0.5f, 0.5f, true}, {2.5f, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE("hull " + std::to_string(row.hull) + (row.owned ? "" : ", no owner"));
        cGunShip* shooter = Afresh();
        ASSERT_NE(shooter, nullptr);
        cGunShip* target = Ship("Target", 1, 100);
        target->m_hull = row.hull;
        const int wears = bullets->AddBulletType(0, "wing", 3, 300, 0.5f, 1, 2, 2, 0,
                                                 BULLET_FLAGR_LASER | BULLET_FLAG_NOKILL, "none", "", "", "", "", "");
        EXPECT_NE(Shot(wears, {10, 0, 0}, {1, 0, 0}, row.owned ? shooter : nullptr), "");
        EXPECT_FLOAT_EQ(target->m_hull, row.after);
        EXPECT_FALSE(target->m_flags & ENTF_DYING);
        cBaseBullet* b = cBaseBullet::CreateBullet(*bullets->GetType(wears));
        EXPECT_NE(dynamic_cast<cLaserBullet*>(b), nullptr);
        delete b;
    }
    cGunShip* shooter = Afresh();
    ASSERT_NE(shooter, nullptr);
    cGunShip* target = Ship("Target", 1, 100);
    target->m_hull = 1;
    EXPECT_NE(Shot(Type(300), {10, 0, 0}, {1, 0, 0}, shooter), "");
    EXPECT_TRUE(target->m_flags & ENTF_DYING) << "a plain bolt takes the last point";
}

// A bullet hits only what lies ahead on its line: not a ship just behind the muzzle, not a ship
// whose box lies off the line, and not a ship it has passed, even one put back ahead of it.
TEST_F(BulletTest, PassedShipsAndBoxesOffTheLineAreSafe)
{
    const float onLine[6] = {95, -1, -1, 105, 1, 1}, offLine[6] = {95, 50, -1, 105, 51, 1};
    struct {
        const char* name;
        const float* box;
        bool putAhead;  // once the bullet is past it, the ship goes 60 units ahead, its box on the line
        const char* journal;
    } rows[] = {
        {"box on the line", onLine, false, "damage 10 to Boxed by Shooter at 95.0"},
        {"box off the line", offLine, false, ""},
        {"passed, then put ahead", offLine, true, ""},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        cGunShip* shooter = Afresh();
        ASSERT_NE(shooter, nullptr);
        Ship("Behind", 1, 2);
        auto* boxed = Ship<cBoxedShip>("Boxed", 1, 100);
        std::copy(r.box, r.box + 6, boxed->box);
        world->Frame();
        bullets->Fire(Type(300), {10, 0, 0}, {1, 0, 0}, shooter);
        events.Take();
        bool moved = false;
        for (int i = 0; i < 100 && bullets->bullets.last == 0; ++i) {
            world->Frame();
            const float x = bullets->bullets.last == 0 ? bullets->bullets.items[0]->position.x : 0.0f;
            if (r.putAhead && !moved && x > 150) {
                const float ahead = x + 60;
                boxed->SetPos(ahead, 0, 0);
                boxed->m_phys->Pos() = {ahead, 0, 0};
                const float box[6] = {ahead - 5, -1, -1, ahead + 5, 1, 1};
                std::copy(box, box + 6, boxed->box);
                moved = true;
            }
        }
        const std::string j = events.Take();
        if (*r.journal)
            EXPECT_NE(j.find(r.journal), std::string::npos) << j;
        else
            EXPECT_EQ(j.find("damage"), std::string::npos) << j;
        EXPECT_EQ(j.find("to Behind"), std::string::npos) << j;
        EXPECT_EQ(moved, r.putAhead);
    }
}

// A bullet may hit the bodies registered when it was fired, its owner's aside, while their owner
// stays in the physics.
TEST_F(BulletTest, ABulletHitsOnlyTheBodiesThereWhenItWasFired)
{
    enum { BEFORE, AFTER, LEFT_AND_CAME_BACK, OWNER };
    struct {
        const char* name;
        int middle;
        const char *hit, *at;
    } rows[] = {
        {"registered before the shot", BEFORE, "Middle", "at 55.0"},
        {"registered after the shot", AFTER, "Target", "at 95.0"},
        {"left the physics and came back", LEFT_AND_CAME_BACK, "Target", "at 95.0"},
        {"the owner, fired from inside it", OWNER, "Target", "at 95.0"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        cGunShip* shooter = Afresh();
        ASSERT_NE(shooter, nullptr);
        Ship("Target", 1, 100);
        cGunShip* middle = nullptr;
        if (r.middle != AFTER)
            middle = Ship("Middle", r.middle == OWNER ? 0 : 1, 60);
        if (r.middle == OWNER)
            shooter = middle;
        world->Frame();
        bullets->Fire(Type(300), {r.middle == OWNER ? 60.0f : 10.0f, 0, 0}, {1, 0, 0}, shooter);
        if (r.middle == AFTER)
            middle = Ship("Middle", 1, 60);
        if (r.middle == LEFT_AND_CAME_BACK) {
            middle->RemPhysics();
            middle->AddPhysics();
        }
        events.Take();
        ASSERT_GT(FramesToHit(), 0);
        std::string j = events.Take();
        EXPECT_NE(j.find(std::string("damage 10 to ") + r.hit + " by "), std::string::npos) << j;
        EXPECT_NE(j.find(r.at), std::string::npos) << j;
    }
}

// A bullet that meets two ships in line within one update hits the nearer one only, in
// whichever order the ships' pairs are examined; one that starts inside a ship's sphere hits
// that ship.
TEST_F(BulletTest, OneBulletHitsTheNearestTarget)
{
    struct {
        const char* name;
        std::array<std::pair<const char*, float>, 2> ships;  // name and x, in registration order
        float radius;
        const char* hit;
    } rows[] = {
        {"near first", {{{"Near", 40}, {"Far", 70}}}, 5, "Near"},
        {"far first", {{{"Far", 70}, {"Near", 40}}}, 5, "Near"},
        {"starts inside one ship", {{{"Around", 12}, {"Ahead", 25}}}, 0, "Around"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        cGunShip* shooter = Afresh();
        ASSERT_NE(shooter, nullptr);
        cGunShip* a = Ship(r.ships[0].first, 1, r.ships[0].second, r.radius ? r.radius : 20);
        cGunShip* b = Ship(r.ships[1].first, 1, r.ships[1].second, r.radius ? r.radius : 2);
        world->Frame();  // the ships take their boxes
        // 150 units within the two frames ahead: both ships lie on the first swept segment.
        bullets->Fire(Type(4500), {10, 0, 0}, {1, 0, 0}, shooter);
        events.Take();
        world->Frame();
        std::string j = events.Take();
        EXPECT_NE(j.find(std::string("damage 10 to ") + r.hit), std::string::npos) << j;
        size_t first = j.find("damage");
        EXPECT_EQ(j.find("damage", first + 1), std::string::npos) << j;
        EXPECT_FLOAT_EQ(a->m_hull + b->m_hull, 1990.0f);
    }
}

// A ship whose damage takes another ship out of the physics, as a blast would.
class cBlastShip : public cGunShip {
public:
    using cGunShip::cGunShip;
    void InflictDamage(float damage, cBaseEntity* attacker, const tVector3* p, const tVector3* n) override
    {
        cGunShip::InflictDamage(damage, attacker, p, n);
        if (victim)
            victim->RemPhysics();
    }
    cBaseEntity* victim = nullptr;
};

// Two bullets meet two ships in one update; the first hit takes the other ship out of the
// physics, and the second bullet then has nothing to hit.
TEST_F(BulletTest, AHitThatRemovesAnotherTargetSparesIt)
{
    cGunShip* shooter = Ship("Shooter", 0, -500);
    auto* blast = Ship<cBlastShip>("Blast", 1, 40);
    cGunShip* other = Ship("Other", 1, 40);
    other->SetPos(40, 50, 0);
    other->m_phys->Pos() = {40, 50, 0};
    world->Frame();
    // The newest bullet's pairs are examined first: the one at the blast ship hits first.
    bullets->Fire(Type(4500), {10, 50, 0}, {1, 0, 0}, shooter);
    bullets->Fire(Type(4500), {10, 0, 0}, {1, 0, 0}, shooter);
    blast->victim = other;
    events.Take();
    world->Frame();
    std::string j = events.Take();
    EXPECT_NE(j.find("damage 10 to Blast"), std::string::npos) << j;
    EXPECT_EQ(j.find("damage 10 to Other"), std::string::npos) << j;
    EXPECT_FLOAT_EQ(other->m_hull, 1000.0f);
    EXPECT_EQ(bullets->bullets.last, 0) << "the second bullet flies on";
}

// An owner without a body hears nothing when it goes: the bullet must not reach it after.
TEST_F(BulletTest, OwnerRemovedMidFlight)
{
    auto* shooter = new cGunShip(1, 0, 0);
    Manager().AddManaged(shooter);
    shooter->SetName("Ghost");
    cGunShip* target = Ship("Target", 1, 60);  // same faction: only an owner spares it
    bullets->Fire(Type(300), {10, 0, 0}, {1, 0, 0}, shooter);
    world->Frame();
    Manager().RemoveObject(shooter->m_objectID);
    events.Take();
    ASSERT_GT(FramesToHit(), 0);
    EXPECT_EQ(events.Take(), "damage 10 to Target by nobody at 55.0\nplay hit\nfx spark\n");
    EXPECT_FLOAT_EQ(target->m_hull, 990.0f);
}

TEST_F(BulletTest, PlayerHitsAndEffectLimits)
{
    cGunShip* player = Ship("Player", 0, 0);
    player->m_ctrlFlags |= CTRL_PLAYER;
    Ship("Enemy", 1, 60);
    hipower = 1;
    EXPECT_NE(Shot(Type(300), {10, 0, 0}, {1, 0, 0}, player).find("damage 100010 to Enemy"), std::string::npos);

    // The player hit in first-person view, or 32 effects alive: no impact effect.
    cGunShip* enemy = Ship("Gunner", 1, 200);
    int savedMode = cthirdperson;
    struct {
        int mode, live;
        bool fx;
    } rows[] = {{0, 0, false}, {2, 32, false}, {2, 31, true}};
    for (auto r : rows) {
        cthirdperson = r.mode;
        events.liveFX = r.live;
        std::string j = Shot(Type(300), {190, 0, 0}, {-1, 0, 0}, enemy);
        ASSERT_NE(j, "");
        EXPECT_EQ(j.find("fx") != std::string::npos, r.fx) << r.mode << " " << r.live << "\n" << j;
    }
    cthirdperson = savedMode;
}

TEST_F(BulletTest, ABulletMovesItsLastStepAndGoes)
{
    int type = Type(100, 0.5f);
    bullets->Fire(type, g_vecZero, {1, 0, 0}, nullptr);
    cBaseBullet* b = bullets->bullets.items[0];
    bullets->Update(0.25f);
    EXPECT_FLOAT_EQ(b->position.x, 25.0f);
    EXPECT_EQ(bullets->bullets.last, 0);
    bullets->Update(0.25f);
    EXPECT_EQ(bullets->bullets.last, -1);
}

// Bullets ending in one update leave and hit nothing more; those that stay move once each (the
// last one too, moved into an ended one's place), keep the order the removals leave and go on to
// hit what lies ahead.
TEST_F(BulletTest, EndedBulletsLeaveAndTheRestMoveOnceAndHit)
{
    cGunShip* nearShip = Ship("Near", 1, 200, 10.0f);
    cGunShip* farShip = Ship("Far", 1, 250);
    world->Frame();  // the ships take their place and the game clock starts
    int brief = Type(100, 0.1f), lasting = Type(100);
    // Lives by slot: brief, lasting, brief, lasting, brief, lasting. The bullets sit apart on y.
    for (int i = 0; i < 6; ++i)
        bullets->Fire(i % 2 ? lasting : brief, {0, float(i), 0}, {1, 0, 0}, nullptr);
    bullets->Update(0.2f);
    // Slot 0 takes slot 5; slot 2 takes slot 4, which ended as well, then slot 3.
    ASSERT_EQ(bullets->bullets.last, 2);
    const float order[3] = {5, 1, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(bullets->bullets.items[i]->position.y, order[i]) << i;
        EXPECT_FLOAT_EQ(bullets->bullets.items[i]->position.x, 20.0f) << i;
    }
    events.Take();
    for (int i = 0; i < 200 && bullets->bullets.last >= 0; ++i)
        world->Frame();
    EXPECT_EQ(bullets->bullets.last, -1);
    EXPECT_FLOAT_EQ(nearShip->m_hull, 970.0f) << "one hit from each bullet that stayed\n" << events.journal;
    EXPECT_FLOAT_EQ(farShip->m_hull, 1000.0f) << "behind the near ship";

    // A bullet in its last update still hits what it reaches in it.
    events.Take();
    bullets->Fire(brief, {180, 0, 0}, {1, 0, 0}, nullptr);
    bullets->Update(0.1f);
    EXPECT_NE(events.Take().find("damage 10 to Near"), std::string::npos);
    EXPECT_EQ(bullets->bullets.last, -1);
}

}  // namespace

namespace {

// What the bullets put into the L batch.
class cBatchRender : public cFakeRender {
public:
    int DrawTriangle(const tVector3& p0, const tPoint2&, const tVector3&, const tPoint2&, const tVector3&,
                     const tPoint2&, uint32_t colour) override
    {
        inL.push_back(activeBatchPair == BATCH_PAIR_L);
        corners.push_back(p0);
        colours.push_back(colour);
        return 1;
    }
    int Add2PointToBuffer(const tVector3& p0, const tPoint2&, const tVector3& p1, const tPoint2&, uint32_t c0,
                          uint32_t, int) override
    {
        inL.push_back(activeBatchPair == BATCH_PAIR_L);
        pairs.push_back({p0, p1});
        colours.push_back(c0);
        return int(pairs.size()) * 2 - 2;
    }
    int DrawIndexQuad(int a, int b, int c, int d) override
    {
        quads.push_back({a, b, c, d});
        return 1;
    }
    std::vector<bool> inL;
    std::vector<tVector3> corners;
    std::vector<std::pair<tVector3, tVector3>> pairs;
    std::vector<uint32_t> colours;
    std::vector<std::array<int, 4>> quads;
};

TEST_F(BulletTest, SpritesAndBeamsGoToTheLBatch)
{
    cBatchRender r;
    r.localBillboardRight = {1, 0, 0};
    r.localBillboardUp = {0, 1, 0};
    int sprite = Type(100);
    int laser = bullets->AddBulletType(0, "laser", 1, 100, 0.5f, 1, 1, 1, 0, BULLET_FLAGR_LASER, "none", "", "", "",
                                       "", "");
    bullets->Fire(sprite, {0, 0, 10}, {0, 0, 1}, nullptr);
    bullets->Draw();
    // Five sprites two units apart along the flight, two triangles each, in the type's colour.
    ASSERT_EQ(r.corners.size(), 10u);
    EXPECT_NEAR(r.corners[8].z - r.corners[0].z, 4.0f, 1e-5f);
    EXPECT_NEAR(r.corners[0].x, -0.5f, 1e-5f);
    EXPECT_EQ(r.colours[0], 0xFFFF8000u);
    EXPECT_EQ(r.activeBatchPair, BATCH_PAIR_WORLD) << "switched back after each call";

    bullets->bullets.items[0]->flags |= BULLET_DEAD;
    bullets->Update(0.0f);
    bullets->Fire(laser, {0, 0, 10}, {0, 0, 1}, nullptr);
    r.colours.clear();
    bullets->Draw();
    // The beam: a head pair, a tail pair 7 units on, white, joined by one quad.
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_NEAR(r.pairs[1].first.z - r.pairs[0].first.z, 7.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(r.pairs[0].first.x - r.pairs[0].second.x), 1.0f, 1e-5f) << "twice the half width";
    EXPECT_EQ(r.colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
    ASSERT_EQ(r.quads.size(), 1u);
    EXPECT_EQ(r.quads[0], (std::array<int, 4>{0, 1, 3, 2}));
    for (bool l : r.inL)
        EXPECT_TRUE(l);
}

}  // namespace

// Through the engine's hooks a hit leaves a real temporary effect, which burns out and goes.
TEST_F(BulletTest, AHitThroughTheEngineLeavesATemporaryEffect)
{
    cFileManager files(".zip", ".get");
    files.AddDir(ZD_BINARY_DIR "/Data");
    g_fileManager = &files;
    cFXManager manager;
    g_fxManager = &manager;
    InitWorldEvents();
    cWorldHarness::Import("cObjTmpFX"); // as a level that uses hit effects does
    cGunShip* shooter = Ship("Shooter", 0, 0);
    Ship("Target", 1, 100);
    const int type = bullets->AddBulletType(0, "gun", 3.0f, 200.0f, 0.5f, 1.0f, 10.0f, 2.0f, int(0xFFFF8000u), 0,
                                            "none", "", "", "Fx\\explosion.fxg", "", "");
    const int before = g_tmpFXCount;
    bullets->Fire(type, {10, 0, 0}, {1, 0, 0}, shooter);
    int frames = 0;
    while (g_tmpFXCount == before && frames < 100) {
        world->Frame();
        ++frames;
    }
    EXPECT_EQ(g_tmpFXCount, before + 1) << "one effect where the bullet hit";
    for (int i = 0; i < 400 && g_tmpFXCount > before; ++i)
        world->Frame();
    EXPECT_EQ(g_tmpFXCount, before) << "the burst burns out and its object goes";
    g_fxManager = nullptr;
    g_fileManager = nullptr;
}
