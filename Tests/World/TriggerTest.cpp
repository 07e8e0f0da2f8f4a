// Triggers, targets and signalers; the location's trigger pairs, trigger events and posted
// triggers, driven by ships flying through trigger spheres frame by frame.
#include "EventFakes.h"
#include "Support/LogCapture.h"
#include "WorldFixture.h"
#include "Render/RenderSettings.h"
#include "World/Phys.h"
#include "World/Targets.h"

#include <cmath>
#include <cstring>

namespace {

// An object that notes the uses it gets.
class cUseSink : public cBaseClass {
public:
    void Use(int code, int id) override { cFakeEvents::Note(std::string(GetName()) + " use " + std::to_string(code) + " " + std::to_string(id)); }
    void DestroyClass() override { delete this; }
};

class cFakeGroup : public iWorldGroup {
public:
    const char* GetName() override { return "Wing"; }
    int AddEntity(cBaseEntity*) override { return 0; }
    void Use(int code, int id) override { cFakeEvents::Note("group use " + std::to_string(code) + " " + std::to_string(id)); }
};

// An entity that takes or refuses signals and keeps them.
class cSignalSink : public cBaseEntity {
public:
    int PostSignal(tSignalMsg* m) override
    {
        got.push_back(*m);
        return accept;
    }
    int accept = 1;
    std::vector<tSignalMsg> got;
};

// A ship that dies when anything uses it, and leaves the trigger pairs then, as ships do.
class cDyingShip : public cFakeShip {
public:
    cDyingShip() : cFakeShip(0, 0, 0) {}
    void Use(int, int) override { Die(nullptr); }
    void Die(cBaseEntity* killer) override
    {
        cFakeShip::Die(killer);
        if (g_location)
            g_location->RemoveTriggers(this);
    }
};

class TriggerTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        loc = WithLocation();
        ASSERT_NE(loc, nullptr);
    }
    template <class T>
    T* Make(const char* cls, int spawn)
    {
        return dynamic_cast<T*>(Native(cWorldHarness::Create(cls, spawn)));
    }
    // A trigger at the origin that shows its message on the HUD line when it fires.
    cObjTrigger* Trigger(const char* message, int flags, float radius = 5.0f)
    {
        auto* t = Make<cObjTrigger>("cObjTrigger", 0);
        t->flags = t->savedFlags = flags;
        t->radius = radius;
        t->def.event = TRGEV_HUD_MESSAGE;
        t->def.SetActivator(message);
        t->Spawn();
        return t;
    }
    template <class T>
    T* Manage(T* object, const char* name = nullptr)
    {
        Manager().AddManaged(object);
        if (name)
            object->SetName(name);
        return object;
    }
    cFakeEvents events;
    cLocation* loc = nullptr;
};

// Each row: trigger flags, then uses as (code, object ID); the expected string has one
// character per use: F fired, . did not.
TEST_F(TriggerTest, UseTable)
{
    struct {
        const char* what;
        int flags;
        int activationCode;
        std::vector<std::pair<int, int>> uses;
        const char* fired;
    } rows[] = {
        {"ordinary", 0, 1024, {{1025, 3}, {1025, 3}, {77, 3}}, "FFF"},
        {"once, reused", TRG_FLAG_ONCE, 1024, {{1025, 3}, {1025, 3}, {1026, 3}, {1025, 3}, {1025, 3}}, "F..F."},
        {"disabled", TRG_FLAG_DISABLED, 1024, {{1025, 3}, {1024, 3}, {1025, 3}}, "..F"},
        {"disabled, own code", TRG_FLAG_DISABLED, 9, {{1024, 3}, {9, 3}, {1025, 3}}, "..F"},
        {"hit-exit", TRG_FLAG_HITEXIT, 1024, {{1025, 4}, {1025, 4}, {1025, 5}, {1025, 6}}, ".F.F"},
        {"hit-exit, object 0", TRG_FLAG_HITEXIT, 1024, {{1025, 0}, {1025, 0}}, ".F"},
    };
    for (const auto& r : rows) {
        cObjTrigger* t = Trigger("x", r.flags);
        t->activationCode = r.activationCode;
        std::string fired;
        for (auto [code, id] : r.uses) {
            t->Use(code, id);
            fired += events.Take().empty() ? '.' : 'F';
        }
        EXPECT_EQ(fired, r.fired) << r.what;
    }
}

