/*
 * Runs the level's world state and its per-frame work. The constructor creates the shared globals
 * (bullet manager, HUD block, radar list) if they are missing, and makes itself g_location when no
 * location is set. The destructor frees those globals only while it is still the current location.
 * AddLifeTime advances game time, then the camera, the AI pairs and the triggers, in that order;
 * Draw, BeforePlayerDraw and PostDraw render the sky, the three lens flare passes and the trigger
 * spheres. Factions and their symmetric status matrix decide which ships get AI pairs, and
 * UpdateAI reschedules each pair. Scripts reach all of this through ScrExport, and wait on
 * gEventFlags bits through WaitForEvent and LatentCare.
 */
#include "World/Location.h"
#include "World/ShipTemplates.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Render/LensFlare.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "World/Bullets.h"
#include "World/CameraControl.h"
#include "World/Entity.h"
#include "World/Targets.h"
#include "World/WorldHooks.h"
#include "World/ZoneMan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cLocation, cBaseClass)

cLocation* g_location = nullptr;
// Event bits: PostEvent ORs them in, the constructor clears them all, ChangeCam clears bit 1, and
// LatentCare only reads them.
int gEventFlags = 0;
cBaseEntity* g_viewEntity = nullptr;
_tInterfaceData* g_interfaceData = nullptr;
cBulletManager* g_bulletManager = nullptr;
// The requested camera mode; 2 is CAM_THIRD in the script constant table. The constructor sets
// camMode to CAM_FIRST, so the first UpdateCam sees 2 != 0 and replaces the default camera with
// Make(2).
int cthirdperson = 2;
int aidebug = 0;
// Every hook starts null, and each call site checks its hook before calling it.
tWorldHooks g_worldHooks = {};

namespace {

// In first-person view the player's own ship must never hide the sun from the lens flare.
struct tLensHookInstaller {
    // Runs during static initialization, so the occlusion callbacks are in place before any
    // location exists.
    tLensHookInstaller()
    {
        g_lensOcclusion.firstPersonViewer = []() -> void* { return cthirdperson == CAM_FIRST ? g_player : nullptr; };
        g_lensOcclusion.rayHit = [](const tVector3& start, const tVector3& direction, float length, int flags,
                                    void* skip) -> int {
            // With no location or zone manager yet, the ray test returns 0 without querying.
            if (!g_location || !g_location->zones)
                return 0;
            tZoneQuery query = {};
            // The skip pointer (the first-person player or null) is passed as the query's entity.
            query.entity = static_cast<cBaseEntity*>(skip);
            return g_location->zones->RayHit(start, direction, query, length, flags);
        };
    }
} s_lensHooks;

}  // namespace

// Breaks the build if the HUD block changes size: 16 named floats, 7 ammo floats and three 32-bit
// words make 26.
static_assert(sizeof(_tInterfaceData) == 26 * 4, "the HUD block is 26 four-byte fields");

// debugMin starts high and debugMax starts low, so the first ExtendDebugExtent replaces both.
// camera and freeAIPairs use nothrow new and may be null; the code that uses them checks for that.
cLocation::cLocation()
    : debugMin{9999999, 9999999, 9999999},
      debugMax{-9999999, -9999999, -9999999},
      debugCentre(g_vecZero),
      debugScale(1.0f),
      debugRect{},
      lensFlare(nullptr),
      camera(new (std::nothrow) cCameraControl),
      camMode(CAM_FIRST),
      eventMask(0),
      spawnPos(g_vecZero),
      spawnRot(g_vecZero),
      aiPairs(nullptr),
      freeAIPairs(new (std::nothrow) cIndexHeap(16, 16)),
      signals(nullptr),
      groups(nullptr),
      nrGroups(1),
      factions(nullptr),
      nrFactions(0),
      factionStatus(nullptr),
      levelFlags(0),
      zones(new cZoneMan()),
      nodes(nullptr),
      triggers(nullptr),
      trgPairs(nullptr),
      freeTrgPairs(nullptr),
      posted(nullptr),
      postCount(0),
      lastPlanetID(-1)
{
    // Game time restarts at zero for every location built, even one that does not become current.
    g_gameTime = 0.0f;
    // These two are made only when absent, so a second location shares the current one's bullet
    // manager and HUD block. calloc leaves every HUD field zero.
    if (!g_bulletManager)
        g_bulletManager = new (std::nothrow) cBulletManager;
    if (!g_interfaceData)
        g_interfaceData = static_cast<_tInterfaceData*>(std::calloc(1, sizeof(_tInterfaceData)));
    // Only the first location becomes current; a later one does not take over g_location.
    if (!g_location)
        g_location = this;
    cBaseEntity::CreateRadarList();
    gEventFlags = 0;
}

