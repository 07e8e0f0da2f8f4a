// Entities with models: loading by mesh name, attaching to dummies (of the first or second
// model), drawing culled by the frustum, and effects.
#include "WorldFixture.h"
#include "Mesh/MeshDummy.h"
#include "Render/Camera.h"
#include "Render/RenderSettings.h"
#include "World/Phys.h"
#include "World/ZoneMan.h"

#include <cmath>
#include <string>

namespace {

// Records what entities draw.
class cDrawLog : public cFakeRender {
public:
    void SetWorldMat(const tMatrix4& m) override
    {
        cRender::SetWorldMat(m);
        log += "W";
    }
    void DrawAABB(tVector3, tVector3, uint32_t) override { log += "B"; }
    int DrawLine3D(const tVector3&, const tVector3&, uint32_t, uint32_t) override
    {
        log += "L";
        return 1;
    }
    void FlushLines3D() override { log += "F"; }
    void DrawSphere(const tVector3&, float, uint32_t, int) override { log += "S"; }
    std::string log;
};

// A model that notes its draws instead of drawing a mesh.
class cCountModel : public cOwnMeshModel {
public:
    cCountModel(const char* tag, std::string* log) : cOwnMeshModel({-1, -1, -1}, {1, 1, 1}), tag(tag), log(log) {}
    void Draw(int shader) override
    {
        *log += tag;
        lastShader = shader;
    }
    // A skeleton with one plain dummy.
    cMeshDummy* AddDummy(const char* name, const tVector3& pos, const tVector3& x, const tVector3& y, const tVector3& z)
    {
        if (!skeleton)
            skeleton = new cMeshSkeleton;
        auto* d = new cMeshDummy;
        d->SetName(name);
        d->pos = pos;
        d->axisX = x;
        d->axisY = y;
        d->axisZ = z;
        skeleton->AddBone(d);
        return d;
    }
    const char* tag;
    std::string* log;
    int lastShader = 0;
};

class cProbeFX : public iEntityFX {
public:
    explicit cProbeFX(std::string* log) : log(log) {}
    int Finished() override { return 0; }
    void Update(float) override {}
    void Draw() override { *log += "X"; }
    void SetPos(const tVector3& p) override { pos = p; }
    void Move(const tVector3& p) override { moved = p; }
    void SetDir(const tVector3& d) override { dir = d; }
    void Start() override { started = 1; }
    void Scale(float s, int flags) override
    {
        if (flags & FXSCALE_SIZE)
            size *= s;
        if (flags & FXSCALE_LIFE)
            life *= s;
        if (flags & FXSCALE_SPEED)
            speed *= s;
    }
    std::string* log;
    tVector3 pos{}, moved{}, dir{};
    int started = 0;
    float size = 1, life = 1, speed = 1;
};

std::string* g_fxLog = nullptr;
iEntityFX* MakeProbeFX(const char* name)
{
    return std::string(name) == "Boom" ? new cProbeFX(g_fxLog) : nullptr;
}

using AttachTest = LocatedWorldTest;

TEST_F(AttachTest, ChildFollowsTheDummyOfEitherModelWithTheFlags)
{
    std::string drawn;
    cBaseEntity* parent = world->Spawn();
    cBaseEntity* child = world->Spawn();
    cBaseEntity* rider = world->Spawn();
    auto* model = new cCountModel("1", &drawn);
    auto* model2 = new cCountModel("2", &drawn);
    model->AddDummy("Gun", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // The turret dummy is turned a quarter about Z.
    model2->AddDummy("Top", {0, 5, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    parent->m_model = model;
    parent->SetPos(10, 0, 0);
    parent->Yaw(90);  // local Y now along world -Z, local Z along +Y
    child->SetPos(3, 3, 3);

    // Refused: no such dummy; the second model asked for but not there yet.
    parent->Attach(child, "Barrel", 0);
    parent->Attach(child, "Top", 1);
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(child->m_flags & ENTF_ATTACHED, 0u);

    parent->m_model2 = model2;
    parent->Attach(child, "Gun", 0);
    parent->Attach(rider, "Top", 1);
    ASSERT_EQ(parent->ChildCount(), 2);
    EXPECT_EQ(child->m_parent, parent);
    EXPECT_EQ(child->m_parentMatrix, &parent->m_world);
    EXPECT_EQ(child->m_flags & (ENTF_ATTACHED | ENTF_ON_MODEL2), uint32_t(ENTF_ATTACHED));
    EXPECT_EQ(rider->m_flags & (ENTF_ATTACHED | ENTF_ON_MODEL2), uint32_t(ENTF_ATTACHED | ENTF_ON_MODEL2));
    EXPECT_NE(parent->m_flags & ENTF_MODEL2_CHILDREN, 0u);
    EXPECT_NE(model->flags & MODEL_SUBENTS, 0);
    EXPECT_NE(model2->flags & MODEL_SUBENTS, 0);
    EXPECT_EQ(RecordOf(child)->flags & OBJF_NOT_UPDATED, uint32_t(OBJF_NOT_UPDATED));

    // Until posed, the child's own pose is read through the parent's matrix.
    parent->UpdateWorldMatrix();
    child->UpdateWorldMatrix();
    ExpectVec(child->m_pos, 13, 3, -3, "own pose through the parent");

    // The parent's frame poses both: the dummy point carried by the parent's turn and move.
    world->Frame();
    ExpectVec(child->m_pos, 11, 3, -2, "on the gun");
    ExpectVec(child->m_axisY, 0, 0, -1, "gun Y");
    ExpectVec(rider->m_pos, 10, 0, -5, "on the top");
    ExpectVec(rider->m_axisX, 0, 0, -1, "top X: the dummy's turn, then the parent's");
    EXPECT_EQ(child->m_flags & ENTF_POSED, 0u);
    EXPECT_NEAR(child->m_world.m[3][0], 11, 1e-4f);

    // The second model is drawn while riders hang on it; the first again once they are gone.
    world->render.SetWorldMat(parent->m_world);
    parent->Draw();
    EXPECT_EQ(drawn, "2");
    EXPECT_EQ(model2->lastShader, -1);
    rider->Detach();
    EXPECT_EQ(rider->m_flags & (ENTF_ATTACHED | ENTF_ON_MODEL2), 0u);
    EXPECT_EQ(parent->m_flags & ENTF_MODEL2_CHILDREN, 0u);
    EXPECT_NE(model->flags & MODEL_SUBENTS, 0) << "the gun still holds the first model";
    parent->Draw();
    EXPECT_EQ(drawn, "21");

    // Removing the child frees its record for the update pass and the model's flag.
    child->Detach();
    EXPECT_EQ(RecordOf(child)->flags & OBJF_NOT_UPDATED, 0u);
    EXPECT_EQ(model->flags & MODEL_SUBENTS, 0);
    EXPECT_EQ(parent->ChildCount(), 0);
    child->Detach();  // twice: nothing
}

TEST_F(AttachTest, EitherEndGoingDetachesTheOther)
{
    cBaseEntity* parent = world->Spawn();
    cBaseEntity* a = world->Spawn();
    cBaseEntity* b = world->Spawn();
    std::string drawn;
    auto* model = new cCountModel("1", &drawn);
    cMeshDummy* gun = model->AddDummy("Gun", {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    parent->m_model = model;
    parent->Attach(a, gun, 0);
    parent->Attach(b, gun, 0);
    parent->Attach(a, static_cast<cMeshDummy*>(nullptr), 0);  // no dummy: nothing
    parent->Attach(b, gun, 0);                                 // again: still listed once
    ASSERT_EQ(parent->ChildCount(), 2);
    // No loops: the parent cannot hang on its own child, nor on itself.
    a->m_model = new cCountModel("A", &drawn);
    cMeshDummy* seat = static_cast<cCountModel*>(a->m_model)->AddDummy("Seat", {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    a->Attach(parent, seat, 0);
    parent->Attach(parent, gun, 0);
    EXPECT_EQ(parent->m_parent, nullptr);
    EXPECT_EQ(a->ChildCount(), 0);

    Manager().RemoveObject(a->m_objectID);
    ASSERT_EQ(parent->ChildCount(), 1);
    EXPECT_EQ(parent->Child(0), b);
    int bid = b->m_objectID;
    Manager().RemoveObject(parent->m_objectID);
    EXPECT_EQ(b->m_parent, nullptr);
    EXPECT_EQ(RecordOf(b)->flags & OBJF_NOT_UPDATED, 0u);
    world->Frame();  // b updates on its own again
    EXPECT_EQ(EntityByID(bid), b);
}

TEST(EntityCull, BoxOutsidePlaneKeepsTheTenthMargin)
{
    tFrustumPlane plane{{1, 0, 0}, 0, PlaneSignCode({1, 0, 0})};
    struct {
        float maxX;
        int outside;
    } rows[] = {{1, 0}, {0, 0}, {-0.1f, 0}, {-0.11f, 1}, {-5, 1}};
    for (auto& r : rows) {
        const float box[6] = {-10, -1, -1, r.maxX, 1, 1};
        EXPECT_EQ(cBaseEntity::BoxOutsidePlane(plane, box), r.outside) << r.maxX;
    }
    // The sign code picks the corner: a plane facing -X tests the minimum x.
    tFrustumPlane back{{-1, 0, 0}, 0, PlaneSignCode({-1, 0, 0})};
    const float box[6] = {0.05f, -1, -1, 4, 1, 1};
    EXPECT_EQ(cBaseEntity::BoxOutsidePlane(back, box), 0);
    const float further[6] = {0.2f, -1, -1, 4, 1, 1};
    EXPECT_EQ(cBaseEntity::BoxOutsidePlane(back, further), 1);
}

TEST_F(AttachTest, DrawCullsModelEffectsAndPathTogether)
{
    cDrawLog render;
    cCamera camera;
    // Five planes that hold everything, and one: x >= 0.
    for (auto& p : camera.planes)
        p = {{0, 1, 0}, -1e6f, PlaneSignCode({0, 1, 0})};
    camera.planes[FRUSTUM_LEFT] = {{1, 0, 0}, 0, PlaneSignCode({1, 0, 0})};
    render.currentCamera = &camera;
    g_fxLog = &render.log;  // effects draw into the same log
    g_entityFXMaker = &MakeProbeFX;
    int savedPath = rdrawpath, savedAxis = rdrawaxis, savedSphere = rdrawsphere;
    rdrawpath = 1;

    cBaseEntity* e = world->Spawn();
    e->m_model = new cCountModel("M", &render.log);
    e->AddPathPoint({0, 0, 0});
    e->AddPathPoint({0, 0, 50});
    ASSERT_EQ(e->CreateFX("Boom", {0, 0, 0}, {0, 0, 1}, 1, 0), 0);
    // W world matrix, M model, X effect, S sphere, B box, L line, F flush.
    struct {
        const char* what;
        float x;
        uint32_t hidden;
        int sphere;
        const char* log;
    } rows[] = {
        {"in view", 5, 0, 0, "WMWX" "WBF" "BLF" "F"},
        {"hidden model, effects still", 5, ENTF_HIDDEN, 0, "WWX" "WBF" "BLF" "F"},
        {"debug sphere", 5, 0, 1, "WMWX" "WS" "WBF" "BLF" "F"},
        {"behind the plane: not even the path", -5, 0, 1, ""},
    };
    for (auto& r : rows) {
        e->SetPos(r.x, 0, 0);
        e->m_flags = (e->m_flags & ~uint32_t(ENTF_HIDDEN)) | r.hidden;
        rdrawsphere = r.sphere;
        world->Frame();
        render.log.clear();
        e->Draw();
        EXPECT_EQ(render.log, r.log) << r.what;
        EXPECT_EQ((e->m_flags & ENTF_CULLED) != 0, r.x < 0) << r.what;
    }

    // Without a model: neither effects nor anything else unless the axes are asked for.
    cBaseEntity* bare = world->Spawn();
    bare->AddFX(new cProbeFX(&render.log));
    rdrawpath = 0;
    rdrawsphere = 0;
    render.log.clear();
    bare->Draw();
    EXPECT_EQ(render.log, "");
    rdrawaxis = 1;
    bare->Draw();
    EXPECT_EQ(render.log, "WLLLF");

    rdrawpath = savedPath;
    rdrawaxis = savedAxis;
    rdrawsphere = savedSphere;
    g_entityFXMaker = nullptr;
    g_fxLog = nullptr;
    render.currentCamera = nullptr;
}

TEST_F(AttachTest, CreateFXPlacesStartsAndScales)
{
    std::string log;
    g_fxLog = &log;
    cBaseEntity* e = world->Spawn();
    EXPECT_EQ(e->CreateFX("Boom", {1, 2, 3}, {0, 0, 1}, 2, 0), -1) << "no effect manager";
    g_entityFXMaker = &MakeProbeFX;
    EXPECT_EQ(e->CreateFX(nullptr, {}, {}, 1, 0), -1);
    EXPECT_EQ(e->CreateFX("Fizzle", {}, {}, 1, 0), -1);
    EXPECT_EQ(e->m_fxList, nullptr) << "nothing added for an unknown name";

    struct {
        int flags;
        float size, life, speed;
    } rows[] = {{0, 1, 1, 1}, {FXSCALE_SIZE, 2, 1, 1}, {FXSCALE_LIFE | FXSCALE_SPEED, 1, 2, 2}, {7 | 8, 2, 2, 2}};
    int want = 0;
    for (auto& r : rows) {
        int h = e->CreateFX("Boom", {1, 2, 3}, {0, 0, 1}, 2, r.flags);
        ASSERT_EQ(h, want++) << r.flags;
        auto* fx = static_cast<cProbeFX*>(e->GetFX(h));
        EXPECT_EQ(fx->started, 1);
        ExpectVec(fx->pos, 1, 2, 3, "placed");
        ExpectVec(fx->moved, 1, 2, 3, "moved");
        ExpectVec(fx->dir, 0, 0, 1, "aimed");
        EXPECT_EQ(fx->size, r.size) << r.flags;
        EXPECT_EQ(fx->life, r.life) << r.flags;
        EXPECT_EQ(fx->speed, r.speed) << r.flags;
    }
    g_entityFXMaker = nullptr;
    g_fxLog = nullptr;
}

TEST_F(AttachTest, SetModelLoadsByNameAndReplacesTheOldModel)
{
    cMeshFolder folder({{"Meshes/box.zdm", CubeMeshFile(2, {{"Gun", {0, 0, 2}}}, {{3, "Meshes\\top.zdm"}})},
                        {"Meshes/top.zdm", CubeMeshFile(1, {{"Top", {0, 1, 0}}})}});
    cBaseEntity* e = world->Spawn();
    {
        cLogCapture log;
        e->SetModel("Meshes\\none.zdm");
        EXPECT_EQ(e->GetModel(), nullptr);
        EXPECT_NE(log.FileText().find("[RENDER]: Unable to load mesh: Meshes\\none.zdm\n"), std::string::npos)
            << log.FileText();
    }
    e->CreatePhysObj(1, 1, 1, 1);
    e->SetPos(100, 0, 0);
    e->SetModel("Meshes\\box.zdm");
    ASSERT_NE(e->GetModel(), nullptr);
    EXPECT_FLOAT_EQ(e->m_radius, 2);
    EXPECT_EQ(e->GetModel()->owner, &e->m_world);
    // The body takes the mesh's full size as half extents and a mass from its volume.
    EXPECT_FLOAT_EQ(e->m_phys->invMass, 1.0f / (4 * 4 * 4 * 0.005f));

    world->Frame();
    ASSERT_EQ(g_location->zones->Bucket(ZONE_GLOBAL)->last, 0);
    // The world box holds the cube (the skeleton's effect box may widen it).
    EXPECT_LE(e->GetCustomAABB(0)[0], 98);
    EXPECT_FLOAT_EQ(e->GetCustomAABB(0)[3], 102);

    // The second model by the extra text of record 3.
    e->LoadCSModel(&e->m_model2, 7);
    EXPECT_EQ(e->m_model2, nullptr);
    EXPECT_EQ(e->m_flags & ENTF_HAS_MODEL2, 0u);
    e->LoadCSModel(&e->m_model2, 3);
    ASSERT_NE(e->m_model2, nullptr);
    EXPECT_NE(e->m_flags & ENTF_HAS_MODEL2, 0u);
    cBaseEntity* child = world->Spawn();
    e->Attach(child, "Top", 1);
    EXPECT_EQ(child->m_parent, e);

    // Again: the old model goes (memcheck sees no leak), its children with it, and the zone
    // table keeps answering from the new box.
    cBaseEntity* gunner = world->Spawn();
    e->Attach(gunner, "Gun", 0);
    e->SetModel("Meshes\\top.zdm");
    EXPECT_EQ(gunner->m_parent, nullptr) << "its dummy went with the old model";
    EXPECT_EQ(child->m_parent, e) << "the second model stays";
    world->Frame();
    EXPECT_FLOAT_EQ(e->GetCustomAABB(0)[3], 101);
    tZoneQuery q{};
    EXPECT_EQ(g_location->zones->RayHit({90, 0, 0}, {1, 0, 0}, q, 20, ZONERAY_MESH), 1);
    EXPECT_EQ(q.entity, e);
    ExpectVec(q.point, 99, 0, 0, "the new cube's face");
    ExpectVec(q.normal, -1, 0, 0, "facing the ray");
    EXPECT_EQ(folder.meshes.MeshCount(), 2);
}

}  // namespace