TEST_F(TriggerTest, IsActivatorTable)
{
    auto* player = Manage(new cFakeShip(1, 0, 0), "Hero");
    auto* other = Manage(new cFakeShip(2, 0, 0), "Foe");
    g_player = player;
    struct {
        int flags;
        int faction;
        const char* activator;
        int player, other;
    } rows[] = {
        {0, -1, nullptr, 0, 0},                 // faction -1, no flags: nobody
        {TRG_FLAG_ALL, -1, nullptr, 1, 1},
        {TRG_FLAG_PLAYER, -1, nullptr, 1, 0},
        {0, 2, nullptr, 0, 1},
        {TRG_FLAG_FACTION, -1, nullptr, 0, 0},  // the flag alone tests nothing
        {TRG_FLAG_ACTIVATOR, -1, "Foe", 0, 1},
        {TRG_FLAG_ACTIVATOR, -1, "foe", 0, 0},
        {TRG_FLAG_ACTIVATOR | TRG_FLAG_INVACTIVATOR, -1, "Foe", 1, 0},
        {TRG_FLAG_ACTIVATOR, -1, nullptr, 0, 0},
    };
    for (const auto& r : rows) {
        cObjTrigger t;
        t.flags = r.flags;
        t.faction = r.faction;
        t.SetActivator(r.activator);
        EXPECT_EQ(t.IsActivator(player), r.player) << r.flags << " " << r.faction;
        EXPECT_EQ(t.IsActivator(other), r.other) << r.flags << " " << r.faction;
    }
    g_player = nullptr;
}

TEST_F(TriggerTest, TeleportTheViewEntityBehindAFadeAndAnotherAtOnce)
{
    auto* target = Make<cObjTarget>("cObjTarget", 1);
    target->SetPos(100, 0, 0);
    cBaseEntity* viewed = world->Spawn();
    cBaseEntity* other = world->Spawn();
    cWorldHarness::MakeBody(viewed, 1, 1, {0, 0, 0}, {0, 0, 0});
    g_viewEntity = viewed;

    target->Use(ENTUSE_TELEPORT, viewed->m_objectID);
    target->Use(ENTUSE_TELEPORT, other->m_objectID);  // busy: ignored
    target->Update(0.1f);
    EXPECT_EQ(events.Take(), "fade out FFFFFFFF\n");
    target->Update(0.1f);  // the fade still runs
    EXPECT_FLOAT_EQ(viewed->m_pos.x, 0.0f);
    events.fading = 0;
    target->Update(0.1f);
    EXPECT_EQ(events.Take(), "fade in FFFFFFFF\n");
    EXPECT_FLOAT_EQ(viewed->m_pos.x, 100.0f);
    EXPECT_FLOAT_EQ(viewed->m_phys->Pos().x, 100.0f) << "the body follows";
    EXPECT_EQ(target->teleportState, 0);

    target->Use(ENTUSE_TELEPORT, other->m_objectID);
    target->Update(0.1f);
    EXPECT_FLOAT_EQ(other->m_pos.x, 0.0f);
    target->Update(0.1f);
    EXPECT_FLOAT_EQ(other->m_pos.x, 100.0f) << "moved at the second update";
    EXPECT_EQ(events.Take(), "") << "no fade for an entity not in view";

    // An ID that names no entity, or an entity gone before the move, resets the target.
    target->Use(ENTUSE_TELEPORT, world->locationID);
    EXPECT_EQ(target->teleportState, 0);
    EXPECT_EQ(target->teleportEntity, nullptr);
    target->Use(ENTUSE_TELEPORT, 999);
    EXPECT_EQ(target->teleportState, 0);
    target->Use(ENTUSE_TELEPORT, other->m_objectID);
    Manager().RemoveObject(other->m_objectID);
    target->Update(0.1f);
    EXPECT_EQ(target->teleportState, 0);
    g_viewEntity = nullptr;
}

