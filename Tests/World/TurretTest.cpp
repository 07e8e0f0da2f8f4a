// A carrier's entity dummy spawns its turret through the world's dummy hooks: the turret reads
// its models and parameters from the dummy's property block and poses itself in the carrier's
// frame.
#include "Mesh/Mesh.h"
#include "ShipArms.h"
#include "Ships/Turn.h"
#include "Support/LogCapture.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/Model.h"
#include "Ships/Ships.h"
#include "World/DummyEntities.h"
#include "WorldFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// A mesh with one entity dummy is cloned into a model owned by the carrier; cloning is what spawns
// the turret and leaves it on the cloned dummy's entity field, so every check below reads that one
// object.
TEST_F(LocatedWorldTest, ATurretDummyHandsItsTurretTheBlockAndTheCarriersFrame)
{
    cMeshFolder folder({{"Meshes/gun.zdm", CubeMeshFile(1)}, {"Meshes/base.zdm", CubeMeshFile(2)}});
    // The hooks are installed before any bones are cloned, because the clone is the step that
    // spawns the turret.
    InstallDummyEntityHooks();
    cMesh mesh;
    mesh.skeleton = new cMeshSkeleton;
    auto* dummy = static_cast<cMeshEntDummy*>(cMeshDummy::Make(DUMMY_ENT));
    dummy->kind = DUMMY_ENT;
    dummy->SetName("Turret");
    dummy->pos = {0, 10, 0};
    dummy->axisX = {1, 0, 0};
    dummy->axisY = {0, 1, 0};
    dummy->axisZ = {0, 0, 1};
    // Gun and base model, no support model, then the eight parameters.
    const std::pair<const char*, const char*> props[] = {
        {"EntType", "cObjTurret"}, {"_string", "Meshes\\gun.zdm"}, {"_string", "Meshes\\base.zdm"},
        {"_string", ""},           {"_float", "60"},               {"_float", "30"},
        {"_float", "80"},          {"_float", "10"},               {"_float", "90"},
        {"_DWORD", "2"},           {"_float", "0.5"},              {"_float", "1500"},
    };
    // Keys repeat, so only their order tells the parameters apart: the five floats 60, 30, 80, 10
    // and 90 become the outer and inner yaw limits, the outer and inner pitch limits and the turn
    // rate; then bullet type 2, reload 0.5 and range 1500.
    for (const auto& [key, value] : props)
        dummy->SetProps(key, value);
    // The dummy goes on the source skeleton; the turret comes from the model's copy of it.
    mesh.skeleton->AddBone(dummy);

    cBaseEntity* carrier = world->Spawn();
    carrier->SetPos(100, 0, 0);
    auto* model = new cModel;
    model->mesh = &mesh;
    // The model's owner is the carrier's world matrix, the frame the turret poses itself in.
    model->owner = &carrier->m_world;
    model->CloneBones();
    carrier->m_model = model;
    // The entity field is held as a cBaseClass pointer, so it is cast there before the
    // dynamic_cast.
    auto* turret = dynamic_cast<cObjTurret*>(
        static_cast<cBaseClass*>(static_cast<cMeshEntDummy*>(model->skeleton->bones->Get(0))->entity));
    ASSERT_NE(turret, nullptr);
    EXPECT_NE(turret->GetModel(), nullptr) << "the gun";
    EXPECT_NE(turret->m_baseModel, nullptr);
    EXPECT_EQ(turret->m_supportModel, nullptr);
    // Limits are kept as cosines: a 60 degree outer yaw gives cos 60 = 0.5, and the 10 degree
    // inner pitch gives cos 10.
    EXPECT_NEAR(turret->m_yawLimits[0], 0.5f, 1e-5f);
    EXPECT_NEAR(turret->m_pitchLimits[1], std::cos(10 * 0.017453292f), 1e-5f);
    EXPECT_NEAR(turret->m_turnRate, 90 * 0.017453292f, 1e-5f);
    EXPECT_EQ(turret->m_gunBulletType, 2);
    EXPECT_FLOAT_EQ(turret->m_gunReload, 0.5f);
    // The range is kept squared: 1500 gives 2,250,000.
    EXPECT_FLOAT_EQ(turret->m_rangeSq, 1500.0f * 1500.0f);
    // The rest up axis is the dummy's axisY.
    ExpectVec(turret->m_restUp, 0, 1, 0, "rest up");

    // After one frame the dummy's offset (0, 10, 0) is added to the carrier at (100, 0, 0), whose
    // axes are the identity.
    world->Frame();
    ExpectVec(tVector3{turret->m_world.m[3][0], turret->m_world.m[3][1], turret->m_world.m[3][2]}, 100, 10, 0,
              "on the carrier");

    // The pointer is cleared first so the carrier keeps no pointer to the freed model.
    carrier->m_model = nullptr;  // the model goes before the mesh it clones
    delete model;
}

}  // namespace