cLocation::~cLocation()
{
    // The shared globals belong to the current location: another one leaves them alone.
    bool current = g_location == this;
    if (current)
        g_location = nullptr;
    // zones, info nodes, trigger data, AI pairs and groups belong to this location and are freed
    // whether or not it is current.
    delete zones;
    ResetInfoNodes();
    DeleteTriggerData();
    delete freeAIPairs;
    delete signals;
    // The group and pair arrays own their elements, so each element is deleted before its array. A
    // removed pair leaves a null slot, and deleting null does nothing.
    if (groups)
        for (int i = 0; i <= groups->last; ++i)
            delete groups->items[i];
    delete groups;
    delete factions;
    if (aiPairs)
        for (int i = 0; i <= aiPairs->last; ++i)
            delete aiPairs->items[i];
    delete aiPairs;
    delete[] factionStatus;
    // Only the current location frees the shared globals. destroyHUD runs before the HUD block is
    // freed.
    if (current) {
        delete g_bulletManager;
        g_bulletManager = nullptr;
        delete g_shipTemplates;
        g_shipTemplates = nullptr;
        if (g_worldHooks.destroyHUD)
            g_worldHooks.destroyHUD();
        cBaseEntity::DeleteRadarList();
        std::free(g_interfaceData);
        g_interfaceData = nullptr;
    }
    delete lensFlare;
    delete camera;
}

void cLocation::Spawn()
{
    // Spawn only starts the HUD, through its hook when one is set.
    if (g_worldHooks.initHUD)
        g_worldHooks.initHUD();
}

void cLocation::Draw()
{
    if (!g_render)
        return;
    // The sky is drawn and all batches are flushed before the main lens pass, so the flare lands
    // on top of the sky.
    sky.Draw();
    g_render->FlushAll(0);
    if (lensFlare)
        lensFlare->Draw(LENS_PASS_MAIN);
    // Trigger spheres are drawn only while rdrawtriggers is set and at least one trigger exists.
    // Null trigger slots are skipped, and the lines are flushed once after the loop.
    if (rdrawtriggers && triggers && triggers->last >= 0) {
        // The spheres are in world space, whatever the last draw left as the world matrix.
        static const tMatrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        g_render->SetWorldMat(identity);
        for (int i = 0; i <= triggers->last; ++i)
            if (triggers->items[i])
                triggers->items[i]->DrawDebug();
        g_render->FlushLines3D();
    }
}

void cLocation::BeforePlayerDraw()
{
    // The second of three lens passes: main in Draw, this one before the player, and the last in
    // PostDraw.
    if (lensFlare && g_render)
        lensFlare->Draw(LENS_PASS_BEFORE_PLAYER);
}

void cLocation::PostDraw()
{
    if (lensFlare && g_render)
        lensFlare->Draw(LENS_PASS_POST);
}

void cLocation::CreateLensFlare()
{
    // Made on first use with plain new, so SetSun, SetLensShader and AddLens can dereference the
    // flare afterwards.
    if (!lensFlare)
        lensFlare = new cLensFlare;
}

// Grows the box on each axis on its own. Right after a reset, the point (10,0,-5) makes min and
// max both (10,0,-5).
void cLocation::ExtendDebugExtent(const tVector3& p)
{
    debugMin = {std::fmin(debugMin.x, p.x), std::fmin(debugMin.y, p.y), std::fmin(debugMin.z, p.z)};
    debugMax = {std::fmax(debugMax.x, p.x), std::fmax(debugMax.y, p.y), std::fmax(debugMax.z, p.z)};
}