// A mobile trigger finds its ship by name every five seconds, follows it, and lets it go
// when it dies; its speed is the ship's.
TEST_F(TriggerTest, AMobileTriggerFollowsItsShip)
{
    cFakeFaction faction;
    loc->SetNrFactions(1);
    loc->AddFaction(&faction);
    auto* ship = Manage(new cFakeShip(0, 0, 0), "Ace");
    faction.AddFighter(ship);
    ship->m_pos = {7, 0, 0};
    ship->m_maxSpeed = 40;
    auto* mob = Make<cObjMobTrigger>("cObjMobTrigger", 0);
    mob->Update(0.1f);
    EXPECT_FLOAT_EQ(mob->position.x, 0.0f) << "no name: follows nothing";
    mob->SetMobName("Ace");
    mob->Update(0.1f);
    EXPECT_FLOAT_EQ(mob->Speed(), 0.0f) << "the next look-up waits five seconds";
    g_gameTime += 5.0f;
    mob->Update(0.1f);
    mob->Update(0.1f);
    EXPECT_FLOAT_EQ(mob->position.x, 7.0f);
    EXPECT_FLOAT_EQ(mob->Speed(), 40.0f);
    ship->m_flags |= ENTF_DYING;
    mob->Update(0.1f);
    EXPECT_FLOAT_EQ(mob->Speed(), 0.0f);
    faction.fighters.Clear();
    loc->factions->Clear();
}

TEST_F(TriggerTest, SignalerCooldownAndTextCut)
{
    auto* sig = Make<cObjSignaler>("cObjSignaler", 1);
    sig->SetPos(0, 0, 0);
    sig->radius = 10, sig->radiusSq = 100;
    sig->def.event = 42;
    sig->def.SetActivator(std::string(200, 'a').c_str());
    auto* sink = Manage(new cSignalSink);
    sink->m_pos = {3, 0, 0};

    sig->DoSignal(sink);
    ASSERT_EQ(sink->got.size(), 1u);
    const tSignalMsg& m = sink->got[0];
    EXPECT_EQ(std::strlen(m.text), 127u);
    EXPECT_EQ(m.senderID, sig->m_objectID);
    EXPECT_EQ(m.event, 42);
    EXPECT_EQ(m.priority, 200);
    EXPECT_EQ(m.flags, 0x20000);
    EXPECT_EQ(m.last, -1);
    EXPECT_FLOAT_EQ(m.expiry, g_gameTime + 5.0f);

    sig->DoSignal(sink);
    EXPECT_EQ(sink->got.size(), 1u) << "accepted: quiet for five seconds";
    g_gameTime += 5.0f;
    sink->accept = 0;
    sig->def.SetActivator(nullptr);
    sig->DoSignal(sink);
    sig->DoSignal(sink);
    ASSERT_EQ(sink->got.size(), 3u) << "refused: offered again";
    EXPECT_STREQ(sink->got[2].text, "");
    sink->m_pos = {10, 0, 0};
    sig->DoSignal(sink);
    EXPECT_EQ(sink->got.size(), 3u) << "on the sphere is outside";
    sig->DoSignal(nullptr);

    // The location registers it once and hands it the entities asking for signals.
    sig->Spawn();
    ASSERT_NE(loc->signals, nullptr);
    EXPECT_EQ(loc->signals->last, 0);
}

