// The shipped carrier and dockyard as a level script sets them up: the carrier's turrets come
// from its mesh's entity dummies and fight its AI pairs; the dockyard's gate, pads and
// cut-scene model come from its mesh and serve the docking and landing use codes.
#include "MainApp.h"
#include "ObjPlayer.h"
#include "EventFakes.h"
#include "ShipArms.h"
#include "Ships/CapitalShip.h"
#include "Ships/Landing.h"
#include "Support/LogCapture.h"
#include "World/CameraControl.h"
#include "World/CameraEntity.h"
#include "World/DummyEntities.h"
#include "World/EventHooks.h"

#include <cmath>

namespace {

std::string Shipped(const char* rel)
{
    return ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + rel);
}

const char* const kMeshes[] = {"Meshes/Ships/carrier.zdm",     "Meshes/Ships/turret_gun.zdm",
                               "Meshes/Ships/turret_base.zdm", "Meshes/Ships/turret_support.zdm",
                               "Meshes/Props/dockyard.zdm",    "Meshes/Props/dockyard_cs.zdm"};

const char kLevel[] = R"(
class Carrier based cObjCapitalShip {
  void Spawn() {
    cObjCapitalShip.Spawn();
    SetModel("Meshes\Ships\carrier.zdm");
    SetMaxHull(100.0);
    SetName("Carrier");
    SetFaction(0, 1);
  }
}
class Raider based cObjShip {
  void Spawn() {
    cObjShip.Spawn();
    SetPosition(150.0, 60.0, 150.0);
    SetFaction(1, 1);
  }
}
class Dockyard based cObjCapitalShip {
  void Spawn() {
    cObjCapitalShip.Spawn();
    SetModel("Meshes\Props\dockyard.zdm");
    SetName("Dockyard");
  }
}
class Wing based cObjShip {
  void Spawn() {
    cObjShip.Spawn();
    SetPosition(30.0, 10.0, 400.0);
    SetMaxSpeed(40.0);
    SetName("Wing");
  }
}
void Dock() { TriggerEvent("Dockyard", 5, GetObject("Wing"), ""); }
void Land() { TriggerEvent("Dockyard", 2, GetObject("Wing"), ""); }
void LandOnCarrier() { TriggerEvent("Carrier", 2, GetObject("Wing"), ""); }
void Exit() {
  CreateTarget("cObjTarget", "Exit", 0.0, 0.0, 2000.0, 0.0, 0.0, 0.0, -1);
  TriggerEvent("Exit", 1027, GetObject("Pilot"), "");
}
void Sweep() { TriggerEvent("Dockyard", CSHIP_USE_CAMERA1, -1, ""); }
void LaunchFromCarrier() { TriggerEvent("Carrier", 1, GetObject("Wing"), ""); }
// A yard that a level refits while a ship lands on it: its own use code 100 takes the carrier's mesh.
class Yard based cObjCapitalShip {
  void Spawn() {
    cObjCapitalShip.Spawn();
    SetModel("Meshes\Props\dockyard.zdm");
    SetName("Yard");
  }
  void Use(int code, int id) {
    if (code == 100) {
      SetModel("Meshes\Ships\carrier.zdm");
    } else {
      cObjCapitalShip.Use(code, id);
    }
  }
}
void LandInYard() { TriggerEvent("Yard", 2, GetObject("Wing"), ""); }
void RefitYard() { TriggerEvent("Yard", 100, -1, ""); }
)";

