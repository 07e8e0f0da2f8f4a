// Capital ships: the docking signal, turrets answering the AI pairs, death in several
// explosions, the warp, and the landing pads, gates and cut-scenes.
#include "AIFixture.h"
#include "EventFakes.h"
#include "Mesh/MeshDummy.h"
#include "ShipArms.h"
#include "Ships/CapitalShip.h"
#include "Ships/Landing.h"
#include "Support/LogCapture.h"
#include "World/CameraControl.h"
#include "World/CameraEntity.h"
#include "World/Targets.h"

#include <cstring>

namespace {

// An entity that accepts every signal and keeps it.
class cSignalSink : public cBaseEntity {
public:
    int PostSignal(tSignalMsg* msg) override
    {
        got.push_back(*msg);
        return 1;
    }
    std::vector<tSignalMsg> got;
};

std::string Block(float range, float outerYaw = 180)
{
    std::string b(12, '\0');  // three empty names
    const float params[5] = {outerYaw, 0, 180, 0, 90};
    b.append(reinterpret_cast<const char*>(params), sizeof params);
    const int32_t type = -1;
    const float reload = 0.2f;
    b.append(reinterpret_cast<const char*>(&type), 4);
    b.append(reinterpret_cast<const char*>(&reload), 4);
    b.append(reinterpret_cast<const char*>(&range), 4);
    return b;
}

class CapitalShipTest : public ShipArmsTest {
protected:
    cObjCapitalShip* NewCapital()
    {
        auto* c = dynamic_cast<cObjCapitalShip*>(world->Spawn("cObjCapitalShip"));
        EXPECT_NE(c, nullptr);
        return c;
    }
    // A capital ship of radius 10 at the origin.
    cObjCapitalShip* WarpReady()
    {
        cObjCapitalShip* c = NewCapital();
        c->m_radius = 10.0f;
        c->SetPos(0, 0, 0);
        c->ForcePhys();
        return c;
    }
    // A teleport target at (1000, 0, 0) whose path starts at node 5: its ID.
    int TeleportTarget()
    {
        int id = cWorldHarness::Create("cObjTarget", 1);
        auto* target = dynamic_cast<cObjTarget*>(Native(id));
        EXPECT_NE(target, nullptr);
        if (target) {
            target->SetPos(tVector3{1000, 0, 0});
            target->node = 5;
        }
        return id;
    }
    // A turret on the carrier's model, posed at the point in the carrier's frame.
    cObjTurret* AddTurret(cObjCapitalShip* c, float range, const tVector3& at, float outerYaw = 180)
    {
        auto* t = dynamic_cast<cObjTurret*>(world->Spawn("cObjTurret"));
        t->SetPos(at);
        std::string b = Block(range, outerYaw);
        t->Download(b.data(), int(b.size()));
        t->m_parentMatrix = &c->m_world;
        t->UpdateWorldMatrix();
        c->m_model->AddSubEnt(static_cast<cBaseClass*>(t));
        return t;
    }
};

TEST_F(CapitalShipTest, SignalsWithinRangeAtMostEveryFiveSecondsWithItsTextCut)
{
    cObjCapitalShip* c = NewCapital();
    c->m_radius = 50.0f;
    c->SetCapFlag(CPS_FLAGS_CANDOCK);
    c->SetSigText(std::string(200, 'x').c_str());
    cSignalSink player;
    g_gameTime = 10.0f;
    struct Step {
        float time, z;
        size_t signals;
    } steps[] = {
        {10.0f, 200.0f, 0},     // exactly at range + radius
        {10.0f, 199.99f, 1},    // just inside
        {14.9f, 100.0f, 1},     // before the five seconds are up
        {15.01f, 100.0f, 2},
    };
    for (const Step& s : steps) {
        g_gameTime = s.time;
        player.m_pos = {0, 0, s.z};
        c->DoSignal(&player);
        EXPECT_EQ(player.got.size(), s.signals) << s.time << " at " << s.z;
    }
    const tSignalMsg& m = player.got[0];
    EXPECT_EQ(m.event, 2);
    EXPECT_EQ(m.senderID, c->m_objectID);
    EXPECT_EQ(m.flags, int32_t(SHIPCMD_AUX));
    EXPECT_FLOAT_EQ(m.expiry, 15.0f);
    EXPECT_EQ(std::strlen(m.text), 127u) << "cut to the record";
    // Switched off by Use 3, on again by Use 4.
    g_gameTime = 30.0f;
    c->Use(CSHIP_USE_SIGNAL_OFF, -1);
    c->DoSignal(&player);
    EXPECT_EQ(player.got.size(), 2u);
    c->Use(CSHIP_USE_SIGNAL_ON, -1);
    c->DoSignal(&player);
    EXPECT_EQ(player.got.size(), 3u);
    // An exploding carrier offers no docking.
    g_gameTime = 40.0f;
    c->Die(nullptr);
    c->DoSignal(&player);
    EXPECT_EQ(player.got.size(), 3u);
}

TEST_F(CapitalShipTest, AnswersItsPairWithTheSmallestDelayOfItsTurrets)
{
    cObjCapitalShip* c = NewCapital();
    cBaseEntity* enemy = world->Spawn();
    tAIPair pair{enemy, c, 0, 0, 0};
    EXPECT_FLOAT_EQ(c->UpdateAIPair(&pair), 100.0f) << "no model";
    Arm(c, {});
    EXPECT_FLOAT_EQ(c->UpdateAIPair(&pair), 100.0f) << "no turrets";
    c->SetPos(0, 0, 0);
    c->UpdateWorldMatrix();
    AddTurret(c, 50, {0, 10, 0});
    cObjTurret* near = AddTurret(c, 500, {0, 10, 100});
    AddTurret(c, 500, {0, 10, -100}, 30);  // in range, but the enemy is behind its limits
    enemy->SetPos(0, 10, 300);
    pair.distSq = 90000;
    EXPECT_FLOAT_EQ(c->UpdateAIPair(&pair), 0.3f);
    EXPECT_EQ(near->GetTargetEntity(), enemy);
    enemy->SetPos(0, 10, 3000);
    EXPECT_FLOAT_EQ(c->UpdateAIPair(&pair), 1.0f) << "out of every turret's range";
}

TEST_F(CapitalShipTest, DiesInSeveralExplosionsWithItsTurretsFrozenAndItsFactionSlotEmptied)
{
    cLocation* loc = world->location;
    loc->SetNrFactions(2);
    cFakeFaction side;
    loc->AddFaction(&side);
    cObjCapitalShip* c = NewCapital();
    Arm(c, {}, {{SHP_FX_EXPLODE, "boom.fxg"}, {SHP_FX_ERING, "ring.fxg"}});
    cObjTurret* turret = AddTurret(c, 500, {0, 10, 0});
    c->SetFaction(0, 1);
    ASSERT_EQ(side.capitals.last, 0);
    c->Die(nullptr);
    world->Frame();
    world->Frame();
    EXPECT_EQ(side.capitals.items[0], nullptr);
    EXPECT_TRUE(turret->m_ctrlFlags & CTRL_PARENT_REMOVED);
    int booms = 0, rings = 0;
    for (auto& [name, fx] : s_made) {
        booms += name == "boom.fxg";
        rings += name == "ring.fxg";
    }
    EXPECT_TRUE(booms == 3 || booms == 4) << booms;
    EXPECT_EQ(booms, c->m_explosions);
    EXPECT_EQ(rings, 1) << "the ring starts with the first explosion only";
    cFakeFX* last = nullptr;
    for (auto& [name, fx] : s_made)
        if (name == "boom.fxg")
            last = fx;
    EXPECT_FALSE(c->m_flags & ENTF_HIDDEN);
    last->state = 1;
    world->Frame();
    EXPECT_TRUE(c->m_flags & ENTF_HIDDEN);
    int id = c->m_objectID;
    last->state = 2;
    world->Run(0.5f);
    EXPECT_EQ(Manager().GetObject(id), nullptr) << "removed";
    loc->factions->last = -1;
}

TEST_F(CapitalShipTest, WithoutAnExplosionNameItFinishesDyingAtOnceWithOneRing)
{
    cObjCapitalShip* c = NewCapital();
    Arm(c, {}, {{SHP_FX_ERING, "ring.fxg"}});
    c->faction = 9;  // no such faction in the location
    int id = c->m_objectID;
    c->Die(nullptr);
    world->Run(0.5f);
    EXPECT_EQ(Manager().GetObject(id), nullptr);
    EXPECT_EQ(s_made.size(), 1u);
}

}  // namespace