// An answered call is not made again while the pilot stays in the sphere, however long: only
// once it has flown out and back in.
TEST_F(TriggerTest, AnAnsweredSignalerCallsAgainOnlyAfterTheReceiverLeftItsSphere)
{
    auto* sig = Make<cObjSignaler>("cObjSignaler", 1);
    sig->SetPos(0, 0, 0);
    sig->radius = 10, sig->radiusSq = 100;
    sig->def.SetActivator("Press U");
    auto* sink = Manage(new cSignalSink);
    sink->m_pos = {3, 0, 0};
    sig->DoSignal(sink);
    ASSERT_EQ(sink->got.size(), 1u);
    sig->Use(sig->def.event, sink->m_objectID);
    for (int i = 0; i < 4; ++i) {
        g_gameTime += 5.0f;
        sig->DoSignal(sink);
    }
    EXPECT_EQ(sink->got.size(), 1u) << "answered, still inside";
    sink->m_pos = {20, 0, 0};
    sig->DoSignal(sink);
    sink->m_pos = {3, 0, 0};
    sig->DoSignal(sink);
    EXPECT_EQ(sink->got.size(), 2u) << "out and back in";
}

// One ship crawls through four triggers at the origin: inside from 2.5 s to 7.5 s.
TEST_F(TriggerTest, AShipFliesThroughTriggersOverFrames)
{
    auto* ship = Manage(new cFakeShip(0, 0, 0), "Crawler");
    cWorldHarness::MakeBody(ship, 1, 1, {-10, 0, 0}, {2, 0, 0});
    ship->m_ctrlFlags |= CTRL_PLAYER;
    Trigger("ordinary", TRG_FLAG_ALL);
    Trigger("once", TRG_FLAG_ALL | TRG_FLAG_ONCE);
    Trigger("exit", TRG_FLAG_ALL | TRG_FLAG_HITEXIT);
    Trigger("cut", TRG_FLAG_ALL | TRG_FLAG_CUTSCENE);
    cObjTrigger* none = Trigger("none", 0);
    EXPECT_FALSE(loc->IsTrgPair(none, ship));
    std::vector<std::pair<float, std::string>> fired;
    for (int i = 0; i < 600; ++i) {
        world->Frame(1.0f / 60.0f);
        std::string j = events.Take();
        for (size_t at = 0; (at = j.find("msg ", at)) != std::string::npos; at += 4)
            fired.push_back({g_gameTime, j.substr(at + 4, j.find('\n', at) - at - 4)});
    }
    std::string order;
    for (auto& f : fired)
        order += f.second + "@" + std::to_string(int(f.first + 0.5f)) + " ";
    // The pair's first test comes a second after it was made; an inside touch waits 2 s.
    EXPECT_EQ(order, "ordinary@3 once@3 ordinary@5 exit@5 ordinary@7 exit@9 ");

    // Landing approach: the player touches cut-scene triggers after all.
    ship->m_ctrlFlags |= 0x8000;
    ship->m_phys->Pos() = {0, 0, 0};
    ship->m_phys->Vel() = {0, 0, 0};
    world->Run(0.1f);
    EXPECT_NE(events.Take().find("msg cut"), std::string::npos);
}

TEST_F(TriggerTest, AShipDyingInsideAnEventLeavesItsPairsAlone)
{
    auto* ship = Manage(new cDyingShip, "Doomed");
    auto* bystander = Manage(new cFakeShip(0, 1, 0), "Bystander");
    cWorldHarness::MakeBody(ship, 1, 1, {0, 0, 0}, {0, 0, 0});
    cWorldHarness::MakeBody(bystander, 1, 1, {50, 0, 0}, {0, 0, 0});
    cObjTrigger* t[2];
    for (cObjTrigger*& each : t) {
        each = Trigger("boom", TRG_FLAG_ALL);
        each->def.event = 1;
        each->def.SetTargetName("Doomed");  // the event uses the ship, which dies of it
    }
    ASSERT_TRUE(loc->IsTrgPair(t[1], ship));
    const int id = ship->m_objectID;
    world->Run(1.1f);
    cBaseEntity* left = EntityByID(id);  // dead and removed, or still dying
    EXPECT_TRUE(!left || (left->m_flags & ENTF_DYING));
    // The ship may be freed: its pairs are looked for by its ID.
    for (int i = 0; i <= loc->trgPairs->last; ++i)
        if (tTriggerPair* p = loc->trgPairs->items[i])
            EXPECT_NE(p->shipID, id) << "the second pair went with the first event";
    EXPECT_TRUE(loc->IsTrgPair(t[1], bystander));
}