class ShippedCarrierTest : public ShipArmsTest {
protected:
    void SetUp() override
    {
        ShipArmsTest::SetUp();
        ASSERT_TRUE(Build({{"level.prs", kLevel}}));
        cLocation* loc = WithLocation();
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* m : kMeshes) {
            files.push_back({m, Shipped(m)});
            ASSERT_FALSE(files.back().second.empty()) << "the build writes " << m;
        }
        folder = std::make_unique<cMeshFolder>(files);
        InstallDummyEntityHooks();  // the carrier's entity dummies spawn its turrets
        loc->SetNrFactions(2);
        loc->SetFactionStatus(0, 1, FAC_ST_ENEMY);
        loc->AddFaction(&sides[0]);
        loc->AddFaction(&sides[1]);
        // The turrets' guns fire bullet type 0.
        ASSERT_EQ(Type(2.0f, 400.0f, 0.0f), 0);
    }
    void TearDown() override
    {
        Manager().RemoveAllObjects(0);  // the models go before the mesh manager that holds their mesh
        folder.reset();
        if (g_location && g_location->factions)
            g_location->factions->last = -1;
        ShipArmsTest::TearDown();
    }
    // A game frame: the frame counter moves on as the application's does, so models whose
    // children ride their dummies advance their animations once per frame.
    void Step()
    {
        ++g_frameCounter;
        world->Frame(0.02f);
    }
    template <class T> T* Make(const char* cls)
    {
        auto* e = dynamic_cast<T*>(Native(cWorldHarness::Create(cls, 1)));
        EXPECT_NE(e, nullptr) << cls;
        return e;
    }
    static std::vector<cObjTurret*> Turrets(cObjCapitalShip* c)
    {
        std::vector<cObjTurret*> out;
        for (int i = 0; c->m_model && c->m_model->subEnts && i <= c->m_model->subEnts->last; ++i)
            if (auto* t = dynamic_cast<cObjTurret*>(static_cast<cBaseClass*>(c->m_model->subEnts->items[i])))
                out.push_back(t);
        return out;
    }
    cFakeFaction sides[2];
    std::unique_ptr<cMeshFolder> folder;
};

TEST_F(ShippedCarrierTest, ItsTurretsTrackTheRaiderAtTheirRateFireInTurnAndFreezeWhenItDies)
{
    auto* carrier = Make<cObjCapitalShip>("Carrier");
    auto* raider = Make<cObjShip>("Raider");
    ASSERT_TRUE(carrier && raider);
    std::vector<cObjTurret*> turrets = Turrets(carrier);
    ASSERT_EQ(turrets.size(), 3u) << "three turret dummies; the gunner's place waits for the player";
    cObjTurret* fore = turrets[0];
    ASSERT_NE(fore->m_guns[0], nullptr);
    ASSERT_NE(fore->m_guns[1], nullptr);

    std::vector<int> guns;  // the gun of each of the fore turret's shots
    float lastYaw = 0;
    for (int i = 0; i < 200; ++i) {
        float before[2] = {fore->m_guns[0]->m_cooldown, fore->m_guns[1]->m_cooldown};
        Step();
        float yaw = std::atan2(fore->m_aimForward.x, fore->m_aimForward.z) / 0.017453292f;
        EXPECT_LE(std::fabs(yaw - lastYaw), 1.8f + 1e-3f) << "update " << i;
        lastYaw = yaw;
        for (int g = 0; g < 2; ++g)
            if (fore->m_guns[g]->m_cooldown > before[g]) {
                EXPECT_TRUE(fore->m_brainFlags & SHIPBRAIN_ALIGNED) << "a shot while turning, update " << i;
                guns.push_back(g);
            }
    }
    EXPECT_EQ(fore->GetTargetEntity(), raider) << "from the carrier's pair";
    float bearing = std::atan2(raider->m_pos.x - fore->m_pos.x, raider->m_pos.z - fore->m_pos.z) / 0.017453292f;
    EXPECT_NEAR(lastYaw, bearing, 2.0f) << "it faces the raider";
    ASSERT_GE(guns.size(), 4u);
    for (size_t k = 1; k < guns.size(); ++k)
        EXPECT_NE(guns[k], guns[k - 1]) << "shot " << k;
    EXPECT_EQ(turrets[2]->GetTargetEntity(), nullptr) << "the belly turret cannot see above the hull";

    // The carrier dies: its turrets stop, its explosions start, it hides and goes.
    ASSERT_EQ(sides[0].capitals.last, 0);
    int id = carrier->m_objectID;
    carrier->InflictDamage(500.0f, raider, nullptr, nullptr);
    Step();
    Step();
    EXPECT_EQ(sides[0].capitals.items[0], nullptr) << "its faction slot is empty";
    for (cObjTurret* t : turrets)
        EXPECT_TRUE(t->m_ctrlFlags & CTRL_PARENT_REMOVED);
    tVector3 frozen = fore->m_aimForward;
    Step();
    EXPECT_EQ(Vec3LengthSq(Vec3Sub(frozen, fore->m_aimForward)), 0.0f);
    std::vector<cFakeFX*> booms;
    for (auto& [name, fx] : s_made)
        if (name == "Fx\\ShipExplosion.fxg")
            booms.push_back(fx);
    EXPECT_TRUE(booms.size() == 3 || booms.size() == 4) << booms.size();
    ASSERT_FALSE(booms.empty());
    booms.back()->state = 1;
    Step();
    EXPECT_TRUE(carrier->m_flags & ENTF_HIDDEN);
    booms.back()->state = 2;
    for (int i = 0; i < 25; ++i)
        Step();
    EXPECT_EQ(Manager().GetObject(id), nullptr) << "removed";
}

