// The ship and props the start data's maps create, from the shipped scripts and meshes the
// build assembles: each loads its own model, and a location derived from the maps' shared
// one sets up its sky, sun, flare and planets.
#include "WorldFixture.h"
#include "World/Planet.h"

namespace {

std::string Shipped(const char* rel)
{
    return ReadWholeFile(std::string(ZD_BINARY_DIR "/Data/") + rel);
}

TEST_F(WorldTest, TheShippedShipAndPropsLoadTheirOwnModels)
{
    std::string source = Shipped("Scripts/Levels/Common/space.scr") + Shipped("Scripts/Levels/Common/player.scr") +
                         "class TestSpace based SpaceLocation {\n  void Spawn() { SetupSpace(); }\n}\n";
    ASSERT_TRUE(Build({{"shipped.scr", source}}));
    std::vector<std::pair<std::string, std::string>> meshes;
    for (const char* m : {"Meshes/Props/outpost.zdm", "Meshes/Props/buoy.zdm", "Meshes/Ships/arrow.zdm",
                          "Meshes/Space/planet.zdm", "Meshes/Space/moon.zdm"}) {
        meshes.push_back({m, Shipped(m)});
        ASSERT_FALSE(meshes.back().second.empty()) << "the build writes " << m;
    }
    cMeshFolder folder(meshes);
    cLogCapture log;
    int location = cWorldHarness::Create("TestSpace", 1);
    ASSERT_GE(location, 0);
    ASSERT_EQ(g_location, Native(location));
    for (const char* cls : {"Station", "Beacon", "PlayerFighter"}) {
        int id = cWorldHarness::Create(cls, 1);
        ASSERT_GE(id, 0) << cls;
        auto* e = dynamic_cast<cBaseEntity*>(Native(id));
        ASSERT_NE(e, nullptr) << cls;
        EXPECT_NE(e->GetModel(), nullptr) << cls;
        EXPECT_GT(e->m_radius, 1.0f) << cls;
    }
    // The shared space places a gas giant and its moon, each with its sphere.
    int planets = 0;
    for (int id = 0; id <= Manager().LastIndex(); ++id)
        if (auto* p = Manager().GetObject(id) ? dynamic_cast<cObjPlanet*>(Native(id)) : nullptr) {
            ++planets;
            EXPECT_NE(p->GetModel(), nullptr) << id;
        }
    EXPECT_EQ(planets, 2);
    for (int i = 0; i < 10; ++i)
        world->Frame();
    EXPECT_EQ(log.DebugText().find("Unable to load"), std::string::npos) << log.DebugText();
}

}  // namespace