// A ship removed without dying: its pairs go at their next test rather than dangle.
TEST_F(TriggerTest, ARemovedShipDropsItsPairs)
{
    auto* ship = Manage(new cFakeShip(0, 0, 0), "Ghost");
    cWorldHarness::MakeBody(ship, 1, 1, {0, 0, 0}, {0, 0, 0});
    cObjTrigger* t = Trigger("ghost", TRG_FLAG_ALL);
    ASSERT_TRUE(loc->IsTrgPair(t, ship));
    Manager().RemoveObject(ship->m_objectID);
    world->Run(1.5f);
    EXPECT_EQ(events.Take(), "");
    for (int i = 0; i <= loc->trgPairs->last; ++i)
        EXPECT_EQ(loc->trgPairs->items[i], nullptr);
    // The freed ID is taken by the next pair.
    auto* next = Manage(new cFakeShip(0, 1, 0), "Next");
    loc->CreatePairs(next);
    EXPECT_EQ(loc->trgPairs->last, 0);
    EXPECT_NE(loc->trgPairs->items[0], nullptr);
}

// A pair whose ship was freed stays until its next test; a new ship at the same address is
// another object and gets a pair of its own.
TEST_F(TriggerTest, ANewShipAtAFreedShipsAddressGetsItsPair)
{
    auto* ship = Manage(new cFakeShip(0, 0, 0), "Heir");
    cWorldHarness::MakeBody(ship, 1, 1, {0, 0, 0}, {0, 0, 0});
    cObjTrigger* t = Trigger("gate", TRG_FLAG_ALL);
    ASSERT_EQ(loc->trgPairs->last, 0);
    tTriggerPair* stale = loc->trgPairs->items[0];
    stale->shipSerial += 1;  // the pair of the object that had this address before
    EXPECT_FALSE(loc->IsTrgPair(t, ship));
    loc->AddShipTriggerPairs(ship);
    ASSERT_EQ(loc->trgPairs->last, 1);
    EXPECT_EQ(loc->trgPairs->items[1]->shipSerial, ship->GetSerial());
    EXPECT_TRUE(loc->IsTrgPair(t, ship));
}

TEST_F(TriggerTest, PostedTriggersFireInTimeOrderOnePerFrame)
{
    loc->DoPostTrigger(nullptr, TRGEV_HUD_MESSAGE, -1, "late", 0.5f);
    loc->DoPostTrigger(nullptr, TRGEV_HUD_MESSAGE, -1, "first", 0.2f);
    loc->DoPostTrigger(nullptr, TRGEV_HUD_MESSAGE, -1, "second", 0.2f);
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        world->Frame(0.3f);
        seen += std::to_string(i) + ":" + events.Take();
    }
    EXPECT_EQ(seen, "0:msg first\n1:msg second\n2:msg late\n3:4:");
    cLocation::PostTrigger(nullptr, TRGEV_HUD_MESSAGE, -1, "now", 0.0f);
    world->Frame(0.01f);
    EXPECT_EQ(events.Take(), "msg now\n") << "delay 0 fires in the next frame";
}

