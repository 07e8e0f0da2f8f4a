/*
 * Implements the base world entity: its pose, model, physics body, attachment to a parent's mesh
 * dummy, zone registration, effects, paths, tasks and script exports. Update drives each frame in
 * a fixed order: attacker and target bookkeeping with the distance check, LOD and radar once a
 * second, zones, a pose taken from the physics body or re-orthogonalised, the world matrix, the
 * model and attached children, effects, then brain or death handling. Other objects are held by ID
 * plus serial and looked up through the class manager, so a freed or reused ID yields null instead
 * of a stale pointer. Attached children are posed and updated from their parent's UpdateModel. The
 * destructor unhooks the entity from zones, parent, children, physics, globals and the radar list.
 */
#include "World/Entity.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Mesh/MeshDummy.h"
#include "Mesh/MeshManager.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Script/Runtime/ClassManager.h"
#include "World/CameraControl.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/PhysMan.h"
#include "World/WorldHooks.h"
#include "World/ZoneMan.h"
#include "Script/Runtime/ExportRows.h"

#include <cmath>
#include <cstring>
#include <new>

// Puts cBaseEntity in the replicator chain under cBaseClass; DerivesFromEntity walks that chain.
IMPLEMENT_REPLICATOR(cBaseEntity, cBaseClass)

cPtrArray<cBaseEntity>* g_radarList = nullptr;
// The destructor nulls this when the player entity goes, so it never names a destroyed entity.
cBaseEntity* g_player = nullptr;
// Builds an effect by name for CreateFX; while it is null, CreateFX returns -1.
iEntityFX* (*g_entityFXMaker)(const char* name) = nullptr;

namespace {

// Row-major identity: the default parent frame of every entity and the world matrix for drawing in
// world space.
const tMatrix4 kIdentity4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

cObjRecord* ObjRecordOf(int objectID)
{
    // With no class manager, every lookup by ID fails.
    return g_classManager ? g_classManager->GetObject(objectID) : nullptr;
}

// The entity by ID, only while the serial still names the object that was held.
cBaseEntity* Lookup(int objectID, uint32_t serial)
{
    cBaseEntity* e = EntityByID(objectID);
    // A reused ID carries a new serial, so an entity that replaced the held one is not returned.
    return e && e->GetSerial() == serial ? e : nullptr;
}

// An entity whose body the native Spawn would have registered: a script Spawn left it out.
// Without a physics manager no Spawn could have.
int BodyLeftOut(cBaseClass* object)
{
    auto* e = dynamic_cast<cBaseEntity*>(object);
    // Gives 1 only when a physics manager exists and the entity has a body that is not yet in it.
    return g_physManager && e && e->m_phys && !(e->m_phys->flags & PHYSF_IN_MANAGER) ? 1 : 0;
}

// The comma expression installs BodyLeftOut as the hook during this file's static initialisation;
// the bool itself is never read.
[[maybe_unused]] const bool s_spawnCheck = (g_nativeSpawnNeeded = &BodyLeftOut, true);

}  // namespace

cBaseEntity* EntityByID(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    // A missing record or a record with no native object gives null, and dynamic_cast gives null
    // for a native that is not an entity.
    cBaseClass* native = r ? r->ResolveNative() : nullptr;
    return dynamic_cast<cBaseEntity*>(native);
}

int IsShipEntity(cBaseEntity* e)
{
    if (!e)
        return 0;
    // Every ship sets the ship flag in its constructor; the class test covers script ships.
    if (e->m_flags & ENTF_SHIP)
        return 1;
    // IsBasedOn is asked only when the record exists.
    return g_classManager && ObjRecordOf(e->m_objectID) && g_classManager->IsBasedOn(e->m_objectID, "cObjShip") ? 1 : 0;
}

void ClearCommand(tCommand& c)
{
    // Zeroes every byte, so tCommand has to stay a trivially copyable type.
    std::memset(&c, 0, sizeof c);
}

// m_box starts at m_ownBox, zone keys at -1 with a count of 0 (the state LeaveZones leaves), hull
// at 100 of 100, and both check times at -1 so the first checks fall due as soon as game time
// passes -1.
cBaseEntity::cBaseEntity()
    : m_pitchSpeed(0),
      m_maxSpeed(0),
      m_parentMatrix(&kIdentity4),
      m_flags(0),
      m_ctrlFlags(0),
      m_toTarget(g_vecZero),
      m_nextLeg(g_vecZero),
      m_brainFlags(0),
      m_lastAttackerID(-1),
      m_lastAttackerSerial(0),
      m_targetPoint(g_vecZero),
      m_legStart(g_vecZero),
      m_pos(g_vecZero),
      m_radius(0),
      m_nodTarget(-1),
      m_lastOrtho(0),
      m_world(kIdentity4),
      m_axisZ(g_vecAxisZ),
      m_axisY(g_vecAxisY),
      m_axisX(g_vecAxisX),
      m_tasks(nullptr),
      m_pathIndex(0),
      m_parent(nullptr),
      m_children(nullptr),
      m_dummy(nullptr),
      m_fireMode(0),
      m_fireCycle{0, 0, 0},
      m_phys(nullptr),
      m_model(nullptr),
      m_model2(nullptr),
      m_hull(100.0f),
      m_maxHull(100.0f),
      m_command{},
      m_zoneKeys{-1, -1, -1, -1, -1, -1, -1, -1},
      m_zoneKeyCount(0),
      m_box(m_ownBox),
      m_ownBox{0, 0, 0, 0, 0, 0},
      m_modelBox{0, 0, 0, 0, 0, 0},
      m_turnTuning(0),
      m_nextInactiveCheck(-1.0f),
      m_nextLOD(-1.0f),
      m_deathCountdown(0),
      m_fxList(nullptr),
      m_fxAll(nullptr),
      m_zones(nullptr),
      m_zonesSerial(0)
{
    // Zeroes the command byte by byte on top of the brace initialisation, padding included.
    ClearCommand(m_command);
    // Ten path points fit before the vector reallocates.
    m_path.reserve(10);
}

