// A fight from script source in the headless world: an attacker flies a node path, turns on an
// enemy, fires its guns and its one rocket; the enemy is hit, dies, tumbles, explodes with its
// effect and sound (OpenAL's null output), is hidden and removed, and the killer is credited.
#include "Core/File.h"
#include "Engine/Services.h"
#include "Mesh/FX.h"
#include "Mesh/MeshIO.h"
#include "NodeFile.h"
#include "ShipArms.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundNatives.h"
#include "Support/LogCapture.h"
#include "Support/MeshBytes.h"
#include "Support/WaveBuilder.h"
#include "World/EntityFX.h"
#include "World/Location.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// A cube ship of half size 5 with the gun and pod slots and its death effects.
std::string ShipMesh()
{
    // The cube's bytes come first; the static and extra chunks built below are appended after them
    // in the returned string.
    std::string bytes = CubeMeshFile(5.0f);
    cMeshBytes b;
    // Three dummy bases whose names match the slots the Attacker script passes to AddWeapon: the
    // two guns 3 units either side of the centre line and the pod 3 below it, all 6 units forward.
    b.Begin(CHUNK_STATIC).I32(3);
    b.I32(0).DummyBase("GunL", -3, 0, 6);
    b.I32(0).DummyBase("GunR", 3, 0, 6);
    b.I32(0).DummyBase("Pod", 0, -3, 6);
    b.End();
    // Two extra entries, one per pair in the loop. Each is a zero, the effect kind, the path
    // length counting its terminating zero byte, the path text and then that zero byte. Both kinds
    // point at the same explosion file.
    b.Begin(CHUNK_EXTRA).I32(2);
    for (auto& x : std::vector<std::pair<int, std::string>>{{SHP_FX_EXPLODE, "Fx\\explosion.fxg"},
                                                             {SHP_FX_ERING, "Fx\\explosion.fxg"}})
        b.I32(0).I32(x.first).I32(int32_t(x.second.size() + 1)).Text(x.second).Raw("", 1);
    b.End();
    return bytes + std::string(b.bytes.begin(), b.bytes.end());
}

std::string FileBytes(const std::string& path)
{
    // Reads the whole file as raw bytes. If the file cannot be opened, no characters are copied
    // and the result is empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Raider is the class the rocket bullet type names below, so rockets can be counted with
// IsBasedOn. Probe only walks the looping and broken node chains whose warnings are checked after
// spawning.
const char* kScript = R"(
class Raider based cObjRocket {
}
class Attacker based cTestShip {
  void Spawn() {
    SetModel("ship.zdm");
    SetMaxSpeed(60.0);
    SetNrPrimary(2);
    AddWeapon(ITM_WEAPON_LASER, 0.25, 2.0, 0, "GunL", 0);
    AddWeapon(ITM_WEAPON_LASER, 0.25, 2.0, 0, "GunR", 0);
    AddWeapon(ITM_WEAPON_LAUNCHER, 1.0, 0.0, 1, "Pod", 0);
    SetFaction(0, 1);
    DoPathFrom("n1");
  }
}
class Enemy based cObjShip {
  void Spawn() {
    SetModel("ship.zdm");
    SetMaxHull(80.0);
    SetFaction(1, 1);
  }
}
class Probe based cObjShip {
  void Spawn() {
    DoPathFrom("loop");
    DoPathFrom("bad");
  }
}
)";

// The hook replacements are captureless lambdas, so they reach the original hooks and the counters
// only through these static members.
class FightTest : public ShipArmsTest {
protected:
    void TearDown() override
    {
        // The hooks are reset before sound is shut down. g_fxManager points at a local of the test
        // body and is cleared so it does not outlive that object.
        g_shipHooks = {};
        DoneSound();
        g_fxManager = nullptr;
        ShipArmsTest::TearDown();
    }
    // Counts explosion plays whose play call returned a non-negative value.
    static inline int s_explosionSounds = 0;
    static inline int (*s_play)(int) = nullptr;
    static inline int (*s_create)(const char*, int, int) = nullptr;
    // Index of the explosion wave once it has been created; -1 until then, so no sound matches
    // early.
    static inline int s_explosion = -1;
};

