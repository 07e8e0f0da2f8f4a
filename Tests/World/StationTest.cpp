// A station whose geometry is a built level mesh ("ZDMO", collision in its octree), loaded by
// name as a level loads it: ships flown at it stop at its wall, and bullets hit it.
#include "EventFakes.h"
#include "Mesh/OctBuilder.h"
#include "Support/LogCapture.h"
#include "WorldFixture.h"
#include "World/Bullets.h"
#include "World/Phys.h"

namespace {

constexpr float kHalf = 30.0f;  // the station is a closed cube of this half size at the origin

// The cube's faces, wound so their normals point out.
std::vector<tOctTriangle> StationHull()
{
    std::vector<tOctTriangle> tris;
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            int b = (a + 1) % 3, c = (a + 2) % 3;
            int u = s > 0 ? b : c, v = s > 0 ? c : b;
            auto corner = [&](float du, float dv) {
                float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
                p[a] = s * kHalf;
                p[u] = du * kHalf;
                p[v] = dv * kHalf;
                n[a] = s;
                return tOctVertex{p[0], p[1], p[2], n[0], n[1], n[2], 0.5f + du / 2, 0.5f + dv / 2};
            };
            tOctVertex c0 = corner(-1, -1), c1 = corner(1, -1), c2 = corner(1, 1), c3 = corner(-1, 1);
            tris.push_back({{c0, c1, c2}, 0});
            tris.push_back({{c0, c2, c3}, 0});
        }
    return tris;
}

// The station's mesh file as the level tool writes it.
std::string StationFile()
{
    cMeshBig built;
    std::string error;
    tOctBuildParams params;
    params.leafBudget = 4;
    EXPECT_EQ(BuildLevelMesh(&built, StationHull(), {"Hull"}, params, &error), 1) << error;
    std::string path = MakeTempDir("station") + "/station.zdm";
    EXPECT_EQ(built.Save(path.c_str()), 1);
    return ReadWholeFile(path);
}

class StationTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_NE(WithLocation(), nullptr);
        folder = std::make_unique<cMeshFolder>(std::vector<std::pair<std::string, std::string>>{
            {"Models/station.zdm", StationFile()}});
        station = world->Spawn("cTestRock");
        ASSERT_NE(station, nullptr);
        station->SetModel("Models\\station.zdm");
        ASSERT_NE(station->m_model, nullptr);
        // Heavier than any ship: the pair asks the station's model about the ship's sphere.
        station->CreatePhysObj(5000000.0f, kHalf, kHalf, kHalf);
        station->m_phys->flags |= PHYSF_IMMOVABLE;
        station->m_radius = station->m_model->mesh->radius;
        station->AddPhysics();
    }
    void TearDown() override
    {
        Manager().RemoveAllObjects(0);  // the models go before the mesh manager that holds their mesh
        folder.reset();
        WorldTest::TearDown();
    }
    std::unique_ptr<cMeshFolder> folder;
    cBaseEntity* station = nullptr;
};

}  // namespace

TEST_F(StationTest, AShipFlownAtTheStationStopsAtItsWall)
{
    cBaseEntity* ship = world->Spawn("cTestRock");
    cWorldHarness::MakeBody(ship, 5.0f, 3.0f, {150, 0, 10}, {0, 0, 0});
    ship->m_phys->maxSpeed = 200;
    float closest = 1e9f;
    for (int i = 0; i < 300; ++i) {
        if (i < 72)
            ship->m_phys->AddForce({-400, 0, 0});  // full thrust at the station, then it coasts
        world->Frame();
        closest = std::min(closest, ship->m_phys->Pos().x);
    }
    EXPECT_FALSE(cTestRock::s_hits.empty()) << "the ship met the station";
    EXPECT_GE(closest, kHalf + 3.0f - 0.5f) << "it never entered the wall";
    EXPECT_LT(closest, kHalf + 3.0f + 0.5f) << "it came up to the wall";
    EXPECT_GT(ship->m_phys->Vel().x, -1.0f) << "and does not go on into it";
    EXPECT_EQ(station->m_phys->Pos().x, 0.0f);
}

TEST_F(StationTest, ABulletFiredAtTheStationHitsIt)
{
    cFakeEvents events;
    int type = g_bulletManager->AddBulletType(0, "gun", 3, 400, 0.5f, 1, 10, 2, -1, 0, "none", "", "", "spark",
                                              "bang", "hit");
    g_bulletManager->Fire(type, {200, 5, -5}, {-1, 0, 0}, nullptr);
    events.Take();
    for (int i = 0; i < 120 && g_bulletManager->bullets.last >= 0; ++i)
        world->Frame();
    EXPECT_EQ(events.Take(), "play hit\nfx spark\n");
    ASSERT_EQ(events.fx.size(), 1u);
    EXPECT_NEAR(events.fx[0].position.x, kHalf, 1e-3f) << "on the station's face";
    EXPECT_NEAR(events.fx[0].forward.x, 1.0f, 1e-5f) << "along the face's normal";
}