namespace {

TEST_F(CapitalShipTest, WarpRunsItsPhasesMovesOnceAndClipsEachLeg)
{
    cObjCapitalShip* c = WarpReady();
    int id = TeleportTarget();

    c->Use(CSHIP_USE_WARP, id);
    EXPECT_EQ(c->m_warpPhase, 3);
    EXPECT_EQ(c->m_nodTarget, 5);
    ASSERT_NE(c->m_warpFX, nullptr);
    // Entering: the plane one radius ahead keeps what has not passed it.
    const float entering[4] = {0, 0, -1, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c->m_clipPlane[i], entering[i]) << i;

    std::vector<std::pair<int, int>> runs;  // phase, updates
    int moves = 0;
    tVector3 last = c->m_pos;
    for (int i = 0; i < 2000 && c->m_warpPhase != 0; ++i) {
        // The ship flies through the effect on its own; nudge it where the test body is slow.
        if (c->m_warpPhase == 1 || c->m_warpPhase == 2) {
            c->SetPos(Vec3Add(c->m_pos, {0, 0, 1}));
            c->ForcePhys();
        }
        world->Frame(0.02f);
        if (Vec3LengthSq(Vec3Sub(c->m_pos, last)) > 100.0f * 100.0f) {
            ++moves;
            ExpectVec(c->m_pos, 1000, 0, 0, "at the target");
            const float leaving[4] = {0, 0, 1, -10};
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(c->m_clipPlane[k], leaving[k]) << k;
        }
        last = c->m_pos;
        if (runs.empty() || runs.back().first != c->m_warpPhase)
            runs.push_back({c->m_warpPhase, 0});
        ++runs.back().second;
    }
    EXPECT_EQ(moves, 1);
    std::vector<int> order;
    for (auto& r : runs)
        order.push_back(r.first);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 5, 2, 6, 0}));
    // The scale climbs 0 to 2 in about 100 updates (float sums may need one more); phase 5
    // starts from what phase 4 left below zero.
    EXPECT_NEAR(runs[0].second + 1, 100, 1);
    EXPECT_NEAR(runs[3].second + 1, 100, 3);
    EXPECT_EQ(c->m_warpFX, nullptr);
    EXPECT_FALSE(c->m_capFlags & CPS_FLAGS_CLIP);
    EXPECT_FALSE(c->m_ctrlFlags & SHIPCTRL_HURRY);
}