cBaseEntity::~cBaseEntity()
{
    // The zone table must never hand out a destroyed entity.
    LeaveZones();
    // The entity lets go of its own parent before it releases its children.
    Detach();
    if (m_children) {
        // Each child's Detach takes it out of the array.
        while (m_children->last >= 0) {
            // Always takes the tail, so removing it leaves the other children where they are.
            cBaseEntity* child = m_children->items[m_children->last];
            child->Detach();
            // A child whose m_parent no longer names this entity does not remove itself, so it is
            // removed here; without this the loop would never end.
            if (m_children->last >= 0 && m_children->items[m_children->last] == child)
                m_children->Remove(m_children->last);
        }
        delete m_children;
        m_children = nullptr;
    }
    // Only a signalling entity was registered with the location.
    if ((m_flags & ENTF_SIGNALING) && g_location)
        g_location->RemSignalEnt(this);
    // The body leaves the physics manager before it is deleted, so the manager is not left holding
    // it.
    RemPhysics();
    delete m_phys;
    m_phys = nullptr;
    delete m_model;
    m_model = nullptr;
    delete m_model2;
    m_model2 = nullptr;
    if (m_tasks) {
        // RemoveTask clears each task's parent and frees its slot.
        for (int i = 0; i < int(m_tasks->size()); ++i)
            RemoveTask(i);
        delete m_tasks;
        m_tasks = nullptr;
    }
    // m_fxAll owns every effect ever added, finished ones included; m_fxList only borrows them, so
    // only m_fxAll's items are deleted.
    if (m_fxAll)
        for (int i = 0; i <= m_fxAll->last; ++i)
            delete m_fxAll->items[i];
    delete m_fxAll;
    delete m_fxList;
    // Each global that may name this entity is cleared.
    if (g_player == this)
        g_player = nullptr;
    if (g_viewEntity == this)
        g_viewEntity = nullptr;
    if (g_location && g_location->camera && g_location->camera->entity == this)
        g_location->camera->entity = nullptr;
    // Runs backwards so a Remove never skips an entry; every occurrence goes, because Update can
    // append the same entity more than once.
    if (g_radarList)
        for (int i = g_radarList->last; i >= 0; --i)
            if (g_radarList->items[i] == this)
                g_radarList->Remove(i);
}

cBaseEntity* cBaseEntity::GetTargetEntity() const
{
    // Null when there is no target or the target is not an entity.
    return dynamic_cast<cBaseEntity*>(GetTarget());
}

cBaseEntity* cBaseEntity::GetLastAttacker() const
{
    // An ID of -1 or a stale serial gives null.
    return Lookup(m_lastAttackerID, m_lastAttackerSerial);
}

namespace {

// Whether the object's class chain holds the entity class.
int DerivesFromEntity(cBaseClass* object)
{
    // Walks from the object's replicator up through its parents; a null object gives 0.
    for (cClassReplicator* r = object ? object->GetReplicator() : nullptr; r; r = r->parent)
        if (r == &cBaseEntity::s_replicator)
            return 1;
    return 0;
}

}  // namespace

void cBaseEntity::SetTarget(cBaseClass* object)
{
    cBaseClass::SetTarget(object);
    // A target that is not an entity clears the flag too: keeping it would make UpdateInactive
    // follow an entity target that is no longer held.
    if (object && DerivesFromEntity(object))
        m_flags |= ENTF_TARGET_ENTITY;
    else
        m_flags &= ~ENTF_TARGET_ENTITY;
}

void cBaseEntity::SetTargetPoint(const tVector3& p)
{
    // A zero vector leaves m_legStart alone; any other point starts a new leg at the current
    // position.
    m_targetPoint = p;
    if (!(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f))
        m_legStart = m_pos;
}

int cBaseEntity::SetTargetID(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    if (!r) {
        // An unknown ID is logged and leaves the target unchanged.
        g_log.Print(LOG_TALVER, "Scripted object (target): %d not found !\n", objectID);
        return 0;
    }
    cBaseClass* object = r->ResolveNative();
    // A record with no native object fails here too, since DerivesFromEntity gives 0 for null.
    if (!DerivesFromEntity(object)) {
        g_log.Print(LOG_TALVER, "All targets must be inherited from cBaseEntity !\n");
        return 0;
    }
    m_flags |= ENTF_TARGET_ENTITY;
    SetTarget(object);
    return 1;
}

void cBaseEntity::Update(float dt)
{
    TRACE_BEGIN("cBaseEntity::Update");
    // Attacker and target bookkeeping and the distance check come first, on every frame.
    UpdateInactive(dt);
    // Runs at most once a second of game time and never for a player-controlled entity.
    if (g_gameTime > m_nextLOD && !(m_ctrlFlags & CTRL_PLAYER) && g_location && g_location->camera) {
        float d2 = Vec3LengthSq(Vec3Sub(g_location->camera->position, m_pos));
        if (m_model)
            m_model->SetLODDistance(d2);
        m_nextLOD = g_gameTime + 1.0f;
        if (m_flags & ENTF_RADAR) {
            // 2250000 is 1500 squared, so the radar flag follows a 1500-unit radius, refreshed
            // once a second and only for ENTF_RADAR entities.
            if (d2 < 2250000.0f)
                m_flags |= ENTF_IN_RADAR;
            else
                m_flags &= ~ENTF_IN_RADAR;
        }
    }
    // Appended on every Update while flagged, so the list gains one entry per update until
    // ClearRadarList empties it.
    if ((m_flags & ENTF_IN_RADAR) && g_radarList)
        g_radarList->Append(this);
    // Zone registration happens here unless the entity opts out with ENTF_NO_ZONES.
    if (!(m_flags & ENTF_NO_ZONES))
        UpdateZones();
    if (m_phys) {
        // Whenever a body exists it holds the pose: its position and orientation rows become the
        // entity's.
        m_pos = m_phys->Pos();
        const tMatrix3& o = m_phys->Orient();
        m_axisX = {o.m[0][0], o.m[0][1], o.m[0][2]};
        m_axisY = {o.m[1][0], o.m[1][1], o.m[1][2]};
        m_axisZ = {o.m[2][0], o.m[2][1], o.m[2][2]};
    } else if (m_lifeTime - m_lastOrtho > 1.0f) {
        Vec3Normalize(m_axisZ);
        m_axisX = Vec3Cross(m_axisY, m_axisZ);
        Vec3Normalize(m_axisX);
        m_axisY = Vec3Cross(m_axisZ, m_axisX);
        m_lastOrtho = m_lifeTime;
    }
    // Built after the pose is final and before the model update, since the model reads m_world as
    // its owner transform.
    UpdateWorldMatrix();
    UpdateModel(dt);
    if (m_fxList)
        for (int i = 0; i <= m_fxList->last;) {
            iEntityFX* fx = m_fxList->items[i];
            // A finished effect leaves the update list but stays owned in m_fxAll, so its handle
            // from AddFX stays valid.
            if (fx->Finished()) {
                m_fxList->Remove(i);  // the last one moves here and is examined next
                continue;
            }
            fx->Update(dt);
            ++i;
        }
    // Once dying, the brain no longer runs, and UpdateDead counts down to removal.
    if (m_flags & ENTF_DYING)
        UpdateDead(dt);
    else
        UpdateBrain(dt);
    TRACE_END;
}

