// A carrier's entity dummy spawns its turret through the world's dummy hooks: the turret reads
// its models and parameters from the dummy's property block and poses itself in the carrier's
// frame.
#include "Mesh/Mesh.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/Model.h"
#include "Ships/Ships.h"
#include "World/DummyEntities.h"
#include "WorldFixture.h"

#include <cmath>

namespace {

TEST_F(LocatedWorldTest, ATurretDummyHandsItsTurretTheBlockAndTheCarriersFrame)
{
    cMeshFolder folder({{"Meshes/gun.zdm", CubeMeshFile(1)}, {"Meshes/base.zdm", CubeMeshFile(2)}});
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
    for (const auto& [key, value] : props)
        dummy->SetProps(key, value);
    mesh.skeleton->AddBone(dummy);

    cBaseEntity* carrier = world->Spawn();
    carrier->SetPos(100, 0, 0);
    auto* model = new cModel;
    model->mesh = &mesh;
    model->owner = &carrier->m_world;
    model->CloneBones();
    carrier->m_model = model;
    auto* turret = dynamic_cast<cObjTurret*>(
        static_cast<cBaseClass*>(static_cast<cMeshEntDummy*>(model->skeleton->bones->Get(0))->entity));
    ASSERT_NE(turret, nullptr);
    EXPECT_NE(turret->GetModel(), nullptr) << "the gun";
    EXPECT_NE(turret->m_baseModel, nullptr);
    EXPECT_EQ(turret->m_supportModel, nullptr);
    EXPECT_NEAR(turret->m_yawLimits[0], 0.5f, 1e-5f);
    EXPECT_NEAR(turret->m_pitchLimits[1], std::cos(10 * 0.017453292f), 1e-5f);
    EXPECT_NEAR(turret->m_turnRate, 90 * 0.017453292f, 1e-5f);
    EXPECT_EQ(turret->m_gunBulletType, 2);
    EXPECT_FLOAT_EQ(turret->m_gunReload, 0.5f);
    EXPECT_FLOAT_EQ(turret->m_rangeSq, 1500.0f * 1500.0f);
    ExpectVec(turret->m_restUp, 0, 1, 0, "rest up");

    world->Frame();
    ExpectVec(tVector3{turret->m_world.m[3][0], turret->m_world.m[3][1], turret->m_world.m[3][2]}, 100, 10, 0,
              "on the carrier");

    carrier->m_model = nullptr;  // the model goes before the mesh it clones
    delete model;
}

}  // namespace