void cLocation::DrawAIDebug()
{
    // Draws nothing without factions or a renderer.
    if (!factions || !g_render)
        return;
    // Pending 2D work under the old shader is flushed, then shader2D is set to -1 for the
    // untextured backdrop.
    if (g_render->shader2D != -1) {
        g_render->Flush2D();
        g_render->shader2D = -1;
    }
    const tPoint2 uv = {0, 0};
    const uint32_t shade = 0xAF000000u;
    // Two triangles fill the square from (5,5) to (405,405); the same square becomes debugRect,
    // which DrawDebugDart clips against.
    g_render->DrawTriangle2D({5, 5}, uv, {405, 5}, uv, {405, 405}, uv, shade, 1.0f);
    g_render->DrawTriangle2D({5, 5}, uv, {405, 405}, uv, {5, 405}, uv, shade, 1.0f);
    g_render->Flush2D();
    debugRect[0] = debugRect[1] = 5;
    debugRect[2] = debugRect[3] = 405;
    float wx = debugMax.x - debugMin.x, wz = debugMax.z - debugMin.z;
    tVector3 centre = Vec3Scale(Vec3Add(debugMin, debugMax), 0.5f);
    // The map recentres only when the box centre moves more than 500 units in x or z, and the
    // scale changes only then. For a 1800-unit width: trunc(3.6)=3, so s=(3+1)*500+500=2500 and
    // debugScale=400/2500=0.16.
    if (std::fabs(centre.x - debugCentre.x) > 500 || std::fabs(centre.z - debugCentre.z) > 500) {
        debugCentre = centre;
        float s = (std::trunc(std::fmax(wx, wz) * 0.002f) + 1) * 500 + 500;
        debugScale = 400 / s;
    }
    // The box is reset after it is used, so whatever ExtendDebugExtent collects from here on
    // shapes the next call.
    debugMin = {9999999, 9999999, 9999999};
    debugMax = {-9999999, -9999999, -9999999};
    if (g_classManager)
        for (int i = 0; i <= g_classManager->LastIndex(); ++i)
            if (cObjRecord* r = g_classManager->GetObject(i))
                if (cBaseClass* o = r->ResolveNative(); o && o != this)
                    o->DrawAIDebug();
    g_render->FlushLines();
}

namespace {

tPoint2 MapPoint(const cLocation& l, const tVector3& p)
{
    // Maps world x and z to map pixels around 205, the middle of 5..405. With centre (0,0) and
    // scale 0.16, x=1000, z=-500 maps to (365,125).
    return {(p.x - l.debugCentre.x) * l.debugScale + 205, (p.z - l.debugCentre.z) * l.debugScale + 205};
}

tPoint2 Offset(const tPoint2& p, float hx, float hz, float k)
{
    // Moves p by k times the map-plane vector (hx,hz).
    return {p.x + hx * k, p.y + hz * k};
}

}  // namespace

void cLocation::DrawDebugObject(const tVector3& position, const tVector3& direction, int colour, float size, int kind)
{
    if (!g_render)
        return;
    const uint32_t c = uint32_t(colour);
    // The size is scaled to pixels, then raised to a per-kind minimum: kind 1 to 5, kind 2 to 10,
    // kind 3 to 1.5. Other kinds have no minimum. Size 20 at scale 0.16 gives 3.2, which kind 1
    // raises to 5.
    float d = debugScale * size;
    const float least[] = {0, 5, 10, 1.5f};
    if (kind >= 1 && kind <= 3 && d < least[kind])
        d = least[kind];
    tPoint2 p = MapPoint(*this, position);
    // A nearly vertical direction has no heading in the map plane, so a plus sign is drawn
    // instead.
    if (std::fabs(direction.y) > 0.99f) {
        g_render->DrawLine2D({p.x - d, p.y}, {p.x + d, p.y}, c, 1.0f);
        g_render->DrawLine2D({p.x, p.y - d}, {p.x, p.y + d}, c, 1.0f);
        return;
    }
    tVector3 h = {direction.x, 0, direction.z};
    Vec3Normalize(h);
    // (sx,sz) is the heading turned a quarter turn in the map plane; at() moves hk along the
    // heading and sk along that side direction.
    float sx = h.z, sz = -h.x;
    auto at = [&](float hk, float sk) { return tPoint2{p.x + h.x * hk + sx * sk, p.y + h.z * hk + sz * sk}; };
    if (kind == 3) {
        // A square turned with the heading; (i+1)&3 joins corner 3 back to corner 0.
        tPoint2 q[4] = {at(d, d), at(d, -d), at(-d, -d), at(-d, d)};
        for (int i = 0; i < 4; ++i)
            g_render->DrawLine2D(q[i], q[(i + 1) & 3], c, 1.0f);
        return;
    }
    tPoint2 tip = at(d, 0);
    // The arrow has a crossbar at the tail, a shaft to the tip, and two barbs from the midpoint to
    // the tip.
    g_render->DrawLine2D(at(-d, -d / 2), at(-d, d / 2), c, 1.0f);
    g_render->DrawLine2D(at(-d, 0), tip, c, 1.0f);
    g_render->DrawLine2D(at(0, d / 2), tip, c, 1.0f);
    g_render->DrawLine2D(at(0, -d / 2), tip, c, 1.0f);
}

