// The campaign's ships as the build writes them: what the game looks up on them, and surfaces
// that face outward so back-face culling keeps them whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "MeshFixture.h"
#include "Mesh/Model.h"

namespace {

class ShipMeshes : public MeshFixture {
protected:
    cBuiltData data;
    cMeshManager manager;
};

struct tVert {
    float x, y, z, nx, ny, nz, u, v;
};

}  // namespace

TEST_F(ShipMeshes, FightersCarryGunsEffectsAndThePlayersCockpit)
{
    for (const char* name : {"Meshes\\Ships\\lancer.zdm", "Meshes\\Ships\\raider.zdm"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<cModel> ship(manager.GetMesh(name));
        ASSERT_NE(ship, nullptr);
        const cMesh* m = ship->mesh;
        EXPECT_EQ(m->LodCount(), 3);
        EXPECT_GE(m->GetStatic("GunL"), 0);
        EXPECT_GE(m->GetStatic("GunR"), 0);
        EXPECT_STREQ(m->GetEData(0, 0), "Fx\\ShipExplosion.fxg");
        EXPECT_GT(m->colTris, 100);
    }
    std::unique_ptr<cModel> player(manager.GetMesh("Meshes\\Ships\\lancer.zdm"));
    const char* cockpit = player->mesh->GetEData(2, 0);
    ASSERT_NE(cockpit, nullptr);
    std::unique_ptr<cModel> seat(manager.GetMesh(cockpit));
    EXPECT_NE(seat, nullptr) << cockpit;
}

// Every triangle winds counter-clockwise around the normals its corners carry: lofted bodies,
// wings on both sides, and shapes turned and stretched after they were made.
TEST_F(ShipMeshes, EveryFaceWindsOutward)
{
    for (const char* name : {"Meshes\\Ships\\lancer.zdm", "Meshes\\Ships\\lancer_cockpit.zdm",
                             "Meshes\\Ships\\raider.zdm", "Meshes\\Ships\\carrier.zdm",
                             "Meshes\\Ships\\turret_gun.zdm", "Meshes\\Props\\dockyard.zdm"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<cModel> ship(manager.GetMesh(name));
        ASSERT_NE(ship, nullptr);
        int inward = 0, faces = 0;
        for (int l = 0; l < ship->mesh->LodCount(); ++l)
            for (int n = 0; n < ship->mesh->Lod(l)->NodeCount(); ++n) {
                cMeshNode* node = ship->mesh->Lod(l)->Node(n);
                ASSERT_EQ(node->vertexSize, (int)sizeof(tVert));
                void *vp, *ip;
                ASSERT_TRUE(node->vb->LockAll(&vp));
                ASSERT_TRUE(node->vi->LockAll(&ip));
                const tVert* v = static_cast<const tVert*>(vp);
                const uint16_t* idx = static_cast<const uint16_t*>(ip);
                for (int t = 0; t + 2 < node->indexCount; t += 3) {
                    const tVert &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
                    float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                    float wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
                    float fx = uy * wz - uz * wy, fy = uz * wx - ux * wz, fz = ux * wy - uy * wx;
                    float area = fx * fx + fy * fy + fz * fz;
                    if (area < 1e-10f)
                        continue;
                    ++faces;
                    float dot = fx * (a.nx + b.nx + c.nx) + fy * (a.ny + b.ny + c.ny) + fz * (a.nz + b.nz + c.nz);
                    inward += dot < 0;
                }
                node->vb->UnLock();
                node->vi->UnLock();
            }
        EXPECT_GT(faces, 50);
        EXPECT_EQ(inward, 0);
    }
}

// A turret dummy hands its turret three counted mesh names and the 32 parameter bytes; every
// name is a mesh the build wrote, and the gun has its two muzzles.
TEST_F(ShipMeshes, CarrierTurretsNameTheirPiecesAndParameters)
{
    std::unique_ptr<cModel> carrier(manager.GetMesh("Meshes\\Ships\\carrier.zdm"));
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(carrier->mesh->skeleton, nullptr);
    int turrets = 0, gunners = 0;
    for (int i = 0; i < carrier->mesh->skeleton->BoneCount(); ++i) {
        auto* d = dynamic_cast<cMeshEntDummy*>(carrier->mesh->skeleton->bones->Get(i));
        if (!d)
            continue;
        // The gunner's place waits for the player's turret, which reads the same block.
        bool gunner = d->flags & DF_BEPLAYER;
        ++(gunner ? gunners : turrets);
        ASSERT_STREQ(d->className, gunner ? "cPlayerTurret" : "cObjTurret");
        int at = 0;
        for (int piece = 0; piece < 3; ++piece) {
            ASSERT_LE(at + 4, d->propSize);
            int32_t n;
            std::memcpy(&n, d->props + at, 4);
            at += 4;
            ASSERT_GE(n, 2);
            ASSERT_LE(at + n, d->propSize);
            std::string mesh(reinterpret_cast<const char*>(d->props + at));
            EXPECT_EQ((int)mesh.size() + 1, n);
            at += n;
            std::unique_ptr<cModel> part(manager.GetMesh(mesh.c_str()));
            ASSERT_NE(part, nullptr) << mesh;
            if (piece == 0) {
                EXPECT_GE(part->mesh->GetStatic("PR1"), 0);
                EXPECT_GE(part->mesh->GetStatic("PR2"), 0);
            }
        }
        EXPECT_EQ(d->propSize - at, 32);
        float outerYaw;
        std::memcpy(&outerYaw, d->props + at, 4);
        EXPECT_FLOAT_EQ(outerYaw, 180.0f);
    }
    EXPECT_EQ(turrets, 3);
    EXPECT_EQ(gunners, 1);
}