void cBaseEntity::UpdateWorldMatrix()
{
    // Rows are the X, Y and Z axes, then the position: a row vector p maps to p·m_world.
    m_world = tMatrix4{{{m_axisX.x, m_axisX.y, m_axisX.z, 0},
                        {m_axisY.x, m_axisY.y, m_axisY.z, 0},
                        {m_axisZ.x, m_axisZ.y, m_axisZ.z, 0},
                        {m_pos.x, m_pos.y, m_pos.z, 1}}};
    // After Detach, m_parentMatrix still points at the old parent's matrix, but with ENTF_ATTACHED
    // cleared it is ignored here.
    if (!(m_flags & ENTF_ATTACHED) || !m_parentMatrix)
        return;
    tMatrix4 local = m_world;
    // local·parent carries the dummy-relative pose into the parent's world frame; m_parentMatrix
    // points at the parent's m_world after Attach and at the identity by default.
    Mat4Mul(local, *m_parentMatrix, m_world);
    // The pose now reads in world terms.
    m_axisX = {m_world.m[0][0], m_world.m[0][1], m_world.m[0][2]};
    m_axisY = {m_world.m[1][0], m_world.m[1][1], m_world.m[1][2]};
    m_axisZ = {m_world.m[2][0], m_world.m[2][1], m_world.m[2][2]};
    // The local pose is overwritten with world values, so UpdateAttach sets it from the dummy
    // again before every Update.
    m_pos = {m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]};
}

namespace {

void CopyModelBox(const cModel* model, float* box)
{
    // Min x, y, z, then max x, y, z: the layout culling and zones read from m_modelBox.
    box[0] = model->worldMin.x;
    box[1] = model->worldMin.y;
    box[2] = model->worldMin.z;
    box[3] = model->worldMax.x;
    box[4] = model->worldMax.y;
    box[5] = model->worldMax.z;
}

}  // namespace

void cBaseEntity::SetModel(const char* meshName)
{
    TRACE_BEGIN("cBaseEntity::SetModel");
    // If the mesh manager is missing or the load fails, the current model and everything tied to
    // it stay as they are.
    cModel* model = g_meshManager ? g_meshManager->GetMesh(meshName) : nullptr;
    if (!model) {
        g_log.Print(LOG_RENDER, "Unable to load mesh: %s\n", meshName ? meshName : "");
        return;
    }
    // The old model goes, and nothing may keep pointing into it: the zone box, children's dummies.
    if (m_model) {
        if (m_box == m_modelBox)
            m_box = m_ownBox;
        // Only children on the primary model are detached, since their dummies belong to the model
        // being deleted; children on m_model2 keep theirs.
        if (m_children)
            for (int i = m_children->last; i >= 0; --i)
                if (!(m_children->items[i]->m_flags & ENTF_ON_MODEL2))
                    m_children->items[i]->Detach();
        delete m_model;
    }
    m_model = model;
    // The model takes the entity's world matrix as its owner transform.
    model->owner = &m_world;
    // A short update, an internal update and a box refresh give the model a valid box at once,
    // before the next UpdateModel.
    model->Update(0.001f);
    model->InternalUpdate();
    model->UpdateAABB();
    CopyModelBox(model, m_modelBox);
    // The model box is taken on only by an entity already in a zone table; otherwise m_box stays
    // as it was.
    if (m_zones)
        m_box = m_modelBox;
    // The radius is 0 when the model has no mesh.
    m_radius = model->mesh ? model->mesh->radius : 0.0f;
    if (m_phys && model->mesh) {
        tVector3 d = Vec3Sub(model->mesh->boxMax, model->mesh->boxMin);
        m_phys->SetDim(d);
        // Mass follows the box volume: a 10×20×30 box gives 6000 × 0.005 = 30.
        m_phys->SetMass(d.x * d.y * d.z * 0.005f);
    }
    TRACE_END;
}

void cBaseEntity::LoadCSModel(cModel** model, int id)
{
    // The cut-scene mesh name is read from the primary model's mesh data, so that mesh has to
    // exist.
    if (!m_model || !m_model->mesh || !model)
        return;
    // The cut-scene model of an earlier model goes with it; what rode it lets go first.
    if (*model) {
        // Only the m_model2 slot has children to release and ENTF_HAS_MODEL2 to clear; any other
        // slot is just freed.
        if (model == &m_model2) {
            if (m_children)
                for (int i = m_children->last; i >= 0; --i)
                    if (m_children->items[i]->m_flags & ENTF_ON_MODEL2)
                        m_children->items[i]->Detach();
            m_flags &= ~ENTF_HAS_MODEL2;
        }
        delete *model;
        *model = nullptr;
    }
    // The name is entry id, sub-index 0; a null name leaves the slot empty.
    const char* name = m_model->mesh->GetEData(id, 0);
    if (!name)
        return;
    *model = g_meshManager ? g_meshManager->GetMesh(name) : nullptr;
    // ENTF_HAS_MODEL2 is set whichever slot was loaded into.
    if (*model)
        m_flags |= ENTF_HAS_MODEL2;
}

void cBaseEntity::UpdateModel(float dt)
{
    if (!m_model)
        return;
    // The owner link is renewed on every frame before the animation step.
    m_model->owner = &m_world;
    m_model->Update(dt);
    // The second model is animated only while children hang on it.
    if ((m_flags & ENTF_MODEL2_CHILDREN) && m_model2) {
        m_model2->owner = &m_world;
        m_model2->Update(dt);
    }
    // The box always follows m_model, never m_model2.
    m_model->UpdateAABB();
    CopyModelBox(m_model, m_modelBox);
    // Children come after the model update, so the dummies they read hold this frame's pose.
    if (m_children)
        for (int i = 0; i <= m_children->last; ++i)
            m_children->items[i]->UpdateAttach(dt);
}

void cBaseEntity::Attach(cBaseEntity* child, cMeshDummy* dummy, int onModel2)
{
    if (!child || !dummy)
        return;
    // A child that carries this entity would pose itself through itself without end.
    for (cBaseEntity* up = this; up; up = up->m_parent)
        if (up == child)
            return;
    // With onModel2 the child hangs on m_model2, which has to be loaded.
    cModel* host = onModel2 ? m_model2 : m_model;
    if (!host)
        return;
    // A child hangs on one parent at a time.
    child->Detach();
    // The array is made for the first child.
    if (!m_children)
        m_children = new cPtrArray<cBaseEntity>(2, 1);
    m_children->Append(child);
    // From here on, UpdateWorldMatrix reads the child's pose relative to this entity's m_world.
    child->m_parentMatrix = &m_world;
    child->m_flags |= ENTF_ATTACHED;
    child->m_parent = this;
    child->m_dummy = dummy;
    // The record flag marks the child as not updated on its own; its Update comes from
    // UpdateAttach inside this entity's UpdateModel.
    if (cObjRecord* r = ObjRecordOf(child->m_objectID))
        r->flags |= OBJF_NOT_UPDATED;
    // Marks the host as carrying entities; RemChild clears it from m_model when the last child on
    // it leaves.
    host->flags |= MODEL_SUBENTS;
    if (onModel2) {
        child->m_flags |= ENTF_ON_MODEL2;
        m_flags |= ENTF_MODEL2_CHILDREN;
    }
}