// Without the teleport effect nothing would carry the ship through: it is at the target at once
// and takes up the target's path.
TEST_F(CapitalShipTest, AWarpWithoutItsEffectArrivesAtOnce)
{
    g_entityFXMaker = nullptr;
    cObjCapitalShip* c = WarpReady();
    int id = TeleportTarget();
    c->Use(CSHIP_USE_WARP, id);
    world->Frame(0.02f);
    ExpectVec(c->m_pos, 1000, 0, 0, "at the target");
    EXPECT_EQ(c->m_warpPhase, 0);
    EXPECT_FALSE(c->m_capFlags & CPS_FLAGS_CLIP);
    EXPECT_FALSE(c->m_ctrlFlags & SHIPCTRL_HURRY);
    EXPECT_EQ(c->m_nodTarget, 5);
}

TEST_F(CapitalShipTest, WarpTakesOnlyATeleportTarget)
{
    cObjCapitalShip* c = NewCapital();
    cBaseEntity* notATarget = world->Spawn();
    cLogCapture log;
    c->Use(CSHIP_USE_WARP, notATarget->m_objectID);
    c->Use(CSHIP_USE_WARP, 9999);
    EXPECT_EQ(c->m_warpPhase, 0);
    EXPECT_EQ(Occurrences(log.DebugText(), "is not a teleport target"), 1);
}

}  // namespace