TEST_F(FightTest, AnAttackerFliesItsPathAndDestroysItsEnemy)
{
    // The last argument 0 keeps a driver already set in the environment; otherwise OpenAL runs on
    // its null output.
    setenv("ALSOFT_DRIVERS", "null", 0);
    ASSERT_TRUE(Build({{"fight.prs", kScript}}));
    WithLocation();
    cLogCapture log;
    // The explosion effect is read from the build tree's data; both sounds are short 8 kHz, 8-bit
    // mono waves.
    cMeshFolder folder({{"ship.zdm", ShipMesh()},
                        {"rocket.zdm", CubeMeshFile(1.0f)},
                        {"Fx/explosion.fxg", FileBytes(ZD_BINARY_DIR "/Data/Fx/explosion.fxg")},
                        {"Sounds/Fxs/explo1.wav", PcmWave(1, 8000, 8, Ramp(400))},
                        {"Sounds/Engines/rocket.wav", PcmWave(1, 8000, 8, Ramp(800))}});
    cFXManager effects;
    g_fxManager = &effects;
    InstallEntityFXMaker();
    useSound = 1;
    InitSound(nullptr);
    ASSERT_NE(g_soundManager, nullptr);
    InstallShipHooks();
    s_explosionSounds = 0;
    s_explosion = -1;
    // The original hooks are saved before they are replaced, because each wrapper calls through to
    // its original.
    s_play = g_shipHooks.playSound;
    s_create = g_shipHooks.createSoundAs;
    g_shipHooks.createSoundAs = [](const char* file, int soundClass, int flags) {
        int index = s_create(file, soundClass, flags);
        // The name is compared with backslashes, which is the form expected in the file name
        // passed to createSoundAs.
        if (std::strcmp(file, "Sounds\\Fxs\\explo1.wav") == 0)
            s_explosion = index;
        return index;
    };
    g_shipHooks.playSound = [](int sound) {
        int playing = s_play(sound);
        s_explosionSounds += sound == s_explosion && playing >= 0;
        return playing;
    };

    {
        char* block = nullptr;
        // Nodes are indexed 0 to 5 in this order. n1, n2 and n3 form the flight path, ending at
        // next -1. loop (3) points to loop2 (4), which points back to 3, so Probe logs "node 3
        // repeats". bad points to 42, beyond the six nodes.
        std::string nodes = NodeFile({{"n1", 1, 0, 0, 300, 0},
                                      {"n2", 2, 200, 0, 500, 0},
                                      {"n3", -1, 0, 0, 700, 0},
                                      {"loop", 4, 0, 0, 0, 0},
                                      {"loop2", 3, 0, 0, 50, 0},
                                      {"bad", 42, 0, 0, 0, 0}});
        block = static_cast<char*>(std::malloc(nodes.size()));
        std::memcpy(block, nodes.data(), nodes.size());
        cMemFile f;
        f.Open(block, int(nodes.size()));
        ASSERT_EQ(g_location->LoadInfo(&f), 1);
    }
    // Factions 0 and 1 are set as enemies, so the two ships fight.
    cFakeFaction factions[2];
    g_location->SetNrFactions(2);
    g_location->AddFaction(&factions[0]);
    g_location->AddFaction(&factions[1]);
    g_location->SetFactionStatus(0, 1, FAC_ST_ENEMY);
    g_bulletManager->AddBulletType(0, "laser", 3.0f, 600.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0, BULLET_FLAGR_LASER, "",
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    // Only the rocket type names a script class and a mesh; the laser type passes neither.
    g_bulletManager->AddBulletType(0, "rocket", 10.0f, 450.0f, 1.0f, 950.0f, 30.0f, 16.0f, 1000, 0, "", "Raider",
                                   "rocket.zdm", nullptr, nullptr, nullptr);

    auto* attacker = dynamic_cast<cTestShip*>(Native(cWorldHarness::Create("Attacker", 1)));
    auto* enemy = dynamic_cast<cObjShip*>(Native(cWorldHarness::Create("Enemy", 1)));
    // Probe is created only for its path warnings, so only its creation is checked.
    ASSERT_NE(cWorldHarness::Create("Probe", 1), -1);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(enemy, nullptr);
    // The enemy is placed at z 1400, well past the last node at z 700, so the attacker reaches it
    // only after the path.
    enemy->SetPos({0, 0, 1400});
    // Their script Spawn replaces the native one, which puts the body into the physics.
    attacker->AddPhysics();
    enemy->AddPhysics();
    // 4 = the attacker's start position plus n1, n2 and n3; the looping and broken chains do not
    // enter it.
    ASSERT_EQ(attacker->PathCount(), 4) << "its position and three nodes";
    auto* pod = dynamic_cast<cObjLauncher*>(attacker->weapons[2]);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->m_ammo, 1);
    EXPECT_NE(log.FileText().find("node 3 repeats"), std::string::npos);
    EXPECT_NE(log.FileText().find("next node 42"), std::string::npos);
    const int enemyID = enemy->m_objectID;
    // 30 frames per second of game time.
    const float dt = 1.0f / 30.0f;

    // The path: every node passed on the way.
    float nearest[3] = {1e9f, 1e9f, 1e9f};
    const tVector3 nodes[3] = {{0, 0, 300}, {200, 0, 500}, {0, 0, 700}};
    // At most 40 seconds, that is 1200 frames.
    for (int i = 0; i < 30 * 40 && !attacker->IsPathEnded(); ++i) {
        world->Frame(dt);
        for (int n = 0; n < 3; ++n)
            nearest[n] = std::min(nearest[n], std::sqrt(Vec3LengthSq(Vec3Sub(attacker->m_pos, nodes[n]))));
    }
    ASSERT_TRUE(attacker->IsPathEnded());
    for (float d : nearest)
        EXPECT_LT(d, 60.0f);

    // The attack order, as the brain gives it; the fire key held for the rocket.
    attacker->SetTarget(enemy);
    attacker->attackTarget.Set(enemy);
    attacker->m_ctrlFlags |= SHIPCTRL_FACE | SHIPCTRL_MOVE | SHIPCTRL_ATTACKING;
    std::set<int> rockets;
    bool died = false;
    float hidden = -1.0f;
    int frames = 0;
    for (; frames < 30 * 60 && Manager().GetObject(enemyID); ++frames) {
        if (!died) {
            // The distance is refreshed every frame before the world runs.
            attacker->targetDistSq = Vec3LengthSq(Vec3Sub(enemy->m_pos, attacker->m_pos));
            tShipCommand fire = {SHIPCMD_FIRE_SECONDARY, {0, 0, 0, 0}};
            tVector3 to = Vec3Sub(enemy->m_pos, attacker->m_pos);
            Vec3Normalize(to);
            // 0.98 is a cone of about 11.5 degrees around the nose; the fire command is posted
            // every frame the enemy is inside it.
            if (Vec3Dot(to, attacker->m_axisZ) > 0.98f)
                attacker->PostCommand(fire);
        }
        world->Frame(dt);
        // Rocket IDs go into a set, so a rocket seen over many frames counts once.
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            if (g_classManager->GetObject(id) && g_classManager->IsBasedOn(id, "Raider"))
                rockets.insert(id);
        // Only the first frame of dying enters here. Clearing the attack flag stops the guns; the
        // rocket check above is also skipped from now on.
        if (!died && enemy->WillDie()) {
            died = true;
            attacker->m_ctrlFlags &= ~SHIPCTRL_ATTACKING;
            int named = 0;
            // Each AI pair, trigger pair and fighter slot is scanned for a reference to the dying
            // ship; none may remain.
            for (int i = 0; g_location->aiPairs && i <= g_location->aiPairs->last; ++i)
                if (tAIPair* p = g_location->aiPairs->items[i])
                    named += p->a == enemy || p->b == enemy;
            for (int i = 0; g_location->trgPairs && i <= g_location->trgPairs->last; ++i)
                named += g_location->trgPairs->items[i] && g_location->trgPairs->items[i]->ship == enemy;
            for (auto& f : factions)
                for (int i = 0; i <= f.fighters.last; ++i)
                    named += f.fighters.items[i] == enemy;
            EXPECT_EQ(named, 0) << "no pair, trigger or faction slot names the dead ship";
        }
        // The time the enemy is first seen hidden while it is still registered.
        if (died && hidden < 0 && Manager().GetObject(enemyID) && (enemy->m_flags & ENTF_HIDDEN))
            hidden = g_gameTime;
    }
    ASSERT_TRUE(died) << log.FileText();
    EXPECT_EQ(Manager().GetObject(enemyID), nullptr) << "removed";
    EXPECT_GT(hidden, 0.0f) << "hidden before its removal";
    EXPECT_EQ(rockets.size(), 1u) << "exactly one rocket";
    EXPECT_EQ(pod->m_ammo, 0);
    EXPECT_EQ(s_explosionSounds, 1) << log.FileText();
    // The records values are read as the messages say: 3 is a kill, 1 a gun hit and 2 a rocket
    // hit.
    EXPECT_EQ(std::count(attacker->records.begin(), attacker->records.end(), 3), 1) << "credited with the kill";
    EXPECT_GT(std::count(attacker->records.begin(), attacker->records.end(), 1), 0) << "gun hits";
    EXPECT_EQ(std::count(attacker->records.begin(), attacker->records.end(), 2), 1) << "the rocket hit";
}

}  // namespace