void cLocation::DrawDebugDart(const tVector3& from, const tVector3& to, int colour)
{
    if (!g_render)
        return;
    tVector3 dir = Vec3Sub(to, from);
    Vec3Normalize(dir);
    // Nearly vertical darts are skipped, because their map heading would be undefined.
    if (std::fabs(dir.y) > 0.99f)
        return;
    tPoint2 s = MapPoint(*this, from), e = MapPoint(*this, to);
    auto inside = [&](const tPoint2& p) {
        return p.x >= debugRect[0] && p.x <= debugRect[2] && p.y >= debugRect[1] && p.y <= debugRect[3];
    };
    // The dart is not clipped: it is drawn only when both ends fall inside debugRect.
    if (!inside(s) || !inside(e))
        return;
    tVector3 h = {dir.x, 0, dir.z};
    Vec3Normalize(h);
    const uint32_t c = uint32_t(colour);
    g_render->DrawLine2D(s, e, c, 1.0f);
    // The head sits 3 pixels back from the end, with barbs 3 pixels to each side.
    tPoint2 back = Offset(e, h.x, h.z, -3);
    g_render->DrawLine2D(e, Offset(back, h.z, -h.x, 3), c, 1.0f);
    g_render->DrawLine2D(e, Offset(back, h.z, -h.x, -3), c, 1.0f);
}

void cLocation::AddLifeTime(float dt)
{
    TRACE_BEGIN("cLocation::AddLifeTime");
    // Time advances first, so bullets, camera, AI and triggers all see this frame's g_gameTime.
    m_lifeTime += dt;
    g_gameTime += dt;
    if (g_bulletManager)
        g_bulletManager->Update(dt);
    UpdateCam(dt);
    UpdateAI(dt);
    UpdateTriggers(dt);
    TRACE_END;
}

int cLocation::LatentCare()
{
    int over = 0;
    // Releases the wait as soon as any bit of eventMask is set. With mask 6 and flags 4 the wait
    // ends. The bits are not cleared here.
    if (m_latentKind == LATENT_EVENT && (gEventFlags & eventMask)) {
        m_latentActive = 0;
        over = 1;
    }
    return cBaseClass::LatentCare() | over;
}

void cLocation::WaitForEvent(int mask)
{
    // A zero mask is ignored, because no bit could ever match and the wait would never end.
    if (!mask)
        return;
    eventMask = mask;
    m_latentKind = LATENT_EVENT;
    m_latentActive = 1;
}

void cLocation::PostEvent(int mask)
{
    gEventFlags |= mask;
}

void cLocation::SetSkyShaders(const char* f0, const char* f1, const char* f2, const char* f3, const char* f4,
                              const char* f5)
{
    const char* names[6] = {f0, f1, f2, f3, f4, f5};
    for (int i = 0; i < 6; ++i) {
        // A null name, a missing shader manager or an unknown shader gives face i shader 0.
        int id = g_shaderManager && names[i] ? g_shaderManager->GetShaderID(names[i]) : -1;
        cSkyBox::SetShader(i, id < 0 ? 0 : id);
    }
}

void cLocation::SetSpawn(float x, float y, float z)
{
    // Leaves spawnRot as it was.
    spawnPos = {x, y, z};
}

void cLocation::SetFullSpawn(const tVector3& position, const tVector3& orientation)
{
    spawnPos = position;
    spawnRot = orientation;
}

void cLocation::SetSun(float x, float y, float z)
{
    CreateLensFlare();
    lensFlare->sun = {x, y, z};
}

void cLocation::SetLensShader(const char* name)
{
    CreateLensFlare();
    lensFlare->SetShader(name);
}

void cLocation::AddLens(float position, float halfWidth, float halfHeight, float uMin, float vMin, float uMax,
                        float vMax, float alpha, int flags, int colour)
{
    CreateLensFlare();
    // The colour's top eight bits are forced on before it is passed, so a script value of
    // 0x00FFFFFF arrives as 0xFFFFFFFF.
    lensFlare->AddLens(position, halfWidth, halfHeight, uMin, vMin, uMax, vMax, alpha, flags,
                       (int)((uint32_t)colour | 0xFF000000u));
}

void cLocation::UpdateCam(float)
{
    // The camera is rebuilt only when the requested mode differs from camMode, or when there is no
    // camera.
    if (cthirdperson == camMode && camera)
        return;
    cCameraControl* next = cCameraControl::Make(cthirdperson);
    // If Make fails, the old camera and camMode stay, so the next frame tries again.
    if (!next)
        return;
    camMode = cthirdperson;
    if (camera)
        next->TakeOver(*camera);
    delete camera;
    camera = next;
}

void cLocation::CamDist(float d)
{
    // Static, so it changes the current location's camera, which need not be this one.
    if (g_location && g_location->camera)
        g_location->camera->nearDist = d;
}