// A delay that is not a finite number is refused with a log line; the triggers posted
// around it still fire.
TEST_F(TriggerTest, ANonFiniteDelayIsRefused)
{
    ASSERT_TRUE(Build({{"post.prs", "void Post(float d) { PostTrigger(\"\", -1, -1, \"scripted\", d); }\n"}}));
    auto bits = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i;
    };
    cLogCapture log;
    for (float bad : {std::nanf(""), INFINITY, -INFINITY})
        Run("Post", {bits(bad)});
    loc->DoPostTrigger(nullptr, TRGEV_HUD_MESSAGE, -1, "later", 0.2f);
    Run("Post", {bits(0.1f)});
    std::string seen;
    for (int i = 0; i < 4; ++i) {
        world->Frame(0.3f);
        seen += events.Take();
    }
    EXPECT_EQ(seen, "msg scripted\nmsg later\n");
    EXPECT_EQ(CountOf(log.DebugText(), "not a finite number"), 3u) << log.DebugText();
}

// With the setting on, the location's draw shows every trigger's sphere in world space and
// flushes the lines; with it off, none.
TEST_F(TriggerTest, TheLocationDrawsTriggerSpheresWhenAsked)
{
    cObjTrigger* a = Trigger("a", TRG_FLAG_ALL, 5.0f);
    cObjTrigger* b = Trigger("b", TRG_FLAG_ALL, 20.0f);
    a->position = {100, 0, 0};
    b->position = {0, 0, -50};
    const tMatrix4 moved = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 8, 9, 1}}};
    int saved = rdrawtriggers;
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        rdrawtriggers = setting;
        cFakeRender& r = world->render;
        r.SetWorldMat(moved);
        r.lines3D.clear();
        int flushes = r.lineFlushes;
        loc->Draw();
        int nearA = 0, nearB = 0;
        for (const auto& l : r.lines3D) {
            EXPECT_EQ(l.world.m[3][0], 0.0f) << "drawn with the identity world matrix";
            EXPECT_EQ(l.world.m[0][0], 1.0f);
            float da = std::sqrt(Vec3LengthSq(Vec3Sub(l.p0, a->position)));
            float db = std::sqrt(Vec3LengthSq(Vec3Sub(l.p0, b->position)));
            nearA += std::fabs(da - 5.0f) < 0.01f;
            nearB += std::fabs(db - 20.0f) < 0.01f;
        }
        EXPECT_EQ(nearA > 0, setting == 1);
        EXPECT_EQ(nearB > 0, setting == 1);
        EXPECT_EQ(nearA + nearB, int(r.lines3D.size())) << "only points on the two spheres";
        EXPECT_EQ(r.lineFlushes > flushes, setting == 1);
    }
    rdrawtriggers = saved;
}