// Turrets on their own: the block's parse, the sight limits, aiming and the alternating guns.
namespace {

// A property block: three counted names, then the parameters; cut to `keep` bytes when >= 0.
std::string TurretBlock(const std::vector<std::string>& names, const float (&limits)[5], int32_t type, float reload,
                        float range, int keep = -1)
{
    // Each name is a 4-byte length in host order followed by its bytes without a terminator; the
    // five limits, the type, the reload and the range add 32 fixed bytes, so three empty names
    // give 44 bytes.
    std::string b;
    auto put = [&b](const void* p, size_t n) { b.append(static_cast<const char*>(p), n); };
    for (const std::string& n : names) {
        uint32_t len = uint32_t(n.size());
        put(&len, 4);
        put(n.data(), n.size());
    }
    put(limits, sizeof limits);
    put(&type, 4);
    put(&reload, 4);
    put(&range, 4);
    if (keep >= 0)
        b.resize(size_t(keep));
    return b;
}

class TurretTest : public ShipArmsTest {
protected:
    // A turret at the origin with the rest axes of the world and guns on PR1 and PR2.
    cObjTurret* NewTurret(const std::string& block)
    {
        auto* t = dynamic_cast<cObjTurret*>(world->Spawn("cObjTurret"));
        EXPECT_NE(t, nullptr);
        Arm(t, {{"PR1", {-1, 0, 1}, 0}, {"PR2", {1, 0, 1}, 0}});
        // Download takes a writable pointer, and the block is const, so a copy is passed.
        std::string copy = block;
        t->Download(copy.data(), int(copy.size()));
        // The world matrix is rebuilt after Download so sight and aim start from the rest axes.
        t->UpdateWorldMatrix();
        return t;
    }
    // 180/0/180/0 leaves every direction open with no blind cones; the fifth value is a turn rate
    // of 90 degrees per second.
    static constexpr float kAll[5] = {180, 0, 180, 0, 90};
};

TEST_F(TurretTest, PropertyBlockParsesOrLeavesTheTurretInert)
{
    // Type registers a bullet type with speed 400 and returns its number, as the check on
    // m_bulletSpeed below expects.
    int type = Type(2.0f, 400.0f, 0.0f);
    std::string none = "";
    // Cut at 10 bytes, the 14-byte gun name has only 6 of its bytes; cutting 6 bytes off the full
    // block loses the range and half of the reload.
    std::string full = TurretBlock({none, none, none}, kAll, type, 0.2f, 1000.0f);
    struct Case {
        const char* what;
        std::string block;
        bool parses;
    } cases[] = {
        {"valid", full, true},
        {"cut in a name", TurretBlock({"Meshes\\gun.zdm", none, none}, kAll, type, 0.2f, 1000.0f, 10), false},
        {"cut in the parameters", std::string(full, 0, full.size() - 6), false},
        {"a 200-byte name", TurretBlock({std::string(200, 'a'), none, none}, kAll, type, 0.2f, 1000.0f), false},
    };
    for (const Case& c : cases) {
        cLogCapture log;
        cObjTurret* t = NewTurret(c.block);
        // A range of 1000 gives 1e6 once squared; an inert turret keeps 0.
        EXPECT_EQ(t->m_rangeSq, c.parses ? 1e6f : 0.0f) << c.what;
        EXPECT_EQ(t->m_guns[0] != nullptr && t->m_guns[1] != nullptr, c.parses) << c.what;
        EXPECT_EQ(Occurrences(log.DebugText(), "the turret stays inert"), c.parses ? 0 : 1) << c.what;
        if (c.parses) {
            EXPECT_FLOAT_EQ(t->m_guns[0]->m_bulletSpeed, 400.0f);
            EXPECT_NEAR(t->m_turnRate, 90 * 0.017453292f, 1e-6f);
        }
        // An inert turret takes no target from its carrier's pairs.
        cBaseEntity* other = world->Spawn();
        other->SetPos(0, 0, 50);
        // 2500 is the squared distance to the entity at z = 50.
        tAIPair pair{t, other, 2500.0f, 0, 0};
        EXPECT_FLOAT_EQ(t->UpdateAIPair(&pair), c.parses ? 0.3f : 1.0f) << c.what;
        EXPECT_EQ(t->GetTargetEntity() == other, c.parses) << c.what;
    }
}

// Type 77 was never registered: the guns are still made, with bullet speed 0, and firing adds no
// bullet.
TEST_F(TurretTest, ABulletTypeOutsideTheTableNeverReachesTheBulletManager)
{
    cLogCapture log;
    cObjTurret* t = NewTurret(TurretBlock({"", "", ""}, kAll, 77, 0.2f, 1000.0f));
    ASSERT_NE(t->m_guns[0], nullptr);
    EXPECT_EQ(t->m_guns[0]->m_bulletSpeed, 0.0f);
    EXPECT_NE(log.DebugText().find("bullet type 77 is not registered"), std::string::npos);
    int before = g_bulletManager->bullets.last;
    t->FirePrimary();
    EXPECT_EQ(g_bulletManager->bullets.last, before);
}

TEST_F(TurretTest, InSightFollowsTheYawAndPitchLimits)
{
    struct Case {
        float limits[4];  // outer and inner yaw, outer and inner pitch, degrees
        tVector3 point;
        int inSight;
    } cases[] = {
        {{180, 0, 180, 0}, {0, 0, -10}, 1},   // every direction
        {{180, 0, 180, 0}, {-10, 0, 0}, 1},
        {{180, 10, 180, 0}, {0, 0, 10}, 0},   // the blind cone around the rest forward axis
        {{180, 10, 180, 0}, {1, 0, 10}, 0},   // 5.7 degrees off: blind
        {{180, 10, 180, 0}, {3, 0, 10}, 1},   // 16.7 degrees off
        {{30, 0, 180, 0}, {0, 10, 0.5f}, 1},  // almost straight up: any horizontal direction
        {{30, 0, 180, 0}, {0, 10, -1}, 1},
        {{30, 0, 180, 0}, {0, 10, -5}, 0},    // behind, no longer almost up
        {{180, 0, 80, 0}, {0, -5, 10}, 0},    // below the outer pitch limit
        {{180, 0, 180, 10}, {0, 10, 0}, 0},   // inside the inner pitch limit
        {{180, 0, 180, 0}, {0, 0, 0.05f}, 0}, // too close to tell
    };
    // Limits come only from the block, so each case gets a new turret.
    for (const Case& c : cases) {
        float limits[5] = {c.limits[0], c.limits[1], c.limits[2], c.limits[3], 90};
        cObjTurret* t = NewTurret(TurretBlock({"", "", ""}, limits, 0, 0.2f, 1000.0f));
        EXPECT_EQ(t->InSight(c.point), c.inSight)
            << c.limits[0] << "/" << c.limits[1] << "/" << c.limits[2] << "/" << c.limits[3] << " at " << c.point.x
            << "," << c.point.y << "," << c.point.z;
    }
}

TEST_F(TurretTest, TurnsAtItsRateAndFiresItsGunsInTurnOnlyWhenAligned)
{
    int type = Type(2.0f, 400.0f, 0.0f);
    cObjTurret* t = NewTurret(TurretBlock({"", "", ""}, kAll, type, 0.2f, 1000.0f));
    cBaseEntity* target = world->Spawn();
    target->SetPos(100, 20, 0);  // to the right and a little up: a 90 degree yaw
    // 10400 is 100 squared plus 20 squared, the squared distance to the target.
    tAIPair pair{target, t, 10400.0f, 0, 0};
    ASSERT_FLOAT_EQ(t->UpdateAIPair(&pair), 0.3f);
    ASSERT_EQ(t->GetTargetEntity(), target);

    std::vector<int> shots;  // update index and gun of each shot
    std::vector<int> guns;
    float lastYaw = 0;
    for (int i = 0; i < 150; ++i) {
        int before = g_bulletManager->bullets.last;
        tVector3 forward = t->m_axisZ;
        t->Update(0.02f);
        // Clamp1 is applied before acos, whose domain is -1 to 1, in case rounding pushes the dot
        // product past it.
        float turned = std::acos(Clamp1(Vec3Dot(forward, t->m_axisZ))) / 0.017453292f;
        // 90 degrees per second over 0.02 s is 1.8 degrees; yaw and pitch may each take that step,
        // so the whole turn may reach 1.8 times the square root of 2.
        EXPECT_LE(turned, 1.8f * std::sqrt(2.0f) + 1e-3f) << "update " << i;
        float yaw = std::atan2(t->m_aimForward.x, t->m_aimForward.z) / 0.017453292f;
        EXPECT_LE(std::fabs(yaw - lastYaw), 1.8f + 1e-3f) << "update " << i;
        lastYaw = yaw;
        if (g_bulletManager->bullets.last > before) {
            EXPECT_TRUE(t->m_brainFlags & SHIPBRAIN_ALIGNED) << "update " << i;
            shots.push_back(i);
            guns.push_back(t->m_lastGun);
        }
    }
    // 150 updates of 0.02 s are 3 s, far more than the 50 updates a 90 degree yaw needs.
    EXPECT_NEAR(lastYaw, 90.0f, 0.01f);
    ASSERT_GE(shots.size(), 4u);
    EXPECT_GE(shots[0], 49) << "90 degrees at 1.8 per update";
    for (size_t k = 0; k < guns.size(); ++k) {
        if (k) {
            EXPECT_NE(guns[k], guns[k - 1]) << "shot " << k;
            // A 0.2 s reload is 10 updates per gun; two guns firing in turn leave at least 5
            // updates between shots.
            EXPECT_GE(shots[k] - shots[k - 1], 5) << "the other gun half reloaded first";
        }
    }
}

TEST_F(TurretTest, DropsATargetThatLeavesTheRangeOrTheLimitsAndFreezesWithItsCarrier)
{
    float limits[5] = {90, 0, 180, 0, 90};
    cObjTurret* t = NewTurret(TurretBlock({"", "", ""}, limits, 0, 0.2f, 100.0f));
    cBaseEntity* target = world->Spawn();
    // With a range of 100, z = 100 is kept and z = 100.5 is dropped; z = -50 lies behind, outside
    // the 90 degree yaw limit.
    for (auto [pos, kept] : {std::pair<tVector3, bool>{{0, 0, 100}, true}, {{0, 0, 100.5f}, false},
                             {{0, 0, -50}, false}}) {
        // The target is set directly, so no AI pair is needed to hold it.
        t->cBaseClass::SetTarget(target);
        target->SetPos(pos);
        t->Update(0.02f);
        EXPECT_EQ(t->GetTargetEntity() == target, kept) << pos.z;
    }
    t->cBaseClass::SetTarget(target);
    target->SetPos(50, 0, 0);
    // With this control flag set, the update must leave the axes as they were.
    t->m_ctrlFlags |= 0x100000;
    tVector3 forward = t->m_axisZ;
    t->Update(0.02f);
    ExpectVec(t->m_axisZ, forward.x, forward.y, forward.z, "frozen");
}

}  // namespace