void cBaseEntity::Attach(cBaseEntity* child, const char* dummyName, int onModel2)
{
    if (!child || !m_model)
        return;
    cModel* host = onModel2 ? m_model2 : m_model;
    if (!host || !host->skeleton)
        return;
    // A negative index means no dummy of that name, and nothing is attached.
    int bone = host->skeleton->GetDummy(dummyName);
    if (bone >= 0)
        Attach(child, host->skeleton->bones->Get(bone), onModel2);
}

void cBaseEntity::Detach()
{
    // An entity without a parent has nothing to undo.
    if (!m_parent)
        return;
    if (cObjRecord* r = ObjRecordOf(m_objectID))
        r->flags &= ~OBJF_NOT_UPDATED;
    m_flags &= ~ENTF_ATTACHED;
    cBaseEntity* parent = m_parent;
    m_parent = nullptr;
    // The parent drops this child and works out again which of its carried-entity flags still
    // hold.
    parent->RemChild(this);
    m_flags &= ~ENTF_ON_MODEL2;
    m_dummy = nullptr;
}

void cBaseEntity::RemChild(cBaseEntity* child)
{
    if (!m_children)
        return;
    // Removes every copy, going backwards.
    for (int i = m_children->last; i >= 0; --i)
        if (m_children->items[i] == child)
            m_children->Remove(i);
    // The children that remain decide which flags still hold.
    bool onModel = false, onModel2 = false;
    for (int i = 0; i <= m_children->last; ++i) {
        if (m_children->items[i]->m_flags & ENTF_ON_MODEL2)
            onModel2 = true;
        else
            onModel = true;
    }
    if (!onModel && m_model)
        m_model->flags &= ~MODEL_SUBENTS;
    // With no child left on m_model2, UpdateModel stops animating it and Draw goes back to
    // m_model.
    if (!onModel2)
        m_flags &= ~ENTF_MODEL2_CHILDREN;
}

void cBaseEntity::UpdateAttach(float dt)
{
    if (!m_parent || !m_dummy)
        return;
    // ENTF_POSED marks the Update below as one driven by the parent; it is cleared afterwards.
    m_flags |= ENTF_POSED;
    // The dummy's pose is in the parent model's frame; UpdateWorldMatrix in Update multiplies it
    // by the parent's m_world.
    SetPos(m_dummy->pos);
    if (m_phys) {
        // Written into the body, because Update reads the axes back from it.
        tMatrix3& o = m_phys->Orient();
        const tVector3* rows[3] = {&m_dummy->axisX, &m_dummy->axisY, &m_dummy->axisZ};
        for (int r = 0; r < 3; ++r) {
            o.m[r][0] = rows[r]->x;
            o.m[r][1] = rows[r]->y;
            o.m[r][2] = rows[r]->z;
        }
    } else {
        m_axisZ = m_dummy->axisZ;
        m_axisY = m_dummy->axisY;
        m_axisX = m_dummy->axisX;
    }
    Update(dt);
    m_flags &= ~ENTF_POSED;
}

int cBaseEntity::BoxOutsidePlane(const tFrustumPlane& plane, const float* box)
{
    return ::BoxOutsidePlane(plane, box);
}

void cBaseEntity::Draw()
{
    TRACE_BEGIN("cBaseEntity::Draw");
    if (!g_render)
        return;
    if (m_model) {
        // A box wholly outside any frustum plane marks the entity culled and skips the model,
        // effects and debug drawing, the path included; with no camera nothing is culled.
        if (cCamera* cam = g_render->GetCurCamera())
            for (const tFrustumPlane& plane : cam->planes)
                if (BoxOutsidePlane(plane, m_box)) {
                    m_flags |= ENTF_CULLED;
                    return;
                }
        m_flags &= ~ENTF_CULLED;
        g_render->SetWorldMat(m_world);
        if (!(m_flags & ENTF_HIDDEN)) {
            // While children ride m_model2, it is drawn in place of m_model.
            if ((m_flags & ENTF_MODEL2_CHILDREN) && m_model2)
                m_model2->Draw(-1);
            else
                m_model->Draw(-1);
        }
        if (m_fxList) {
            g_render->SetWorldMat(m_world);
            for (int i = 0; i <= m_fxList->last; ++i)
                m_fxList->items[i]->Draw();
        }
        // The bounding sphere is given in world space, hence the identity world matrix.
        if (rdrawsphere) {
            g_render->SetWorldMat(kIdentity4);
            g_render->DrawSphere(m_pos, m_radius, 0xFFFFFF00, 0);
        }
    } else if (rdrawaxis) {
        // A model-less entity can show only its axes, ten units each, in its own frame.
        g_render->SetWorldMat(m_world);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisZ, 10), 0xFFFF0000, 0xFFFF0000);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisY, 10), 0xFF00FF00, 0xFF00FF00);
        g_render->DrawLine3D(g_vecZero, Vec3Scale(g_vecAxisX, 10), 0xFF0000FF, 0xFF0000FF);
        g_render->FlushLines3D();
    }
    // Each path point is drawn as a box of half-size 10 and joined by a line to the one before it.
    if (rdrawpath && !m_path.empty()) {
        const tVector3 r = {10, 10, 10};
        g_render->SetWorldMat(kIdentity4);
        g_render->DrawAABB(Vec3Sub(m_path[0], r), Vec3Add(m_path[0], r), 0xFF00FF00);
        g_render->FlushLines3D();
        for (size_t i = 1; i < m_path.size(); ++i) {
            g_render->DrawAABB(Vec3Sub(m_path[i], r), Vec3Add(m_path[i], r), 0xFF00FF00);
            g_render->DrawLine3D(m_path[i], m_path[i - 1], 0xFFFFFFFF, 0xFFFFFFFF);
            g_render->FlushLines3D();
        }
        g_render->FlushLines3D();
    }
    TRACE_END;
}