namespace {

// Extra data of a landing dummy: the kind, and for a pad the count and the raw name bytes.
std::string PadData(int32_t count, const std::string& names)
{
    std::string b(8, '\0');
    const int32_t kind = LANDING_PAD;
    std::memcpy(&b[0], &kind, 4);
    std::memcpy(&b[4], &count, 4);
    return b + names;
}
std::string GateData()
{
    const int32_t kind = LANDING_GATE;
    return std::string(reinterpret_cast<const char*>(&kind), 4);
}

class LandingTest : public CapitalShipTest {
protected:
    // A capital ship at the origin whose skeleton holds these dummies (name, point, extra data).
    cObjCapitalShip* Carrier(const std::vector<std::tuple<std::string, tVector3, std::string>>& dummies)
    {
        cObjCapitalShip* c = NewCapital();
        Arm(c, {});
        c->m_model->skeleton = new cMeshSkeleton;
        for (auto& [name, pos, extra] : dummies) {
            auto* d = new cMeshDummy;
            d->SetName(name.c_str());
            d->pos = pos;
            d->axisX = g_vecAxisX;
            d->axisY = g_vecAxisY;
            d->axisZ = g_vecAxisZ;
            if (!extra.empty())
                d->AddExtraData(extra.data(), int(extra.size()));
            c->m_model->skeleton->AddBone(d);
        }
        c->SetPos(0, 0, 0);
        c->UpdateWorldMatrix();
        c->InitLanding();
        return c;
    }
};

TEST_F(LandingTest, PadsLinkTheGatesTheyNameAsFarAsTheirDataGoes)
{
    using std::string;
    cLogCapture log;
    cObjCapitalShip* c = Carrier({
        {"PadA", {0, 0, 0}, PadData(2, string("G1\0G2\0", 6))},      // two gates, the second later
        {"G1", {0, 0, 50}, GateData()},
        {"PadB", {0, 0, 0}, PadData(2, string("G2\0GX\0", 6))},      // a missing gate
        {"PadC", {0, 0, 0}, PadData(1, "")},                         // too short
        {"PadD", {0, 0, 0}, PadData(40, string("G1\0", 3))},         // a count past the names
        {"PadE", {0, 0, 0}, PadData(2, string("G1\0G2", 5))},        // the last name unterminated
        {"PadF", {0, 0, 0}, PadData(3, string("G2\0\0G1\0", 7))},    // an empty name ends the list
        {"G2", {0, 0, -50}, GateData()},
        {"Plain", {0, 0, 0}, string("\1\0", 2)},                     // too short to be anything
    });
    ASSERT_NE(c->m_pads, nullptr);
    ASSERT_NE(c->m_gates, nullptr);
    ASSERT_EQ(c->m_gates->size(), 2u);
    const std::vector<std::vector<int32_t>> padGates = {{0, 1}, {1}, {}, {0}, {0}, {1}};
    ASSERT_EQ(c->m_pads->size(), padGates.size());
    for (size_t i = 0; i < padGates.size(); ++i) {
        EXPECT_EQ((*c->m_pads)[i]->m_padIndex, int(i));
        EXPECT_EQ((*c->m_pads)[i]->m_gateIndices, padGates[i]) << "pad " << i;
    }
    EXPECT_EQ((*c->m_gates)[0]->m_padIndices, (std::vector<int32_t>{0, 3, 4}));
    EXPECT_EQ((*c->m_gates)[1]->m_padIndices, (std::vector<int32_t>{0, 1, 5}));
    EXPECT_EQ(Occurrences(log.DebugText(), "Landing pad dummy does not have a valid gate name (dummy: 'PadC')!"), 1);
    EXPECT_EQ(c->SearchGate("G2"), 1);
    EXPECT_EQ(c->SearchGate("g2"), -1);
    // A second model builds nothing new.
    c->InitLanding();
    EXPECT_EQ(c->m_pads->size(), padGates.size());
}

TEST_F(LandingTest, ADockingShipFliesThroughTheNearestGateOntoItsFirstPad)
{
    using std::string;
    cObjCapitalShip* c = Carrier({
        {"G1", {0, 0, 50}, GateData()},
        {"G2", {0, 0, -50}, GateData()},
        {"Pad1", {10, 0, 0}, PadData(1, string("G2\0", 3))},
        {"Pad2", {-10, 0, 0}, PadData(1, string("G2\0", 3))},
    });
    cObjShip* ship = NewShip();
    ship->SetPos(0, 0, -300);
    ship->ForcePhys();
    c->Use(CSHIP_USE_DOCK, ship->m_objectID);
    ASSERT_EQ(ship->PathCount(), 3);
    ExpectVec(ship->m_path[1], 0, 0, -50, "the nearest gate");
    ExpectVec(ship->m_path[2], 10, 0, 0, "the gate's first pad");
    EXPECT_TRUE(ship->m_ctrlFlags & SHIPCTRL_AUTOPILOT);
    // Not a ship: nothing.
    cBaseEntity* rock = world->Spawn();
    c->Use(CSHIP_USE_DOCK, rock->m_objectID);
    EXPECT_EQ(rock->PathCount(), 0);
    // Under autopilot it passes the gate, then the pad, and its path ends.
    float nearGate = 1e9f, nearPad = 1e9f;
    for (int i = 0; i < 1200 && !ship->IsPathEnded(); ++i) {
        world->Frame(0.02f);
        nearGate = std::min(nearGate, Vec3LengthSq(Vec3Sub(ship->m_pos, {0, 0, -50})));
        if (nearGate < 20.0f * 20.0f)
            nearPad = std::min(nearPad, Vec3LengthSq(Vec3Sub(ship->m_pos, {10, 0, 0})));
    }
    EXPECT_TRUE(ship->IsPathEnded());
    EXPECT_LT(nearGate, 20.0f * 20.0f);
    EXPECT_LT(nearPad, 20.0f * 20.0f);
}

}  // namespace