void cLocation::ChangeCam(int mode, float x, float y, float z, float a, float b, float c, float speed, int targetID,
                          int flags)
{
    // Changing the camera clears event bit 1.
    gEventFlags &= ~1;
    // CAM_FLAG_INHTIP keeps the current mode; each of the other INH flags keeps the matching
    // camera setting.
    if (!(flags & CAM_FLAG_INHTIP)) {
        cthirdperson = mode;
        UpdateCam(0.0f);
    }
    if (!camera)
        return;
    if (!(flags & CAM_FLAG_INHPOS))
        camera->position = {x, y, z};
    if (!(flags & CAM_FLAG_INHDST))
        camera->SetParam1(tVector3{a, b, c});
    if (!(flags & CAM_FLAG_INHSPD))
        camera->SetParam2(speed);
    if (targetID < 0) {
        g_viewEntity = g_player;
    } else {
        cBaseEntity* e = EntityByID(targetID);
        // An invalid target is logged and the call returns, leaving g_viewEntity and the camera's
        // entity unchanged.
        if (!e || !g_classManager->IsBasedOn(targetID, "cBaseEntity")) {
            g_log.Print(LOG_TALVER, "Invalid camera target (not inherited from cBaseEntity) !\n");
            return;
        }
        // A dying target falls back to the player.
        g_viewEntity = (e->m_flags & ENTF_DYING) ? g_player : e;
    }
    camera->SetEntity(g_viewEntity);
}

void cLocation::SetNrFactions(int n)
{
    // The count is a byte: the matrix is sized from what is stored, so it always matches.
    nrFactions = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    delete[] factionStatus;
    // Resizing zeroes every entry, so all factions become FAC_ST_FRIENDS and earlier
    // SetFactionStatus calls are lost. n=300 is clamped to 255, which gives 65025 bytes.
    factionStatus = new (std::nothrow) uint8_t[size_t(nrFactions) * nrFactions]();
}

void cLocation::SetNrGroups(int n)
{
    // The byte cast wraps, so 256 stores 0. AddGroup turns 0 into 1 before using it as the initial
    // capacity.
    nrGroups = static_cast<uint8_t>(n);
}

void cLocation::SetFactionStatus(int a, int b, int status)
{
    if (a < 0 || b < 0 || a >= nrFactions || b >= nrFactions || !factionStatus) {
        g_log.Print(LOG_SYSTEM, "Faction ID ot of range !\n");
        return;
    }
    // Both mirror entries are written, so the matrix stays symmetric; the status is cut to a byte.
    factionStatus[a * nrFactions + b] = static_cast<uint8_t>(status);
    factionStatus[b * nrFactions + a] = static_cast<uint8_t>(status);
}

int cLocation::GetFactionStatus(int a, int b) const
{
    // Out-of-range IDs or a missing matrix count as friends, so CreatePairs makes no pair for
    // them.
    if (a < 0 || b < 0 || a >= nrFactions || b >= nrFactions || !factionStatus)
        return FAC_ST_FRIENDS;
    return factionStatus[a * nrFactions + b];
}

void cLocation::AddFaction(iWorldFaction* faction)
{
    if (!faction)
        return;
    if (!factions)
        factions = new (std::nothrow) cPtrArray<iWorldFaction>(2, 1);
    // Room is checked against nrFactions, so SetNrFactions must come first. With 3 factions, the
    // third add passes (1+1 < 3), and the fourth is refused (2+1 >= 3).
    if (!factions || factions->last + 1 >= nrFactions) {
        g_log.Print(LOG_SYSTEM, "TOO MANY FACTIONS (last faction not added) !\n");
        return;
    }
    // The faction's array index becomes its number.
    faction->SetNumber(factions->Append(faction));
}

void cLocation::AddFighter(int faction, cBaseEntity* ship)
{
    if (!factions || faction < 0 || faction > factions->last || !factions->items[faction])
        return;
    factions->items[faction]->AddFighter(ship);
    // The ship is added to its faction before CreatePairs, so the faction lists already hold it.
    CreatePairs(ship);
}

void cLocation::AddCapital(int faction, cBaseEntity* ship)
{
    if (!factions || faction < 0 || faction > factions->last || !factions->items[faction])
        return;
    factions->items[faction]->AddCapital(ship);
    CreatePairs(ship);
}