// Its two guns in turn keep the reload's pace on a target it is aligned with, whatever the step.
TEST_F(TurretTest, FiresAtTheReloadsPaceAtEveryFrameStep)
{
    int type = Type(2.0f, 400.0f, 0.0f);
    for (float reload : {0.2f, 0.3f})
        for (const tFrameSteps& steps : kFrameSteps) {
            cObjTurret* t = NewTurret(TurretBlock({"", "", ""}, kAll, type, reload, 1000.0f));
            cBaseEntity* target = world->Spawn();
            target->SetPos(0, 0, 100);  // straight ahead
            tAIPair pair{target, t, 10000.0f, 0, 0};
            t->UpdateAIPair(&pair);
            const int before = g_bulletManager->bullets.last;
            int shots[2] = {0, 0};
            PlaySteps(steps, 10.0, [&](float dt) {
                // The cooldown each gun would have after this step without firing; a higher
                // cooldown after the update, with the floor at 0, counts as a shot.
                float left[2] = {t->m_guns[0]->m_cooldown - dt, t->m_guns[1]->m_cooldown - dt};
                t->Update(dt);
                for (int i = 0; i < 2; ++i)
                    shots[i] += t->m_guns[i]->m_cooldown > std::max(left[i], 0.0f) + 1e-6f;
            });
            std::string what = (::testing::Message() << "reload " << reload << ", " << steps.name).GetString();
            // Over 10 s each gun fires 10 / reload times, so both guns together fire 20 / reload
            // times: 100 bullets for 0.2 and about 67 for 0.3, with one shot of slack at the ends.
            EXPECT_NEAR(g_bulletManager->bullets.last - before, int(std::lround(20.0f / reload)), 1) << what;
            for (int shot : shots)
                EXPECT_NEAR(shot, int(std::lround(10.0f / reload)), 1) << what << ": the guns in turn";
        }
}