namespace {

class CutSceneTest : public LandingTest {
protected:
    // The cut-scene model: dummies for the ship and the camera, and the animations named.
    cModel* CutSceneModel(cObjCapitalShip* c, const std::vector<std::string>& anims)
    {
        auto* model = new cSphereModel(5.0f);
        model->skeleton = new cMeshSkeleton;
        for (const char* name : {"LAND1", "CAMN1", "LAUNCH1", "CAML1"}) {
            auto* d = new cMeshDummy;
            d->SetName(name);
            d->axisX = g_vecAxisX;
            d->axisY = g_vecAxisY;
            d->axisZ = g_vecAxisZ;
            model->skeleton->AddBone(d);
        }
        model->skeleton->CreateAnims(int(anims.size()));
        for (const std::string& name : anims) {
            auto* a = new cMeshAnim;
            a->SetName(name.c_str());
            a->length = 2.0f;
            model->skeleton->AddAnim(a);
        }
        c->m_model2 = model;
        c->m_flags |= ENTF_HAS_MODEL2;
        return model;
    }
};

TEST_F(CutSceneTest, LandingRidesTheCutSceneModelAndPostsItsBitsWhenTheAnimationEnds)
{
    cObjCapitalShip* c = Carrier({});
    cModel* cs = CutSceneModel(c, {"LAUNCH1", "LAND1"});
    cObjShip* player = NewShip();
    cWorldHarness::Import("cObjCamera");
    cLogCapture log;
    gEventFlags = 0;
    g_gameTime = 50.0f;
    c->Use(CSHIP_USE_LAND, player->m_objectID);
    EXPECT_EQ(player->m_parent, c);
    EXPECT_TRUE(player->m_flags & ENTF_ON_MODEL2) << "on the cut-scene model";
    EXPECT_EQ(Count("cObjCamera"), 1);
    EXPECT_EQ(c->m_csEvent, 2);
    g_gameTime = 50.01f;
    world->Frame(0.02f);
    EXPECT_FLOAT_EQ(c->m_csTime, -2.0f) << "playing";
    EXPECT_EQ(cs->skeleton->curAnim, 1);
    cs->skeleton->progress = 0.99f;
    c->Update(0.0f);
    EXPECT_EQ(gEventFlags & 2, 0);
    cs->skeleton->progress = 1.0f;
    c->Update(0.0f);
    EXPECT_EQ(gEventFlags & 2, 2);
    EXPECT_FLOAT_EQ(c->m_csTime, -1.0f);
}

// The landing's camera takes the view and hides the HUD, and no script can reach it: the ship ends
// it when there is nothing to watch, no animation or the ship itself dying or gone.
TEST_F(CutSceneTest, TheLandingViewEndsWhenItsAnimationIsMissingOrItsShipDiesOrGoes)
{
    enum tEnd { MISSING, DIES, REMOVED };
    cWorldHarness::Import("cObjCamera");
    cFakeEvents events;
    g_gameTime = 50.0f;
    for (tEnd end : {MISSING, DIES, REMOVED}) {
        SCOPED_TRACE(end);
        cObjCapitalShip* c = Carrier({});
        CutSceneModel(c, {end == MISSING ? "LAUNCH1" : "LAND1"});
        cObjShip* ship = NewShip();
        c->Use(CSHIP_USE_LAND, ship->m_objectID);
        ASSERT_EQ(Count("cObjCamera"), 1);
        ASSERT_TRUE(g_location->camera->flags & CAMF_LOCKED);
        EXPECT_EQ(events.hudHidden, 1);
        EXPECT_TRUE(g_gameStateFlags & GAMESTATE_CAMERA) << "a sequence the player may skip";
        world->Frame(0.02f);
        if (end == DIES)
            c->Die(nullptr);
        else if (end == REMOVED)
            Manager().RemoveObject(c->m_objectID);
        world->Frame(0.02f);
        EXPECT_FALSE(g_location->camera->flags & CAMF_LOCKED) << "the view is the player's";
        EXPECT_EQ(events.hudHidden, 0);
        EXPECT_FALSE(g_gameStateFlags & GAMESTATE_CAMERA);
        world->Frame(0.02f);
        EXPECT_EQ(Count("cObjCamera"), 0);
        g_gameStateFlags = 0;
    }
}

TEST_F(CutSceneTest, AnUnknownAnimationLogsGoesIdleAndPostsNothing)
{
    cObjCapitalShip* c = Carrier({});
    CutSceneModel(c, {"LAUNCH1"});
    cLogCapture log;
    gEventFlags = 0;
    g_gameTime = 50.0f;
    c->Use(CSHIP_USE_LAND, -1);
    g_gameTime = 50.01f;
    for (int i = 0; i < 10; ++i)
        world->Frame(0.02f);
    EXPECT_FLOAT_EQ(c->m_csTime, -1.0f);
    EXPECT_EQ(gEventFlags, 0);
    EXPECT_EQ(Occurrences(log.DebugText(), "WARNING: Cutscene anim not found 'LAND1'(this could lead to memory leaks) !"),
              1);
    // Attach codes name their dummies; an ID whose object is gone attaches nobody.
    cObjShip* ship = NewShip();
    c->Use(CSHIP_USE_ATTACH5, ship->m_objectID);
    EXPECT_STREQ(c->m_shipAnim, "ATTACH5");
    c->Use(CSHIP_USE_ATTACH1, 9999);
    EXPECT_STREQ(c->m_shipAnim, "ATTACH1");
}

}  // namespace