void cBaseEntity::UpdateInactive(float)
{
    // An attacker that is dying is forgotten.
    if (cBaseEntity* attacker = GetLastAttacker(); attacker && (attacker->m_flags & ENTF_DYING))
        m_lastAttackerID = -1;
    // So is one whose ID no longer resolves with the saved serial.
    if (m_lastAttackerID >= 0 && !GetLastAttacker())
        m_lastAttackerID = -1;
    if (cBaseEntity* target = GetTargetEntity()) {
        // SetTarget(nullptr) clears ENTF_TARGET_ENTITY, so the check below finds nothing to
        // follow.
        if (target->m_flags & ENTF_DYING)
            SetTarget(nullptr);
        // While an entity is followed, the target point tracks its position on each call.
        if (m_flags & ENTF_TARGET_ENTITY)
            if (cBaseEntity* t = GetTargetEntity())
                SetTargetPoint(t->m_pos);
    }
    if (!(g_gameTime > m_nextInactiveCheck))
        return;
    float interval = 1.0f;
    if (g_location && g_location->camera) {
        float d2 = Vec3LengthSq(Vec3Sub(g_location->camera->position, m_pos));
        float d = std::sqrt(d2);
        cObjRecord* r = ObjRecordOf(m_objectID);
        float e;
        bool crossed = false;
        // 64000000 is 8000 squared: beyond 8000 units the entity is made inactive unless it
        // already is or is forced active; within that range an inactive one is made active again.
        if (d2 > 64000000.0f) {
            e = d - 8000.0f;
            if (!(m_flags & (ENTF_INACTIVE | ENTF_FORCE_ACTIVE))) {
                g_log.Print(LOG_TALVER, "Inactivating object (distance LOD) !\n");
                m_flags |= ENTF_INACTIVE;
                if (r)
                    r->flags |= OBJF_INACTIVE;
                crossed = true;
            }
        } else {
            e = 8000.0f - d;
            if (m_flags & ENTF_INACTIVE) {
                g_log.Print(LOG_TALVER, "Reactivating object (distance LOD) !\n");
                m_flags &= ~ENTF_INACTIVE;
                if (r)
                    r->flags &= ~OBJF_INACTIVE;
                crossed = true;
            }
        }
        // The next check waits 1/300 s for each unit away from the 8000 boundary, plus 3000 units'
        // worth after a crossing, and at least 1 s. Making one inactive at d = 10000 gives e =
        // 2000 and (2000 + 3000)/300 ≈ 16.7 s; at d = 8100 with no crossing, e = 100 gives 0.33 s,
        // raised to 1.
        float wait = (crossed ? e + 3000.0f : e) * 0.0033333334f;
        interval = wait > 1.0f ? wait : 1.0f;
    }
    // Without a location camera the check simply repeats once a second.
    m_nextInactiveCheck = g_gameTime + interval;
}

void cBaseEntity::SetAsSignaling(int on)
{
    if (on)
        m_flags |= ENTF_SIGNALING;
    else
        m_flags &= ~ENTF_SIGNALING;
}

void cBaseEntity::Use(int code, int)
{
    // Only this code does anything: the player receives this entity through SetParam.
    if (code == ENTUSE_SETAS_MISSION_CODE && g_player)
        g_player->SetParam(1, 0, 0, this);
}

void cBaseEntity::InflictDamage(float damage, cBaseEntity* attacker, const tVector3*, const tVector3*)
{
    // Any positive damage marks the brain as damaged, even when the hull takes none.
    if (damage > 0.0f)
        m_brainFlags |= BRAIN_DAMAGED;
    // A hull already below zero takes no damage and does not call Die again. From 100, a hit of 30
    // leaves 70; a second of 80 leaves -10 and calls Die.
    if (m_hull >= 0.0f) {
        m_hull -= damage;
        if (m_hull <= 0.0f)
            Die(attacker);
    }
    // Only a living ship is remembered as the attacker, by ID and serial.
    if (attacker && !(attacker->m_flags & ENTF_DYING) && (attacker->m_flags & ENTF_SHIP)) {
        m_lastAttackerID = attacker->m_objectID;
        m_lastAttackerSerial = attacker->GetSerial();
    }
}

void cBaseEntity::Die(cBaseEntity*)
{
    // Further calls do nothing once dying.
    if (m_flags & ENTF_DYING)
        return;
    m_deathCountdown = 2;
    m_flags |= ENTF_DYING | ENTF_REMOVE;
}

void cBaseEntity::UpdateDead(float)
{
    // Starting from 2, calls step it to 1, 0 and -1; the fourth call finds it negative and asks
    // for removal, as does every later call.
    if (m_deathCountdown < 0)
        FinalRemove();
    else
        --m_deathCountdown;
}

void cBaseEntity::FinalRemove()
{
    // Removal is deferred to the class manager and happens only with ENTF_REMOVE set and the
    // record present.
    if ((m_flags & ENTF_REMOVE) && ObjRecordOf(m_objectID))
        g_classManager->DeferRemove(m_objectID);
}

int cBaseEntity::RemovePair(int)
{
    // An entity is never part of an AI pair; the call is logged and gives 0.
    g_log.Print(LOG_SYSTEM, "cBaseEntity should not be part of any ai pair !\n");
    return 0;
}

void cBaseEntity::AddPhysics()
{
    if (!m_phys)
        return;
    // Without a manager the body is logged and stays out.
    if (!g_physManager) {
        g_log.Print(LOG_PHYS, "Phys manager not initialized (please init the phys manager before adding entityes) !\n");
        return;
    }
    g_physManager->AddObject(m_phys);
}

void cBaseEntity::RemPhysics()
{
    // A body that never joined a manager has nothing to leave.
    if (!m_phys || !(m_phys->flags & PHYSF_IN_MANAGER))
        return;
    if (!g_physManager) {
        g_log.Print(LOG_PHYS, "Phys manager allready destroyed ? (please do not release the phys manager before RemPhysics) !\n");
        return;
    }
    g_physManager->RemObject(m_phys);
}

void cBaseEntity::SetPos(float x, float y, float z)
{
    SetPos(tVector3{x, y, z});
}

void cBaseEntity::SetPos(const tVector3& p)
{
    m_pos = p;
    // Keeps the body's position in step with the entity's.
    if (m_phys)
        m_phys->Pos() = p;
}

void cBaseEntity::SetMass(float mass)
{
    if (!m_phys)
        return;
    m_phys->SetMass(mass);
    // At or above kImmovableMass the body becomes immovable; a lower mass set later does not clear
    // the flag.
    if (mass >= kImmovableMass)
        m_phys->flags |= PHYSF_IMMOVABLE;
}

void cBaseEntity::ForcePhys()
{
    if (m_phys && g_physManager)
        g_physManager->ForceUpdate(m_phys);
}

void cBaseEntity::CreatePhysObj(float mass, float x, float y, float z)
{
    // A body made anew after Spawn takes the old one's place in the physics manager.
    bool registered = m_phys && (m_phys->flags & PHYSF_IN_MANAGER);
    // The old body leaves the manager and is deleted first.
    if (m_phys) {
        RemPhysics();
        delete m_phys;
    }
    // If allocation fails the entity is left with no body at all, since the old one is already
    // gone.
    m_phys = new (std::nothrow) cPhysObj;
    if (!m_phys)
        return;
    m_phys->owner = this;
    m_phys->Pos() = m_pos;
    // The ship flag carries over to the body.
    if (m_flags & ENTF_SHIP)
        m_phys->flags |= PHYSF_SHIP;
    // Mass is set before the dimensions.
    SetMass(mass);
    m_phys->SetDim(x, y, z);
    // A body with no registered predecessor stays out of the manager here.
    if (registered)
        AddPhysics();
}