iWorldGroup* cLocation::AddGroup(const char* name, int ships, const char* target, int event, int flag,
                                 const char* activator)
{
    // Groups need the makeGroup hook. Names are not checked for duplicates; the name lookup
    // returns the first match.
    if (!name || !g_worldHooks.makeGroup)
        return nullptr;
    if (!groups) {
        if (!nrGroups)
            nrGroups = 1;
        // nrGroups only sets the initial capacity; Append can grow past it.
        groups = new (std::nothrow) cPtrArray<iWorldGroup>(nrGroups, 1);
        if (!groups)
            return nullptr;
    }
    iWorldGroup* g = g_worldHooks.makeGroup(name, ships, target, event, activator);
    if (!g)
        return nullptr;
    int id = groups->Append(g);
    g->Registered(id, flag);
    g_log.Print(LOG_TALVER, "Adding group %s (id %i, Ships %i)!\n", name, id, ships);
    return g;
}

int cLocation::AddToGroup(int group, cBaseEntity* ship)
{
    iWorldGroup* g = GetGroup(group);
    return g ? g->AddEntity(ship) : -1;
}

iWorldGroup* cLocation::GetGroup(const char* name)
{
    if (!name || !groups)
        return nullptr;
    for (int i = 0; i <= groups->last; ++i)
        if (const char* n = groups->items[i]->GetName(); n && std::strcmp(n, name) == 0)
            return groups->items[i];
    return nullptr;
}

iWorldGroup* cLocation::GetGroup(int index)
{
    return groups && index >= 0 && index <= groups->last ? groups->items[index] : nullptr;
}

cBaseEntity* cLocation::GetShip(const char* name)
{
    if (!name || !factions)
        return nullptr;
    for (int i = 0; i <= factions->last; ++i)
        if (cBaseEntity* s = factions->items[i] ? factions->items[i]->FindShip(name) : nullptr)
            return s;
    return nullptr;
}

int cLocation::IsPair(cBaseEntity* a, cBaseEntity* b)
{
    if (!aiPairs)
        return 0;
    for (int i = 0; i <= aiPairs->last; ++i)
        if (tAIPair* p = aiPairs->items[i]; p && ((p->a == a && p->b == b) || (p->a == b && p->b == a)))
            return 1;
    return 0;
}

void cLocation::CreatePairs(cBaseEntity* ship)
{
    // Trigger pairs are made for any entity; AI pairs only for an iWorldShip.
    AddShipTriggerPairs(ship);
    iWorldShip* s = dynamic_cast<iWorldShip*>(ship);
    if (!s || !factions)
        return;
    if (!aiPairs && !(aiPairs = new (std::nothrow) cPtrArray<tAIPair>(512, 256)))
        return;
    int f = s->FactionNumber();
    for (int i = 0; i <= factions->last; ++i) {
        // Pairs are made only with ships of other factions whose status toward this ship's faction
        // is FAC_ST_ENEMY.
        if (i == f || GetFactionStatus(i, f) != FAC_ST_ENEMY || !factions->items[i])
            continue;
        cPtrArray<cBaseEntity>* lists[2] = {factions->items[i]->Fighters(), factions->items[i]->Capitals()};
        for (int l = 0; l < 2; ++l) {
            if (!lists[l])
                continue;
            for (int k = 0; k <= lists[l]->last; ++k) {
                cBaseEntity* b = lists[l]->items[k];
                iWorldShip* bs = dynamic_cast<iWorldShip*>(b);
                // IsPair stops a second call for the same ship from making duplicate pairs.
                if (!b || b == ship || IsPair(ship, b))
                    continue;
                // A new pair gets its first update one second from now.
                tAIPair* p = new (std::nothrow) tAIPair{ship, b, Vec3LengthSq(Vec3Sub(ship->m_pos, b->m_pos)),
                                                       g_gameTime + 1.0f, 0};
                if (!p)
                    return;
                p->flags = uint8_t((s->IsCapital() ? AIPAIR_CAPITAL_A : 0) | (l == 1 ? AIPAIR_CAPITAL_B : 0));
                // Freed IDs are reused before the array grows, so the IDs the ships hold stay
                // valid and small.
                int id = freeAIPairs ? freeAIPairs->Pop() : -1;
                if (id >= 0)
                    aiPairs->items[id] = p;
                else
                    id = aiPairs->Append(p);
                // Both ships record the pair ID; RemovePair does not take it back from them.
                s->AddPair(id);
                if (bs)
                    bs->AddPair(id);
            }
        }
    }
}

int cLocation::RemovePair(int id)
{
    if (!aiPairs || id < 0 || id > aiPairs->last) {
        g_log.Print(LOG_SYSTEM, "RemovePair: ID out of range !\n");
        return 0;
    }
    if (!aiPairs->items[id]) {
        g_log.Print(LOG_SYSTEM, "RemovePair: ID allready removed !\n");
        return 0;
    }
    delete aiPairs->items[id];
    aiPairs->items[id] = nullptr;
    // The ID goes back on the free heap for CreatePairs to reuse.
    if (freeAIPairs)
        freeAIPairs->Push(id);
    return 1;
}

