// A ship's body and the physics manager: a script class's own Spawn replaces the native one
// (and says so), a body made anew after Spawn takes the old one's place.
#include "Support/LogCapture.h"
#include "World/Phys.h"
#include "WorldFixture.h"

#include <string>

namespace {

// One Racer, Keeper, Hauler and Cue each are created under a log capture, and their bodies are
// checked both before and after the first frame.
TEST_F(WorldTest, AScriptSpawnLeavesTheShipsBodyOutAndSaysSoOncePerClass)
{
    // Racer's Spawn never calls the native one, Keeper calls it first, Hauler has no Spawn but
    // makes a body in Update, and Cue is a camera rather than a ship.
    ASSERT_TRUE(Build({{"spawn.prs", R"(
class Racer based cObjShip {
  void Spawn() { SetName("racer"); }
}
class Hauler based cObjShip {
  void Update(float t) { CreatePhys(2.0, 5.0, 5.0, 5.0); }
}
class Keeper based cObjShip {
  void Spawn() {
    cObjShip.Spawn();
    SetName("keeper");
  }
}
class Cue based cObjCamera {
  void Spawn() { SetName("cue"); }
}
)"}}));
    cLocation* loc = WithLocation();
    ASSERT_NE(loc, nullptr);
    ASSERT_NE(g_physManager, nullptr);
    cLogCapture log;
    auto* racer = dynamic_cast<cBaseEntity*>(Native(cWorldHarness::Create("Racer", 1)));
    // A second Racer tests that the replacement message is logged once per class, not once per
    // object.
    cWorldHarness::Create("Racer", 1);
    cWorldHarness::Create("Cue", 1);
    auto* keeper = dynamic_cast<cBaseEntity*>(Native(cWorldHarness::Create("Keeper", 1)));
    ASSERT_NE(keeper, nullptr);
    // Because Keeper runs cObjShip.Spawn before its own work, its body is put in the physics
    // manager.
    EXPECT_NE(keeper->m_phys->flags & PHYSF_IN_MANAGER, 0u) << "a Spawn that runs the native one first";
    auto* hauler = dynamic_cast<cBaseEntity*>(Native(cWorldHarness::Create("Hauler", 1)));
    ASSERT_TRUE(racer && hauler && racer->m_phys && hauler->m_phys);
    // Racer still has a body, but nothing put it in the manager.
    EXPECT_EQ(racer->m_phys->flags & PHYSF_IN_MANAGER, 0u) << "the script's Spawn is the one that runs";
    EXPECT_NE(hauler->m_phys->flags & PHYSF_IN_MANAGER, 0u);
    std::string text = log.FileText();
    EXPECT_EQ(Occurrences(text, "Class Racer: its Spawn replaces the native Spawn of cObjShip"), 1) << text;
    // Only Racer counts: Keeper runs the native Spawn, and Cue's base has no body to leave out.
    EXPECT_EQ(Occurrences(text, "Spawn replaces"), 1) << "a camera has no body to leave out";

    // The frame runs Hauler's Update, whose CreatePhys with mass 2 gives an inverse mass of 0.5.
    world->Frame();
    ASSERT_NE(hauler->m_phys, nullptr);
    EXPECT_FLOAT_EQ(hauler->m_phys->invMass, 0.5f) << "the body its Update made";
    EXPECT_NE(hauler->m_phys->flags & PHYSF_IN_MANAGER, 0u) << "the new body moves with the others";
}

}  // namespace