int cBaseEntity::AddFX(iEntityFX* fx)
{
    // A null effect gives -1 and changes nothing.
    if (!fx)
        return -1;
    if (!m_fxAll)
        m_fxAll = new cPtrArray<iEntityFX>(1, 1);
    if (!m_fxList)
        m_fxList = new cPtrArray<iEntityFX>(1, 1);
    // m_fxList drives update and drawing and loses finished effects; the handle is what m_fxAll's
    // Append returns, which GetFX reads as an index.
    m_fxList->Append(fx);
    return m_fxAll->Append(fx);
}

int cBaseEntity::CreateFX(const char* name, const tVector3& pos, const tVector3& dir, float scale, int scaleFlags)
{
    if (!name || !g_entityFXMaker)
        return -1;
    iEntityFX* fx = g_entityFXMaker(name);
    if (!fx)
        return -1;
    // The effect is placed and moved to the same point before its direction is set and it starts.
    fx->SetPos(pos);
    fx->Move(pos);
    fx->SetDir(dir);
    fx->Start();
    // Only the size, life and speed bits reach Scale; with none of them set the effect is not
    // scaled.
    if (scaleFlags & (FXSCALE_SIZE | FXSCALE_LIFE | FXSCALE_SPEED))
        fx->Scale(scale, scaleFlags & (FXSCALE_SIZE | FXSCALE_LIFE | FXSCALE_SPEED));
    return AddFX(fx);
}

iEntityFX* cBaseEntity::GetFX(int handle) const
{
    // A negative or out-of-range handle gives null.
    return m_fxAll && handle >= 0 && handle <= m_fxAll->last ? m_fxAll->items[handle] : nullptr;
}

void cBaseEntity::InactivateObject(int objectID)
{
    // Hides and freezes the record; an unknown ID is ignored.
    if (cObjRecord* r = ObjRecordOf(objectID))
        r->flags |= OBJF_NOT_DRAWN | OBJF_FROZEN;
}

void cBaseEntity::ActivateObject(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    if (!r)
        return;
    r->flags &= ~(OBJF_NOT_DRAWN | OBJF_FROZEN);
    // Reactivation runs the Spawn script function again, then a ship re-applies its own faction.
    g_classManager->ExecuteOne(objectID, BASEFNC_SPAWN, -1);
    if (g_classManager->IsBasedOn(objectID, "cObjShip"))
        if (iWorldShip* ship = dynamic_cast<iWorldShip*>(r->ResolveNative()))
            ship->SetFaction(ship->FactionNumber(), 1);
}

void cBaseEntity::CreateRadarList()
{
    // Made once; if allocation fails the list stays null and Update appends nothing.
    if (!g_radarList)
        g_radarList = new (std::nothrow) cPtrArray<cBaseEntity>(64, 32);
}

void cBaseEntity::ClearRadarList()
{
    // Empties the list without freeing it.
    if (g_radarList)
        g_radarList->Clear();
}

void cBaseEntity::DeleteRadarList()
{
    delete g_radarList;
    g_radarList = nullptr;
}

int cBaseEntity::RayHit(const tVector3& start, const tVector3& end, float length, int flags, tVector3* point,
                        tVector3* normal)
{
    // Without a model there is nothing to hit, and the outputs stay as they were.
    if (!m_model)
        return 0;
    // World to local by dotting with the axes, which inverts the pose only while the axes are
    // orthonormal, as Update keeps them.
    auto toLocal = [this](const tVector3& w) {
        tVector3 d = Vec3Sub(w, m_pos);
        return tVector3{Vec3Dot(d, m_axisX), Vec3Dot(d, m_axisY), Vec3Dot(d, m_axisZ)};
    };
    tVector3 p, n;
    int word1;
    // The float's bit pattern is passed in an int argument, with no conversion.
    std::memcpy(&word1, &length, sizeof word1);  // the model hands it on untouched
    if (!m_model->RayHit(toLocal(start), toLocal(end), word1, flags, &p, &n, nullptr))
        return 0;
    // Local to world along the entity's axes; the normal is only rotated, while the point is
    // translated as well.
    auto rotate = [this](const tVector3& v) {
        return Vec3Add(Vec3Add(Vec3Scale(m_axisX, v.x), Vec3Scale(m_axisY, v.y)), Vec3Scale(m_axisZ, v.z));
    };
    if (point)
        *point = Vec3Add(rotate(p), m_pos);
    if (normal)
        *normal = rotate(n);
    return 1;
}

void cBaseEntity::UpdateZones()
{
    // A dying entity leaves its zones so the table never returns it.
    if (m_flags & ENTF_DYING) {
        LeaveZones();
        return;
    }
    cZoneMan* current = g_location ? g_location->zones : nullptr;
    // Registered once; a new location's table (or one made at the old one's address) is joined anew.
    if (m_model && current && !(m_zones == current && m_zonesSerial == current->Serial())) {
        // Joins under the single global key with the model box.
        int key = ZONE_GLOBAL;
        EnterZones(current, &key, 1, m_modelBox);
    }
}

void cBaseEntity::EnterZones(cZoneMan* zones, const int* keys, int count, const float* box)
{
    // Leaves first, so the entity is in at most one table.
    LeaveZones();
    if (!zones)
        return;
    // The count is clamped to 0..ZONE_MAX_KEYS; keys past the limit are dropped.
    if (count < 0)
        count = 0;
    if (count > ZONE_MAX_KEYS)
        count = ZONE_MAX_KEYS;
    for (int i = 0; i < count; ++i)
        m_zoneKeys[i] = keys[i];
    m_zoneKeyCount = count;
    // A null box keeps the current m_box.
    if (box)
        m_box = box;
    m_zones = zones;
    // The serial is stored with the pointer so LeaveZones and UpdateZones can tell whether this
    // same table is still alive.
    m_zonesSerial = zones->Serial();
    zones->AddEnt(m_zoneKeys, m_zoneKeyCount, this);
}

void cBaseEntity::LeaveZones()
{
    // The table may be gone before its entities: then there is nothing to leave.
    if (cZoneMan::IsLive(m_zones, m_zonesSerial))
        m_zones->RemEnt(m_zoneKeys, m_zoneKeyCount, this);
    m_zones = nullptr;
    m_zoneKeyCount = 0;
    // Every key goes back to -1, the state the constructor starts in.
    for (int32_t& k : m_zoneKeys)
        k = -1;
}