// A raider that leaves the level without dying (the script removes it) frees the turret for
// a raider farther away.
TEST_F(ShippedCarrierTest, ATurretWhoseTargetIsRemovedTakesAFartherOne)
{
    auto* carrier = Make<cObjCapitalShip>("Carrier");
    auto* near = Make<cObjShip>("Raider");
    auto* far = Make<cObjShip>("Raider");
    ASSERT_TRUE(carrier && near && far);
    far->SetPos(300.0f, 150.0f, 1500.0f);  // out of range until the turret holds the near one
    for (cObjShip* r : {near, far})
        r->SetMaxHull(1e9f);  // the turrets' fire must not kill them
    cObjTurret* fore = Turrets(carrier).at(0);
    for (int i = 0; i < 100 && fore->GetTargetEntity() != near; ++i)
        Step();
    ASSERT_EQ(fore->GetTargetEntity(), near);
    far->SetPos(300.0f, 150.0f, 500.0f);
    Manager().RemoveObject(near->m_objectID);
    int frames = 0;
    for (; frames < 300 && fore->GetTargetEntity() != far; ++frames)
        Step();
    EXPECT_EQ(fore->GetTargetEntity(), far) << "after " << frames << " frames";
}

TEST_F(ShippedCarrierTest, TheDockyardTakesAShipThroughItsGateOntoItsFirstPad)
{
    auto* dockyard = Make<cObjCapitalShip>("Dockyard");
    auto* wing = Make<cObjShip>("Wing");
    ASSERT_TRUE(dockyard && wing);
    ASSERT_NE(dockyard->m_gates, nullptr);
    ASSERT_NE(dockyard->m_pads, nullptr);
    ASSERT_EQ(dockyard->m_gates->size(), 1u);
    ASSERT_EQ(dockyard->m_pads->size(), 2u);
    EXPECT_EQ((*dockyard->m_gates)[0]->m_padIndices, (std::vector<int32_t>{0, 1}));
    tVector3 gate = dockyard->DummyWorldPos((*dockyard->m_gates)[0]->m_dummy);
    tVector3 pad = dockyard->DummyWorldPos((*dockyard->m_pads)[0]->m_dummy);

    Run("Dock");
    ASSERT_EQ(wing->PathCount(), 3);
    EXPECT_TRUE(wing->m_ctrlFlags & SHIPCTRL_AUTOPILOT);
    float nearGate = 1e9f, nearPad = 1e9f;
    for (int i = 0; i < 3000 && !wing->IsPathEnded(); ++i) {
        Step();
        nearGate = std::min(nearGate, Vec3LengthSq(Vec3Sub(wing->m_pos, gate)));
        if (nearGate < 20.0f * 20.0f)
            nearPad = std::min(nearPad, Vec3LengthSq(Vec3Sub(wing->m_pos, pad)));
    }
    EXPECT_TRUE(wing->IsPathEnded());
    EXPECT_LT(nearGate, 20.0f * 20.0f) << "through the gate";
    EXPECT_LT(nearPad, 20.0f * 20.0f) << "then onto the first pad";

    // A player's ship is told before the autopilot takes it: its view goes outside.
    auto* player = dynamic_cast<cObjPlayer*>(world->Spawn("cObjPlayer"));
    ASSERT_NE(player, nullptr);
    player->SetPos(0, 0, 600);
    g_gameFlags = 0;
    dockyard->Use(CSHIP_USE_DOCK, player->m_objectID);
    EXPECT_TRUE(g_gameFlags & GAME_JUMPING);
    EXPECT_TRUE(player->m_ctrlFlags & SHIPCTRL_AUTOPILOT) << "and flies the docking path";
    EXPECT_EQ(player->PathCount(), 3);
    g_gameFlags = 0;
}