namespace {

// A level script's carrier: the docking setters and constants from script source.
TEST_F(LandingTest, AScriptCarrierSetsUpItsDockingSignal)
{
    ASSERT_TRUE(Build({{"carrier.prs", R"(
class Carrier based cObjCapitalShip {
  void Spawn() {
    SetCapFlag(CPS_FLAGS_CANDOCK);
    SetSigRange(500.0);
    SetSigText("Dock at the carrier");
    SetSigText("");
    SetSignal(CSHIP_USE_ATTACH5);
  }
}
)"}}));
    WithLocation();
    int id = cWorldHarness::Create("Carrier", 1);
    auto* c = dynamic_cast<cObjCapitalShip*>(Native(id));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_capFlags, uint32_t(CPS_FLAGS_CANDOCK));
    EXPECT_FLOAT_EQ(c->m_sigRange, 500.0f);
    EXPECT_STREQ(c->m_sigText, "Dock at the carrier") << "an empty text keeps the old one";
    EXPECT_EQ(c->m_signal, 12);
    EXPECT_EQ(c->isCapital, 1);
    EXPECT_TRUE(c->m_brainFlags & BRAIN_FLAGS_NOBANCK);
}

// The shipped levels' order: the native Spawn first, the docking flag after it. The carrier still
// offers docking to a ship in range.
TEST_F(LandingTest, DockingAskedForAfterTheNativeSpawnSignals)
{
    ASSERT_TRUE(Build({{"station.prs", R"(
class Station based cObjCapitalShip {
  void Spawn() {
    cObjCapitalShip.Spawn();
    SetCapFlag(CPS_FLAGS_CANDOCK);
  }
}
)"}}));
    WithLocation();
    auto* c = dynamic_cast<cObjCapitalShip*>(Native(cWorldHarness::Create("Station", 1)));
    ASSERT_NE(c, nullptr);
    cSignalSink player;
    player.m_pos = {0, 0, 50};
    g_location->ProcessSignals(&player);
    ASSERT_EQ(player.got.size(), 1u);
    EXPECT_STREQ(player.got[0].text, "Press 'u' to dock");
}

// A dying capital ship leaves its faction through the faction: the escorts stop defending its
// slot, and it holds no position in the register that hands the slot on.
using CapitalFactionTest = AIWorldTest;

TEST_F(CapitalFactionTest, ADyingCapitalShipLeavesItsRegisterAndItsDefence)
{
    cAIFaction& f = *factions[0];
    auto* c = dynamic_cast<cObjCapitalShip*>(world->Spawn("cObjCapitalShip"));
    ASSERT_NE(c, nullptr);
    c->m_ctrlFlags |= SHIPCTRL_DEFEND_ME;
    c->SetFaction(0, 1);
    ASSERT_EQ(c->factionIndex, 0);
    ASSERT_EQ(f.m_defended, std::vector<int32_t>{0});
    c->Die(nullptr);
    EXPECT_EQ(f.m_capitals->items[0], nullptr);
    EXPECT_TRUE(f.m_defended.empty()) << "no escort is sent to the slot";
    EXPECT_EQ(c->factionIndex, FACTION_NO_INDEX);
}

}  // namespace