void cLocation::UpdateAI(float)
{
    if (!aiPairs)
        return;
    for (int i = 0; i <= aiPairs->last; ++i) {
        tAIPair* p = aiPairs->items[i];
        // Only due pairs are updated; removed pairs are null and skipped.
        if (!p || p->nextTime > g_gameTime)
            continue;
        p->distSq = Vec3LengthSq(Vec3Sub(p->a->m_pos, p->b->m_pos));
        iWorldShip* a = dynamic_cast<iWorldShip*>(p->a);
        iWorldShip* b = dynamic_cast<iWorldShip*>(p->b);
        float da = a ? a->UpdateAIPair(p) : 100.0f;
        float db = b ? b->UpdateAIPair(p) : 100.0f;
        // Each ship returns a delay, and a non-ship side counts as 100. The sooner delay wins: 0.5
        // and 2 schedule the next update 0.5 later.
        p->nextTime = g_gameTime + (da < db ? da : db);
    }
}

cBaseEntity* cLocation::GetNextTarget(cBaseEntity* current)
{
    if (!factions || factions->last < 0)
        return nullptr;
    int nf = factions->last + 1;
    int startFaction = 0, startIndex = 0;
    bool startCapital = false;
    // A non-ship current starts at faction 0 with startIndex 0, so pass 0 begins at fighter 1.
    // Fighter 0 is reached on the last pass.
    iWorldShip* cs = current && (current->m_flags & ENTF_SHIP) ? dynamic_cast<iWorldShip*>(current) : nullptr;
    if (cs) {
        startFaction = cs->FactionNumber();
        startIndex = cs->FactionIndex();
        startCapital = cs->IsCapital() != 0;
        if (startFaction < 0 || startFaction >= nf)
            startFaction = 0;
    } else {
        current = nullptr;
    }
    // Eligible means non-null and without ENTF_INACTIVE.
    auto eligible = [](cBaseEntity* e) { return e && !(e->m_flags & ENTF_INACTIVE); };
    // The start faction once from the entry after the start, then every faction once more.
    for (int pass = 0; pass <= nf; ++pass) {
        int f = (startFaction + pass) % nf;
        iWorldFaction* fac = factions->items[f];
        if (!fac)
            continue;
        cPtrArray<cBaseEntity>* fighters = fac->Fighters();
        cPtrArray<cBaseEntity>* capitals = fac->Capitals();
        bool passedStart = false;
        if (pass > 0 || !startCapital) {
            int from = pass == 0 ? startIndex + 1 : 0;
            if (fighters)
                for (int i = from; i <= fighters->last; ++i) {
                    if (eligible(fighters->items[i]))
                        return fighters->items[i];
                    passedStart |= f == startFaction && i == startIndex;
                }
        }
        int from = pass == 0 && startCapital ? startIndex + 1 : 0;
        if (capitals)
            for (int i = from; i <= capitals->last; ++i) {
                if (eligible(capitals->items[i]))
                    return capitals->items[i];
                passedStart |= f == startFaction && i == startIndex;
            }
        if (f == startFaction && passedStart)
            break;
    }
    // With nothing eligible, the current ship is returned, or null if it was not a ship.
    return current;
}

void cLocation::AddSignalEnt(cBaseClass* object)
{
    if (!object)
        return;
    if (!signals && !(signals = new (std::nothrow) cPtrArray<cBaseClass>(16, 2)))
        return;
    // An object is listed only once, and adding marks it as signaling.
    for (int i = 0; i <= signals->last; ++i)
        if (signals->items[i] == object)
            return;
    object->SetAsSignaling(1);
    signals->Append(object);
}

void cLocation::RemSignalEnt(cBaseClass* object)
{
    if (!signals)
        return;
    for (int i = 0; i <= signals->last; ++i)
        if (signals->items[i] == object) {
            // Unmarks the object before removing it.
            object->SetAsSignaling(0);
            signals->Remove(i);
            return;
        }
}

void cLocation::ProcessSignals(cBaseEntity* entity)
{
    if (!entity || !signals)
        return;
    for (int i = 0; i <= signals->last; ++i)
        signals->items[i]->DoSignal(entity);
}

void cLocation::SetLevelFlag(int bits)
{
    if (!g_location) {
        g_log.Print(LOG_SYSTEM, "Current level (location) not found!\n");
        return;
    }
    // Static: the bits are ORed into the current location, not this one.
    g_location->levelFlags |= bits;
}