TEST_F(TriggerTest, TriggerObjEventTable)
{
    ASSERT_TRUE(Build({{"ev.prs", R"(
void DoWinGame() { Note("won"); }
void DoLooseGame() { Note("lost"); }
void Hello() { Note("hello"); }
void Box() { Note("function Box"); }
)"}}));
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    Manage(new cUseSink, "Box");
    Manage(new cUseSink, "Box");
    cFakeGroup group;
    loc->groups = new cPtrArray<iWorldGroup>(1, 1);
    loc->groups->Append(&group);
    struct {
        int event;
        const char* target;
        const char* message;
        const char* journal;  // fake hooks and uses
        const char* notes;    // script output
    } rows[] = {
        {-1, "Box", "line", "msg line\nBox use -1 7\nBox use -1 7\n", ""},
        {-2, nullptr, "big", "big big\n", ""},
        {-3, nullptr, "Hello", "", "hello\n"},
        {-4, nullptr, nullptr, "", "won\n"},
        {-5, nullptr, nullptr, "", "lost\n"},
        {-6, "Box", "ignored", "", "function Box\n"},  // the function only: no object is used
        {5, "Box", nullptr, "Box use 5 7\nBox use 5 7\n", ""},
        {5, "Wing", nullptr, "group use 5 7\n", ""},
        {5, nullptr, "x", "", ""},
    };
    for (const auto& r : rows) {
        NativeJournal().clear();
        loc->TriggerObj(r.target, r.event, 7, r.message);
        EXPECT_EQ(events.Take(), r.journal) << r.event;
        EXPECT_EQ(NativeJournal(), r.notes) << r.event;
    }
    cLogCapture log;
    cLocation::TriggerEvent("Nobody", -1, 1, "still shown");
    EXPECT_EQ(events.Take(), "msg still shown\n");
    EXPECT_NE(log.FileText().find("Trigger's Target not found: Nobody!\n"), std::string::npos);
    loc->groups->Clear();
    g_scriptVM = savedVM;
}

// Created through the scripts' functions: names, spheres and events as given.
TEST_F(TriggerTest, CreateFunctions)
{
    for (const char* cls : {"cObjTrigger", "cObjTarget", "cObjSignaler"})
        cWorldHarness::Import(cls);
    cLogCapture log;
    cObjTrigger::s_CreateTrigger("cObjTrigger", "T1", 7.0f, "Box", -1, TRG_FLAG_ONCE, 3, "Ace", 1, 2, 3, "hi", "");
    cObjRecord* r = Manager().FindObject("T1", nullptr, 0);
    ASSERT_NE(r, nullptr);
    auto* t = dynamic_cast<cObjTrigger*>(r->ResolveNative());
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->radius, 7.0f);
    EXPECT_EQ(t->savedFlags, TRG_FLAG_ONCE);
    EXPECT_EQ(t->faction, 3);
    EXPECT_STREQ(t->activatorName, "Ace");
    EXPECT_STREQ(t->def.activator, "hi");
    EXPECT_FLOAT_EQ(t->position.z, 3.0f);
    ASSERT_NE(loc->triggers, nullptr);
    EXPECT_EQ(loc->triggers->last, 0);

    cObjTarget::s_CreateTarget("cObjTarget", "Dest", 5, 0, 0, 0, 90, 0, 4);
    auto* d = dynamic_cast<cObjTarget*>(Manager().FindObject("Dest", nullptr, 0)->ResolveNative());
    EXPECT_EQ(d->node, 4);
    EXPECT_NEAR(d->forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d->world.m[3][0], 5.0f, 1e-6f);
    // Roll and pitch together: the frame stays orthonormal and right-handed like an entity's.
    d->SetOrientation(30, 40, 50);
    cBaseEntity e;
    e.SetOrientation(30, 40, 50);
    for (auto [a, b] : {std::pair{d->right, e.m_axisX}, {d->up, e.m_axisY}, {d->forward, e.m_axisZ}}) {
        EXPECT_NEAR(a.x, b.x, 1e-6f);
        EXPECT_NEAR(a.y, b.y, 1e-6f);
        EXPECT_NEAR(a.z, b.z, 1e-6f);
    }
    EXPECT_NEAR(Vec3Dot(d->up, Vec3Cross(d->forward, d->right)), 1.0f, 1e-5f);

    cObjSignaler::s_CreateSignaler("cObjSignaler", "S1", 4, "Box", 9, 0, 0, 0, 0, "sig");
    EXPECT_EQ(loc->signals->last, 0) << "registered once";

    cObjTrigger::s_CreateTrigger("NoSuchClass", "T2", 1, nullptr, 0, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr);
    cObjTarget::s_CreateTarget("NoSuchClass", "T3", 0, 0, 0, 0, 0, 0, 0);
    cObjSignaler::s_CreateSignaler("NoSuchClass", "T4", 1, nullptr, 0, 0, 0, 0, 0, nullptr);
    for (const char* m : {"Unable to create trigger (check name or replicators) !\n",
                          "Unable to create target (check name or replicators) !\n",
                          "Unable to create signaler (check name or replicators) !\n"})
        EXPECT_NE(log.FileText().find(m), std::string::npos) << m;
}

}  // namespace