namespace {

const float kDegToRad = 0.017453292f;

// Rotation by the angle about the unit axis k, for row vectors.
tMatrix3 TurnMatrix(const tVector3& k, float degrees)
{
    // Rotation about unit axis k from cos, sin and 1 - cos. For k = (0,0,1) at 90°, c = 0, s = 1
    // and u = 1 give rows (0,-1,0), (1,0,0), (0,0,1).
    float t = degrees * kDegToRad;
    float c = std::cos(t), s = std::sin(t), u = 1.0f - c;
    float x = k.x, y = k.y, z = k.z;
    return tMatrix3{{{c + u * x * x, u * x * y - s * z, u * x * z + s * y},
                     {u * x * y + s * z, c + u * y * y, u * y * z - s * x},
                     {u * x * z - s * y, u * y * z + s * x, c + u * z * z}}};
}

tVector3 RowTimes(const tVector3& v, const tMatrix3& m)
{
    // The row vector times m: m's rows weighted by v's components, so (1,0,0) gives row 0.
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

void Turn(cBaseEntity& e, const tVector3& axis, tVector3& a, tVector3& b, float degrees)
{
    tMatrix3 turn = TurnMatrix(axis, degrees);
    // With a body, its orientation is multiplied by the turn and the axes are left alone; the next
    // Update copies them from the body.
    if (e.m_phys) {
        Mat3MulTo(e.m_phys->Orient(), turn);
        return;
    }
    // Without a body, the two other axes turn and the turning axis stays as it is.
    a = RowTimes(a, turn);
    b = RowTimes(b, turn);
}

}  // namespace

void cBaseEntity::Pitch(float degrees)
{
    // Turns X and Z about the Y axis.
    Turn(*this, m_axisY, m_axisX, m_axisZ, degrees);
}

void cBaseEntity::Yaw(float degrees)
{
    // Turns Y and Z about the X axis.
    Turn(*this, m_axisX, m_axisY, m_axisZ, degrees);
}

void cBaseEntity::Roll(float degrees)
{
    // Turns X and Y about the Z axis.
    Turn(*this, m_axisZ, m_axisX, m_axisY, degrees);
}

void cBaseEntity::SetOrientation(float pitch, float yaw, float roll)
{
    // Angles are in degrees. Yaw 90 with the others at 0 gives X = (0,0,-1), Y = (0,1,0), Z =
    // (1,0,0); all zero gives the identity.
    float p = pitch * kDegToRad, y = yaw * kDegToRad, r = roll * kDegToRad;
    float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
    m_axisX = {cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy};
    m_axisY = {cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy};
    m_axisZ = {cp * sy, -sp, cp * cy};
    // The world matrix is rebuilt straight from the pose, with no parent frame, and the body gets
    // the same orientation so Update does not overwrite it.
    m_world = tMatrix4{{{m_axisX.x, m_axisX.y, m_axisX.z, 0},
                        {m_axisY.x, m_axisY.y, m_axisY.z, 0},
                        {m_axisZ.x, m_axisZ.y, m_axisZ.z, 0},
                        {m_pos.x, m_pos.y, m_pos.z, 1}}};
    if (m_phys)
        m_phys->Orient() = tMatrix3{{{m_axisX.x, m_axisX.y, m_axisX.z},
                                     {m_axisY.x, m_axisY.y, m_axisY.z},
                                     {m_axisZ.x, m_axisZ.y, m_axisZ.z}}};
}

void cBaseEntity::AddRot(float x, float y, float z)
{
    // Takes effect only on an entity with a body.
    if (m_phys)
        m_phys->AddRotation(tVector3{x, y, z});
}

void cBaseEntity::SetLinearDumping(float d)
{
    if (m_phys)
        m_phys->linDamping = d;
}

void cBaseEntity::SetAngularDumping(float d)
{
    if (m_phys)
        m_phys->angDamping = d;
}

float cBaseEntity::GetLinearDumping()
{
    // Gives -1 without a body.
    return m_phys ? m_phys->linDamping : -1.0f;
}

float cBaseEntity::GetAngularDumping()
{
    return m_phys ? m_phys->angDamping : -1.0f;
}

float cBaseEntity::GetMaxSpeedByDamping()
{
    // Gives 0 without a body.
    return m_phys ? m_maxSpeed / m_phys->linDamping : 0.0f;
}

float cBaseEntity::GetAnimProgress()
{
    // Gives -99999 without a model or skeleton.
    return m_model && m_model->skeleton ? m_model->skeleton->progress : -99999.0f;
}

// Paths.

void cBaseEntity::AbortPath()
{
    // Ending a path clears the leg flags, marks it ended, empties it, and sets CTRL_PATH_RELEASE,
    // which LatentCare reads to end a script's wait.
    m_brainFlags &= ~uint32_t(BRAIN_LEG_NOW | BRAIN_LEG_8);
    m_brainFlags |= BRAIN_PATH_ENDED;
    m_ctrlFlags &= ~uint32_t(CTRL_LEG_1 | CTRL_LEG_2 | CTRL_PATH_10 | CTRL_PATH_8000 | CTRL_LEG_20000);
    m_ctrlFlags |= CTRL_PATH_RELEASE;
    m_pathIndex = 0;
    m_path.clear();
}

void cBaseEntity::WaitForPath()
{
    // The release flag is cleared first, so a path that ended before the wait does not release it
    // at once.
    m_latentKind = LATENT_PATH;
    m_latentActive = 1;
    m_ctrlFlags &= ~uint32_t(CTRL_PATH_RELEASE);
}

int cBaseEntity::LatentCare()
{
    // The base class's result stands unless a path wait is released here as well.
    int over = cBaseClass::LatentCare();
    if (m_latentKind == LATENT_PATH && (m_ctrlFlags & CTRL_PATH_RELEASE)) {
        m_latentActive = 0;
        over = 1;
    }
    return over;
}

namespace {

tVector3 UnitOrZero(tVector3 v)
{
    // A zero vector comes back unchanged, with no division.
    if (Vec3LengthSq(v) > 0.0f)
        Vec3Normalize(v);
    return v;
}

}  // namespace

void cBaseEntity::FlyOnPath()
{
    if (m_brainFlags & BRAIN_PATH_ENDED)
        return;
    int n = int(m_path.size());
    // Without BRAIN_LEG_NOW the path advances only on a valid leg whose target is no longer ahead
    // (m_toTarget · leg direction ≤ 0.001), so index 0 needs BRAIN_LEG_NOW to start.
    if (!(m_brainFlags & BRAIN_LEG_NOW)) {
        if (m_pathIndex < 1 || m_pathIndex >= n)
            return;
        tVector3 d = UnitOrZero(Vec3Sub(m_path[m_pathIndex], m_path[m_pathIndex - 1]));
        // The target point still lies ahead along the current leg.
        if (Vec3Dot(m_toTarget, d) > 0.001f)
            return;
    }
    // With three points at index 1, this moves to 2, aims at path[2] from path[1] with no next
    // leg; the next advance makes index 3 and AbortPath ends the path.
    ++m_pathIndex;
    if (m_pathIndex >= n) {
        AbortPath();
        return;
    }
    // The target object is dropped so UpdateInactive does not overwrite the new target point.
    SetTarget(nullptr);
    SetTargetPoint(m_path[m_pathIndex]);
    m_legStart = m_path[m_pathIndex - 1];
    if (m_pathIndex + 1 < n) {
        m_brainFlags |= BRAIN_NEXT_LEG;
        m_nextLeg = UnitOrZero(Vec3Sub(m_path[m_pathIndex + 1], m_path[m_pathIndex]));
    } else {
        m_brainFlags &= ~uint32_t(BRAIN_NEXT_LEG);
    }
    // The leg flags are reset for the new leg.
    m_ctrlFlags &= ~uint32_t(CTRL_LEG_800 | CTRL_LEG_20000);
    m_ctrlFlags |= CTRL_LEG_1 | CTRL_LEG_2;
    m_brainFlags &= ~uint32_t(BRAIN_LEG_NOW | BRAIN_LEG_8);
}

// Tasks.

int cBaseEntity::AddTask(int objectID)
{
    cObjRecord* r = ObjRecordOf(objectID);
    if (!r) {
        g_log.Print(LOG_TALVER, "Scripted object (cAITask): %d not found !\n", objectID);
        return -1;
    }
    // Only objects whose script class is based on cAITask are taken.
    if (!g_classManager->IsBasedOn(objectID, "cAITask")) {
        g_log.Print(LOG_TALVER, "All tasks must be inherited from cAITask !\n");
        return -1;
    }
    cBaseClass* task = r->ResolveNative();
    if (!m_tasks) {
        m_tasks = new std::vector<tTaskSlot>;
        m_tasks->reserve(8);
    }
    // A native task learns its parent.
    if (auto* t = dynamic_cast<iEntityTask*>(task))
        t->SetParent(this);
    // The serial is stored so GetTask can reject a reused ID.
    tTaskSlot slot = {objectID, task ? task->GetSerial() : 0};
    // Freed slots (id -1) are reused first, so indices stay stable: with tasks at 0, 1 and 2,
    // removing 1 and adding one gives index 1.
    for (size_t i = 0; i < m_tasks->size(); ++i)
        if ((*m_tasks)[i].id < 0) {
            (*m_tasks)[i] = slot;
            return int(i);
        }
    m_tasks->push_back(slot);
    return int(m_tasks->size()) - 1;
}

cBaseClass* cBaseEntity::GetTask(int index) const
{
    if (!m_tasks || index < 0 || index >= int(m_tasks->size()) || (*m_tasks)[index].id < 0)
        return nullptr;
    cObjRecord* r = ObjRecordOf((*m_tasks)[index].id);
    cBaseClass* task = r ? r->ResolveNative() : nullptr;
    // A record that is gone or a changed serial gives null.
    return task && task->GetSerial() == (*m_tasks)[index].serial ? task : nullptr;
}

void cBaseEntity::RemoveTask(int index)
{
    if (!m_tasks || index < 0 || index >= int(m_tasks->size()) || (*m_tasks)[index].id < 0)
        return;
    // The slot is only marked free; the vector never shrinks, so other indices keep their meaning.
    if (auto* t = dynamic_cast<iEntityTask*>(GetTask(index)))
        t->SetParent(nullptr);
    (*m_tasks)[index].id = -1;
}

// Scripts reach entities through these, in this order; methods that derived classes override
// are bound through their virtual slot.
cExportInf* cBaseEntity::ScrExport()
{
    // The export builds on cBaseClass's; if that fails, null is returned.
    cExportInf* inf = NewClassExport("cBaseClass");
    if (!inf)
        return nullptr;
    using tSetPos = void (cBaseEntity::*)(float, float, float);
    cExportKey* methods[] = {
        ExportFnc<&cBaseEntity::SetLinearDumping>("SetLinearDumping"),
        ExportFnc<&cBaseEntity::SetAngularDumping>("SetAngularDumping"),
        ExportFnc<&cBaseEntity::GetLinearDumping>("GetLinearDumping"),
        ExportFnc<&cBaseEntity::GetAngularDumping>("GetAngularDumping"),
        ExportFnc<static_cast<tSetPos>(&cBaseEntity::SetPos)>("SetPosition"),
        ExportFnc<&cBaseEntity::SetOrientation>("SetOrientation"),
        ExportFnc<&cBaseEntity::SetModel>("SetModel"),
        ExportFnc<&cBaseEntity::SetMass>("SetMass"),
        ExportFnc<&cBaseEntity::AddTask>("AddTask"),
        ExportFnc<&cBaseEntity::SetNodTarget>("SetNodTarget"),
        ExportFnc<&cBaseEntity::SetTargetID>("SetTargetID"),
        ExportFnc<&cBaseEntity::GetObjIdx>("GetObjIdx"),
        ExportFnc<&cBaseEntity::WillDie>("WillDie"),
        ExportFnc<&cBaseEntity::SetForceActive>("SetForceActive"),
        ExportFnc<&cBaseEntity::Pitch>("Pitch"),
        ExportFnc<&cBaseEntity::SetMaxSpeed>("SetMaxSpeed"),
        ExportFnc<&cBaseEntity::SetPitchSpd>("SetPitchSpd"),
        ExportFnc<&cBaseEntity::Yaw>("Yaw"),
        ExportFnc<&cBaseEntity::Roll>("Roll"),
        ExportFnc<&cBaseEntity::SetMaxHull>("SetMaxHull"),
        ExportFnc<&cBaseEntity::AddRot>("AddRot"),
        ExportFnc<&cBaseEntity::CreatePhysObj>("CreatePhys"),
        ExportFnc<&cBaseEntity::WaitForPath>("WaitForPath", 1),
        ExportFnc<&cBaseEntity::IsPathEnded>("IsPathEnded"),
        ExportFnc<&cBaseEntity::ScrAddBRFlag>("ScrAddBRFlag"),
    };
    // Methods are added in the array's order.
    AddFunctions(inf, methods);
    // The static activation helpers are exported as natives.
    ExportNative<&cBaseEntity::InactivateObject>("InactivateObject");
    ExportNative<&cBaseEntity::ActivateObject>("ActivateObject");
    // Scripts get these two brain flags by name.
    static const tConstRow constants[] = {
        {"BRAIN_FLAGS_NOBANCK", BRAIN_FLAGS_NOBANCK},
        {"BRAIN_FLAGS_NOALLIGNAX", BRAIN_FLAGS_NOALLIGNAX},
    };
    ExportConstants(constants);
    return inf;
}