int cLocation::GetElement(const char* name)
{
    if (!name || !*name || !g_location)
        return -1;
    cBaseEntity* s = g_location->GetShip(name);
    // Returns the ship's object ID, or -1 for an empty name or no match.
    return s ? s->m_objectID : -1;
}

int cLocation::GetObject(const char* name)
{
    if (!name || !*name || !g_classManager)
        return -1;
    int index = -1;
    return g_classManager->FindObject(name, &index, 0) ? index : -1;
}

void cLocation::Speak(const char* speaker, const char* text, const char* sound, int colour, float delay, int flags,
                      int extra)
{
    if (g_location)
        g_location->DoSpeak(g_location->GetShip(speaker), text, sound, colour, delay, flags, extra);
}

void cLocation::DoSpeak(cBaseEntity* speaker, const char* text, const char* sound, int colour, float delay, int flags,
                        int extra)
{
    if (!text)
        return;
    // Longer text is cut to fit 260 bytes. A speaker with no name still gets the ": " prefix.
    char line[260];
    const char* who = speaker ? speaker->GetName() : nullptr;
    if (speaker)
        std::snprintf(line, sizeof line, "%s: %s", who ? who : "", text);
    else
        std::snprintf(line, sizeof line, "%s", text);
    if (g_worldHooks.postMessage)
        g_worldHooks.postMessage(line, sound, colour, delay, flags, extra);
}

cExportInf* cLocation::ScrExport()
{
    // Exports under the base class name, then adds methods, static natives, the event word and
    // constants.
    cExportInf* inf = NewClassExport("cBaseClass");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cLocation::SetSkyShaders>("SetSkyShaders"),
        ExportFnc<&cLocation::SetSpawn>("SetSpawn"),
        ExportFnc<&cLocation::SetSun>("SetSun"),
        ExportFnc<&cLocation::AddLens>("AddLens"),
        ExportFnc<&cLocation::SetLensShader>("SetLensShader"),
        ExportFnc<&cLocation::AddPlanet>("AddPlanet"),
        ExportFnc<&cLocation::ChangeCam>("ChangeCam"),
        ExportFnc<&cLocation::WaitForEvent>("WaitForEvent", 1),
        ExportFnc<&cLocation::SetNrFactions>("SetNrFactions"),
        ExportFnc<&cLocation::SetNrGroups>("SetNrGroups"),
        ExportFnc<&cLocation::SetFactionStatus>("SetFactionStatus"),
        ExportFnc<&cLocation::LoadInfoNodes>("LoadInfoNodes"),
        ExportFnc<&cLocation::SetNodSpawn>("SetNodSpawn"),
        ExportFnc<&cLocation::SetIDSpawn>("SetIDSpawn"),
    };
    AddFunctions(inf, methods);
    ExportNative<&cLocation::SetLevelFlag>("SetLevelFlag");
    ExportNative<&cLocation::CamDist>("camdist");
    ExportNative<&cLocation::GetElement>("GetElement");
    ExportNative<&cLocation::GetObject>("GetObject");
    ExportNative<&cLocation::TriggerEvent>("TriggerEvent");
    ExportNative<&cLocation::PostTrigger>("PostTrigger");
    ExportNative<&cLocation::Speak>("Speak");
    ExportVar("gEventFlags", &gEventFlags);
    // The FAC_ST and CAM_FLAG values repeat the header enums, so a change to either side must be
    // made in both.
    static const tConstRow constants[] = {
        {"LEVEL_FLAG_MENU", 1},         {"CAM_FIRST", 0},          {"CAM_FOLLOW", 1},
        {"CAM_THIRD", 2},               {"CAM_FIX", 3},            {"CAM_SLIDE", 4},
        {"CAM_ROTATE", 5},              {"LEV_CAMERA", 1},         {"LEV_LANDIN", 2},
        {"LEV_DEPART", 4},              {"FAC_ST_FRIENDS", 0},     {"FAC_ST_ENEMY", 1},
        {"CAM_FLAG_INHPOS", 1},         {"CAM_FLAG_INHTIP", 2},    {"CAM_FLAG_INHDST", 4},
        {"CAM_FLAG_INHSPD", 8},         {"CAM_FLAG_INHENT", 16},   {"LENSF_ATMOSPHERIC", 1},
        {"LENSF_FADEBYDOT", 2},         {"LENSF_SCALEBYDOT", 4},   {"LENSF_FADEBYPOW", 8},
        {"LENSF_SCALEBYPOW", 16},       {"LENSF_ONLYPLAYER", 32},  {"ENTUSE_ORDER_DEFEND", 2000},
        {"ENTUSE_ORDER_ATTACK", 2001},
    };
    ExportConstants(constants);
    return inf;
}