// A new model brings its own pads, gates and cut-scene model; the first ones go with the first model.
TEST_F(ShippedCarrierTest, ASecondModelDocksOnItsOwnGate)
{
    auto* dockyard = Make<cObjCapitalShip>("Dockyard");
    auto* wing = Make<cObjShip>("Wing");
    ASSERT_TRUE(dockyard && wing);
    dockyard->SetModel("Meshes\\Props\\dockyard.zdm");
    ASSERT_TRUE(dockyard->m_gates && dockyard->m_pads);
    ASSERT_EQ(dockyard->m_gates->size(), 1u);
    ASSERT_EQ(dockyard->m_pads->size(), 2u);
    cPtrArray<cMeshDummy>* bones = dockyard->m_model->skeleton->bones;
    auto ofThisModel = [bones](const cMeshDummy* d) {
        for (int i = 0; i <= bones->last; ++i)
            if (bones->items[i] == d)
                return true;
        return false;
    };
    EXPECT_TRUE(ofThisModel((*dockyard->m_gates)[0]->m_dummy));
    for (cLandingPad* pad : *dockyard->m_pads)
        EXPECT_TRUE(ofThisModel(pad->m_dummy));
    EXPECT_EQ((*dockyard->m_gates)[0]->m_padIndices, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(dockyard->m_flags & ENTF_HAS_MODEL2);
    Run("Dock");
    ASSERT_EQ(wing->PathCount(), 3);
    tVector3 gate = dockyard->DummyWorldPos((*dockyard->m_gates)[0]->m_dummy);
    ExpectVec(wing->m_path[1], gate.x, gate.y, gate.z, "the new model's gate");

    // The carrier's mesh has no landing dummies and no cut-scene model.
    dockyard->SetModel("Meshes\\Ships\\carrier.zdm");
    EXPECT_EQ(dockyard->m_gates, nullptr);
    EXPECT_EQ(dockyard->m_pads, nullptr);
    EXPECT_FALSE(dockyard->m_flags & ENTF_HAS_MODEL2);
    EXPECT_EQ(dockyard->m_model2, nullptr);
    wing->AbortPath();
    Run("Dock");
    EXPECT_EQ(wing->PathCount(), 0) << "no gate to fly to";
}

TEST_F(ShippedCarrierTest, LandingRidesTheCutSceneModelAndPostsItsBitsOnlyWhenTheAnimationExists)
{
    auto* dockyard = Make<cObjCapitalShip>("Dockyard");
    auto* carrier = Make<cObjCapitalShip>("Carrier");
    auto* wing = Make<cObjShip>("Wing");
    ASSERT_TRUE(dockyard && carrier && wing);
    ASSERT_TRUE(dockyard->m_flags & ENTF_HAS_MODEL2) << "the dockyard's cut-scene model loads";
    cMeshSkeleton* cs = dockyard->m_model2->skeleton;
    ASSERT_NE(cs, nullptr);
    for (const char* dummy : {"LAND1", "CAMN1", "LAUNCH1", "CAML1"})
        EXPECT_GE(cs->GetDummy(dummy), 0) << dummy;
    cWorldHarness::Import("cObjCamera");
    cLogCapture log;
    gEventFlags = 0;

    g_gameTime = 0.0f;  // asked for at the level's first moment, it still plays
    Run("Land");
    EXPECT_EQ(wing->m_parent, dockyard);
    EXPECT_TRUE(wing->m_flags & ENTF_ON_MODEL2) << "it rides the cut-scene model";
    EXPECT_EQ(Count("cObjCamera"), 1);
    Step();
    Step();
    EXPECT_FLOAT_EQ(dockyard->m_csTime, -2.0f) << "playing";
    int frames = 2;
    while (!(gEventFlags & 2) && frames < 1000) {
        Step();
        ++frames;
    }
    EXPECT_EQ(gEventFlags, 2) << "posted when the animation ends";
    EXPECT_NEAR(frames * 0.02f, 10.0f, 0.1f) << "the animation's length";
    EXPECT_FLOAT_EQ(dockyard->m_csTime, -1.0f);
    EXPECT_EQ(Occurrences(log.DebugText(), "Cutscene anim end:"), 1);
    // The player skips the sequence: the camera made for it goes.
    EXPECT_EQ(Count("cObjCamera"), 1);
    g_gameStateFlags |= GAMESTATE_SKIP;
    for (int i = 0; i < 300 && Count("cObjCamera"); ++i)
        Step();
    EXPECT_EQ(Count("cObjCamera"), 0);
    g_gameStateFlags = 0;

    // The carrier has no cut-scene model and its skeleton no landing animation.
    gEventFlags = 0;
    Run("LandOnCarrier");
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_FLOAT_EQ(carrier->m_csTime, -1.0f) << "idle";
    EXPECT_EQ(gEventFlags, 0);
    EXPECT_EQ(Occurrences(log.DebugText(), "WARNING: Cutscene anim not found 'LAND1'(this could lead to memory leaks) !"),
              1);
}

// A player taken in to dock hands its controls over; a teleport target that moves it out again
// gives them back, as it does after every jump.
TEST_F(ShippedCarrierTest, ATeleportTargetGivesTheDockedPlayerItsControlsBack)
{
    auto* dockyard = Make<cObjCapitalShip>("Dockyard");
    auto* player = dynamic_cast<cObjPlayer*>(world->Spawn("cObjPlayer"));
    ASSERT_TRUE(dockyard && player);
    player->SetName("Pilot");
    player->SetPos(0, 0, 600);
    g_gameFlags = 0;
    dockyard->Use(CSHIP_USE_DOCK, player->m_objectID);
    ASSERT_TRUE(g_gameFlags & GAME_JUMPING) << "input is withheld";
    Run("Exit");
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_NEAR(player->m_pos.z, 2000.0f, 1.0f) << "moved to the target";
    EXPECT_TRUE(player->IsPathEnded()) << "its docking path aborted";
    EXPECT_FALSE(g_gameFlags & GAME_JUMPING) << "the jump has ended";
    g_gameFlags = 0;
}

// The camera cut-scene rides the dockyard's own model, whose MCAM1 animation moves it; when the
// animation ends the view goes back to the player and the camera goes, though no bits are posted.
TEST_F(ShippedCarrierTest, ACameraCutSceneSweepsAlongTheModelAndEndsWithItsAnimation)
{
    auto* dockyard = Make<cObjCapitalShip>("Dockyard");
    ASSERT_NE(dockyard, nullptr);
    ASSERT_TRUE(dockyard->m_flags & ENTF_HAS_MODEL2) << "it has a cut-scene model, which the sweep leaves alone";
    cWorldHarness::Import("cObjCamera");
    cLogCapture log;
    for (int i = 0; i < 100; ++i)  // time passes before the sequence is asked for
        Step();
    gEventFlags = 0;
    Run("Sweep");
    ASSERT_EQ(Count("cObjCamera"), 1);
    cBaseEntity* camera = nullptr;
    for (int i = 0; i < dockyard->ChildCount(); ++i)
        if (dynamic_cast<cObjCamera*>(dockyard->Child(i)))
            camera = dockyard->Child(i);
    ASSERT_NE(camera, nullptr) << "it rides the dockyard";
    EXPECT_FALSE(camera->m_flags & ENTF_ON_MODEL2);
    ASSERT_NE(g_location->camera, nullptr);
    EXPECT_TRUE(g_location->camera->flags & CAMF_LOCKED) << "it has the view";

    int frames = 0;
    float midX = 1e9f;
    while (Count("cObjCamera") && frames < 1000) {
        Step();
        if (++frames == 200)
            midX = camera->m_pos.x;  // 4 s in: half way across
    }
    EXPECT_NEAR(frames * 0.02f, 8.0f, 0.1f) << "the animation's length";
    EXPECT_NEAR(midX, 0.0f, 10.0f);
    EXPECT_EQ(Occurrences(log.DebugText(), "Cutscene anim end:"), 1);
    EXPECT_FLOAT_EQ(dockyard->m_csTime, -1.0f);
    EXPECT_EQ(gEventFlags, 0);
    EXPECT_FALSE(g_location->camera->flags & CAMF_LOCKED) << "the view is the player's again";
}

// A cut-scene's camera holds the view, the controls, the HUD and the pause key until its ship ends
// it. The shipped carrier has neither the camera's dummies nor the animations: the camera rides
// nothing, and the carrier ends it when it finds no animation to play. A yard refitted during a
// landing lets go of the landing's riders: the new model ends the scene.
TEST_F(ShippedCarrierTest, ACutSceneCameraEndsWhenItsShipCannotPlayTheSceneOrTakesANewModel)
{
    struct tCase {
        const char* start;
        const char* end;   // a script function, or null when the ship ends the scene by itself
        int framesBefore;  // frames in which the scene still holds the view
    };
    const tCase cases[] = {
        {"LandOnCarrier", nullptr, 0},       // no animation at the next update
        {"LaunchFromCarrier", nullptr, 245},  // no animation when it is due, 5 s on
        {"LandInYard", "RefitYard", 20},
        {"LandInYard", "reload the cut-scene model", 20},
    };
    cWorldHarness::Import("cObjCamera");
    cFakeEvents events;
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + (c.end ? c.end : "no animation"));
        auto* carrier = Make<cObjCapitalShip>("Carrier");
        auto* yard = Make<cObjCapitalShip>("Yard");
        auto* wing = Make<cObjShip>("Wing");
        ASSERT_TRUE(carrier && yard && wing);
        ASSERT_TRUE(yard->m_flags & ENTF_HAS_MODEL2);
        Step();
        Run(c.start);
        ASSERT_EQ(Count("cObjCamera"), 1);
        auto holds = [&] {
            EXPECT_TRUE(g_location->camera->flags & CAMF_LOCKED);
            EXPECT_EQ(events.hudHidden, 1);
            EXPECT_TRUE(g_gameStateFlags & GAMESTATE_CAMERA);
        };
        holds();
        for (int i = 0; i < c.framesBefore; ++i)
            Step();
        holds();
        if (c.end && std::strcmp(c.end, "RefitYard") == 0) {
            Run(c.end);
            EXPECT_FALSE(yard->m_flags & ENTF_HAS_MODEL2) << "the carrier's mesh has no cut-scene model";
        } else if (c.end) {
            yard->LoadCSModel(&yard->m_model2, 3);
            EXPECT_TRUE(yard->m_flags & ENTF_HAS_MODEL2);
        }
        for (int i = 0; i < 10; ++i)
            Step();
        EXPECT_FALSE(g_location->camera->flags & CAMF_LOCKED) << "the view is the player's";
        EXPECT_EQ(events.hudHidden, 0);
        EXPECT_FALSE(g_gameStateFlags & GAMESTATE_CAMERA) << "the pause key pauses";
        EXPECT_EQ(Count("cObjCamera"), 0);
        for (cBaseEntity* e : {static_cast<cBaseEntity*>(wing), static_cast<cBaseEntity*>(yard),
                               static_cast<cBaseEntity*>(carrier)})
            Manager().RemoveObject(e->m_objectID);
        g_gameStateFlags = 0;
    }
}

// The warp's afterburner sounds play at full volume, whatever the ship's engine left on them.
TEST_F(ShippedCarrierTest, TheWarpSoundsPlayAtFullVolume)
{
    static std::vector<std::pair<int, float>> volumes;
    volumes.clear();
    tShipHooks saved = g_shipHooks;
    g_shipHooks.playSound = [](int sound) { return sound + 100; };
    g_shipHooks.setPlayingVolume = [](int playing, float v) { volumes.push_back({playing, v}); };
    g_shipHooks.stopSound = [](int) {};
    auto* c = Make<cObjCapitalShip>("Carrier");
    ASSERT_NE(c, nullptr);
    c->afbStartSound = 1;
    c->afbLoopSound = 2;
    c->afbStopSound = 3;
    c->StartAFBSound();
    c->StartAFBLoop();
    c->StartAFBLoop();  // plays once while it plays
    c->StopAFBSound();
    g_shipHooks = saved;
    EXPECT_EQ(volumes, (std::vector<std::pair<int, float>>{{101, 1.0f}, {102, 1.0f}, {103, 1.0f}}));
    EXPECT_EQ(c->afbLoopPlaying, -1);
}

}  // namespace
