// The AI brain of a ship: its orders (patrol, path, attack, formation), the targets it picks
// from the location's AI pairs, the wingman's leash and the defence of its leader.
#include "Core/Log.h"
#include "Script/Runtime/ClassManager.h"
#include "Ships/AIGroup.h"
#include "Ships/Faction.h"
#include "Ships/Ships.h"
#include "World/Location.h"
#include "World/ZoneMan.h"

#include <algorithm>
#include <cmath>

namespace {

// Reset value of targetDistSq: after AbortTarget, any pair within the attack or formation range is
// near enough to become the target.
constexpr float kFarSq = 9999999.0f;
// Every call of cObjShip::UpdateAIPair returns this delay, whatever it decides.
constexpr float kPairDelay = 5.0f;
// Indexed by faction number; DrawAIDebug refuses factions of 10 and above before it reads this
// table.
const uint32_t kFactionColours[10] = {0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF,
                                      0xFF00FFFF, 0xFF7F7FFF, 0xFFFF7F7F, 0xFF7FFF7F, 0xFF7F00FF};

bool Dying(const cBaseEntity* e) { return (e->m_flags & ENTF_DYING) != 0; }

float DistSq(const cBaseEntity* a, const cBaseEntity* b) { return Vec3LengthSq(Vec3Sub(a->m_pos, b->m_pos)); }

// The faction of a ship, or -1 for an entity that is none.
int FactionOf(cBaseEntity* e)
{
    auto* s = dynamic_cast<iWorldShip*>(e);
    return s ? s->FactionNumber() : -1;
}

// An entity without a model counts as size 0, whatever its radius holds.
float ModelSize(const cBaseEntity* e) { return e->m_model ? e->m_radius : 0.0f; }

bool HasFactionTable() { return g_location && g_location->factionStatus; }

// Any nonzero faction status counts as hostile; with no location, no two factions are enemies.
bool Enemies(int a, int b) { return g_location && g_location->GetFactionStatus(a, b) != 0; }

cAIGroup* GroupAt(int index)
{
    // A negative index, a missing location or a group that is not a cAIGroup all yield null, so
    // callers test one pointer.
    return g_location && index >= 0 ? dynamic_cast<cAIGroup*>(g_location->GetGroup(index)) : nullptr;
}

tAIPair* PairAt(int id)
{
    cPtrArray<tAIPair>* list = g_location ? g_location->aiPairs : nullptr;
    // Ids run from 0 to last inclusive; an id out of that range or a missing list yields null.
    return list && id >= 0 && id <= list->last ? list->items[id] : nullptr;
}

}  // namespace

cObjShip* cObjShip::Leader()
{
    // When the reference no longer returns the stored pointer, both are cleared, so every caller
    // that goes through Leader() sees null rather than a stale leader.
    if (leader && leaderRef.Get() != leader) {
        leader = nullptr;
        leaderRef.Clear();
    }
    return leader;
}

// The attacker of a leader that was hit, when the wingman should answer it.
static cBaseEntity* LeaderAttacker(cObjShip* self, cObjShip* lead)
{
    // Only a leader of a friendly side that carries the damaged flag is defended, and only when
    // the location has a faction table to judge sides by.
    if (!HasFactionTable() || Enemies(self->faction, lead->faction) || !(lead->m_brainFlags & BRAIN_DAMAGED))
        return nullptr;
    cBaseEntity* a = lead->GetLastAttacker();
    // The attacker must be alive and hostile to this wingman's own faction, not just to the
    // leader.
    return a && !Dying(a) && Enemies(self->faction, FactionOf(a)) ? a : nullptr;
}

void cObjShip::StartAttack()
{
    // Players and wingmen ignore the order; a wingman's fights go through FlyFormation.
    if ((m_ctrlFlags & SHIPCTRL_PLAYER) || aiMode == AIMODE_FORMATION)
        return;
    GetATarget();
    aiMode = AIMODE_ATTACK;
    // Set one second in the past, so the next obstacle check falls due at once.
    nextObstacleCheck = g_gameTime - 1.0f;
}

void cObjShip::StartFormation(cObjShip* lead)
{
    // Null, the current leader and the ship itself are ignored; a different leader first releases
    // the old one through StopFormation.
    if (!lead || lead == Leader() || lead == this)
        return;
    if (leader)
        StopFormation();
    leader = lead;
    leaderRef.Set(lead);
    tVector3 d = Vec3Sub(m_pos, lead->m_pos);
    float m = std::sqrt(Vec3LengthSq(d));
    float own = ModelSize(this);
    float theirs = ModelSize(lead);
    // The slot lies at least 15 own sizes out and clears the leader's size by three own sizes: own
    // 10 and leader 200 give max(230, 150) = 230; own 10 and leader 50 give 150.
    float r = std::max(theirs + 3.0f * own, 15.0f * own);
    // Coincident ships leave d at zero, so the slot sits on the leader's position.
    if (m > 0.0f)
        d = Vec3Scale(d, r / m);
    // Stored in the leader's own axes so that FlyFormation can rebuild the slot as the leader
    // turns.
    formationOffset = {Vec3Dot(d, lead->m_axisX), Vec3Dot(d, lead->m_axisY), Vec3Dot(d, lead->m_axisZ)};
    aiMode = AIMODE_FORMATION;
}

void cObjShip::StopFormation()
{
    leader = nullptr;
    leaderRef.Clear();
    aiMode = AIMODE_NONE;
    AbortPath();
    m_brainFlags &= ~SHIPBRAIN_IN_FORMATION;
    m_ctrlFlags &= ~SHIPCTRL_ROLL_LEADER;
    if (cAIGroup* g = GroupAt(groupIndex))
        g->trigger.flags &= ~AIGROUP_FORMATION;
}

void cObjShip::DesignateTarget(cBaseEntity* e)
{
    if (!e || Dying(e))
        return;
    // The designated flag makes GetATarget and UpdateAIPair leave this target alone until
    // AbortTarget clears the flag.
    m_ctrlFlags |= SHIPCTRL_DESIGNATED;
    SetTarget(e);
    targetDistSq = DistSq(this, e);
}

void cObjShip::AbortTarget()
{
    if (cAIGroup* g = GroupAt(groupIndex))
        g->trigger.flags &= ~AIGROUP_ATTACKING;
    // Reset to the far value so the next scan of pairs accepts any pair within range.
    targetDistSq = kFarSq;
    attackTarget.Clear();
    m_ctrlFlags &= ~(SHIPCTRL_ATTACKING | SHIPCTRL_EVADING | SHIPCTRL_DESIGNATED);
    AbortPath();
}

int cObjShip::InSight(cBaseEntity* e)
{
    if (!e)
        return 0;
    cZoneMan* zones = g_location ? g_location->zones : nullptr;
    // Without a zone manager, or for a target at the ship's own position, the target counts as in
    // sight.
    if (!zones)
        return 1;
    tVector3 d = Vec3Sub(e->m_pos, m_pos);
    float len = std::sqrt(Vec3LengthSq(d));
    if (len <= 0.0f)
        return 1;
    tZoneQuery q{};
    q.entity = this;
    // No hit over the full distance means a clear line; after a hit, the target counts as seen
    // only when the query names it as the entity hit.
    if (!zones->RayHit(m_pos, Vec3Scale(d, 1.0f / len), q, len, ZONERAY_SKIP))
        return 1;
    return q.entity == e ? 1 : 0;
}

float cObjShip::UpdateAIPair(void* p)
{
    auto* pair = static_cast<tAIPair*>(p);
    // Players, designated ships and ships already attacking keep their target; so does a ship
    // following a path unless it is evading.
    if (!pair || (m_ctrlFlags & (SHIPCTRL_PLAYER | SHIPCTRL_DESIGNATED | SHIPCTRL_ATTACKING)))
        return kPairDelay;
    if ((m_ctrlFlags & SHIPCTRL_PATH) && !(m_ctrlFlags & SHIPCTRL_EVADING))
        return kPairDelay;
    float s = pair->distSq;
    // A wingman accepts targets within its formation range, any other ship within its attack
    // range.
    float limit = Leader() ? formationRangeSq : attackRangeSq;
    // The pair must also be no farther than the current target, and a tie replaces it: with
    // targetDistSq 400 a pair at 400 is taken, one at 401 is not.
    if (s <= limit && s <= targetDistSq) {
        cBaseEntity* other = pair->a == this ? pair->b : pair->a;
        if (other && other != this && !Dying(other) && InSight(other)) {
            SetTarget(other);
            targetDistSq = s;
        }
    }
    return kPairDelay;
}

int cObjShip::GetATarget()
{
    if (m_ctrlFlags & SHIPCTRL_DESIGNATED)
        return 0;
    cObjShip* lead = Leader();
    // A wingman without a target first defends its leader, then answers its own attacker; with no
    // faction table any living attacker will do.
    if (lead && !GetTargetEntity()) {
        if (cBaseEntity* a = LeaderAttacker(this, lead)) {
            SetTarget(a);
            return 1;
        }
        cBaseEntity* own = (m_brainFlags & BRAIN_DAMAGED) ? GetLastAttacker() : nullptr;
        if (own && !Dying(own) && (!HasFactionTable() || Enemies(faction, FactionOf(own)))) {
            SetTarget(own);
            return 1;
        }
    }
    if (pairs.empty())
        return 0;
    cBaseEntity* before = GetTargetEntity();
    for (int32_t id : pairs) {
        tAIPair* p = PairAt(id);
        // Pairs that involve a capital ship, or that miss either side, are skipped.
        if (!p || (p->flags & (AIPAIR_CAPITAL_A | AIPAIR_CAPITAL_B)) || !p->a || !p->b)
            continue;
        // Each pair's distance is measured afresh here, since UpdateAIPair compares the stored
        // value.
        p->distSq = DistSq(p->a, p->b);
        UpdateAIPair(p);
    }
    cBaseEntity* after = GetTargetEntity();
    // 1 only when the scan ended on a new, non-null target; keeping the same target counts as 0.
    return after && after != before ? 1 : 0;
}

void cObjShip::UpdateBrain(float)
{
    // Called before the player check, so a stale leader is cleared for player ships too.
    cObjShip* lead = Leader();
    if ((m_ctrlFlags & SHIPCTRL_PLAYER) || (g_shipHooks.aiDisable && *g_shipHooks.aiDisable))
        return;
    switch (aiMode) {
    case AIMODE_PATROL:
        // A patrol starts a fresh random path each time the last one ends.
        if (m_brainFlags & BRAIN_PATH_ENDED) {
            GenerateRandomPath();
            m_ctrlFlags |= SHIPCTRL_PATH;
        }
        return;
    case AIMODE_PATH:
        if (m_brainFlags & BRAIN_PATH_ENDED)
            aiMode = AIMODE_NONE;
        return;
    case AIMODE_ATTACK:
        break;
    case AIMODE_FORMATION:
        // A formation whose leader is gone drops to no mode, yet still runs KeepTarget this
        // update.
        if (!lead)
            aiMode = AIMODE_NONE;
        else
            FlyFormation(lead);
        break;
    default:
        return;
    }
    // Only attack and formation reach here: KeepTarget turns the current target into attack
    // steering or looks for a new one.
    KeepTarget();
}

void cObjShip::FlyFormation(cObjShip* lead)
{
    // The live target is preferred; the remembered attack target stands in when none is set.
    cBaseEntity* e = GetTargetEntity();
    if (!e)
        e = attackTarget.Get();
    if (e) {
        // The leash: a target too far from the leader is dropped.
        if (DistSq(e, lead) > formationRangeSq) {
            SetTarget(nullptr);
            AbortTarget();
            StartFormation(lead);
        }
        // The first update with a target leaves the formation state once, stops matching and
        // rolling with the leader, and marks the ship to re-enter later.
        if (!(m_brainFlags & SHIPBRAIN_REENTER)) {
            m_brainFlags &= ~SHIPBRAIN_IN_FORMATION;
            m_brainFlags |= SHIPBRAIN_REENTER;
            m_ctrlFlags &= ~(SHIPCTRL_MATCH_LEADER | SHIPCTRL_ROLL_LEADER);
            AbortPath();
        }
        return;
    }
    // Without a target the wingman still takes up its leader's attacker, then flies its slot for
    // the rest of this update.
    if (cBaseEntity* a = LeaderAttacker(this, lead))
        SetTarget(a);
    if (m_brainFlags & SHIPBRAIN_REENTER) {
        StartFormation(lead);
        m_brainFlags &= ~SHIPBRAIN_REENTER;
    }
    // A dying leader ends the formation before the ship steers toward it.
    if (Dying(lead)) {
        StopFormation();
        return;
    }
    m_ctrlFlags |= SHIPCTRL_FACE | SHIPCTRL_MOVE;
    // The ship heads along the leader's forward axis in every slot state below.
    m_nextLeg = lead->m_axisZ;
    // Three stages: in formation it matches the leader; once the slot is reached it switches into
    // formation and rolls with the leader; otherwise it steers to the slot.
    if (m_brainFlags & SHIPBRAIN_IN_FORMATION) {
        m_ctrlFlags |= SHIPCTRL_MATCH_LEADER;
        m_brainFlags |= BRAIN_LEG_8;
    } else if (m_brainFlags & SHIPBRAIN_REACHED) {
        m_brainFlags &= ~SHIPBRAIN_REACHED;
        m_brainFlags |= SHIPBRAIN_IN_FORMATION;
        m_ctrlFlags &= ~SHIPCTRL_TO_SLOT;
        m_ctrlFlags |= SHIPCTRL_ROLL_LEADER;
    } else {
        // Rebuilds the slot from the offset StartFormation stored: offset.x along the leader's X
        // axis, y along Y, z along Z, plus the leader's position.
        tVector3 slot = Vec3Add(Vec3Add(Vec3Scale(lead->m_axisX, formationOffset.x),
                                        Vec3Scale(lead->m_axisY, formationOffset.y)),
                                Vec3Add(Vec3Scale(lead->m_axisZ, formationOffset.z), lead->m_pos));
        SetTargetPoint(slot);
        m_ctrlFlags &= ~SHIPCTRL_MATCH_LEADER;
        m_ctrlFlags |= SHIPCTRL_TO_SLOT;
    }
}

void cObjShip::KeepTarget()
{
    if (cBaseEntity* t = GetTargetEntity()) {
        // The current target is remembered so the check below can notice when it dies or the
        // attack stops.
        attackTarget.Set(t);
        if (Dying(t)) {
            SetTarget(nullptr);
            AbortTarget();
            GetATarget();
        } else {
            m_ctrlFlags &= ~(SHIPCTRL_TO_SLOT | SHIPCTRL_ROLL_LEADER);
            m_ctrlFlags |= SHIPCTRL_FACE | SHIPCTRL_MOVE | SHIPCTRL_ATTACKING;
            targetDistSq = DistSq(this, t);
        }
    }
    cBaseEntity* at = attackTarget.Get();
    // A remembered target that died, or an attack that stopped, is dropped and a new one sought;
    // AbortTarget clears attackTarget, so after the branch above this does not run again.
    if (at && (Dying(at) || !(m_ctrlFlags & SHIPCTRL_ATTACKING))) {
        AbortTarget();
        GetATarget();
    }
}

void cObjShip::UpdateInactive(float dt)
{
    cBaseEntity::UpdateInactive(dt);
    cObjShip* lead = Leader();
    // Only ships still inactive after the base update are checked.
    if (!(m_flags & ENTF_INACTIVE))
        return;
    // A dying leader, or a formation mode with no leader left, ends the formation.
    if ((lead && Dying(lead)) || (!lead && aiMode == AIMODE_FORMATION))
        StopFormation();
    if (cBaseEntity* at = attackTarget.Get(); at && Dying(at)) {
        SetTarget(nullptr);
        AbortTarget();
        GetATarget();
    }
}

void cObjShip::DropPairs()
{
    // Each pair is taken off the other entity and the location; the ship's own list is emptied
    // once, after the loop.
    if (g_location)
        for (int32_t id : pairs) {
            tAIPair* pair = PairAt(id);
            if (!pair)
                continue;
            cBaseEntity* other = pair->a == this ? pair->b : pair->a;
            if (other && other != this)
                other->RemovePair(id);
            g_location->RemovePair(id);
        }
    pairs.clear();
}

bool cObjShip::ChangeSides(int f)
{
    // Listed already: a second entry would outlive the ship once one of them is emptied.
    if (f == faction)
        return factionIndex != FACTION_NO_INDEX;
    // The old side's register must not keep a ship that may be gone before the side is.
    LeaveFaction();
    faction = uint8_t(f);
    if (!g_location)
        return false;
    // Pairs whose sides are still hostile are kept; the rest are removed by moving the last id
    // into slot i, so i only advances past kept ids. Pairs [4, 7, 9] with 7 now friendly become
    // [4, 9].
    for (size_t i = 0; i < pairs.size();) {
        int32_t id = pairs[i];
        tAIPair* pair = PairAt(id);
        cBaseEntity* other = pair ? (pair->a == this ? pair->b : pair->a) : nullptr;
        auto* ship = dynamic_cast<iWorldShip*>(other);
        if (pair && ship && Enemies(f, ship->FactionNumber())) {
            ++i;
            continue;
        }
        // Sides that are friends now stop their fight; the pilot keeps what they selected.
        auto stop = [](cObjShip* s, cBaseEntity* at) {
            if (s && at && !(s->m_ctrlFlags & SHIPCTRL_PLAYER) &&
                (s->GetTargetEntity() == at || s->attackTarget.Get() == at)) {
                s->SetTarget(nullptr);
                s->AbortTarget();
            }
        };
        stop(this, other);
        // Both ways: this ship drops the other, and the other, when it is a ship, drops this one.
        stop(dynamic_cast<cObjShip*>(other), this);
        if (other && other != this)
            other->RemovePair(id);
        if (pair)
            g_location->RemovePair(id);
        pairs[i] = pairs.back();
        pairs.pop_back();
    }
    // False after a change: the ship left its old register and joined no new one here.
    return false;
}

void cObjShip::LeaveFaction()
{
    cPtrArray<iWorldFaction>* factions = g_location ? g_location->factions : nullptr;
    // A faction number past the location's list, or an empty slot, leaves nothing to do.
    iWorldFaction* f = factions && faction <= factions->last ? factions->items[faction] : nullptr;
    if (!f)
        return;
    if (auto* own = dynamic_cast<cAIFaction*>(f)) {
        cPtrArray<cBaseEntity>* list = isCapital ? own->m_capitals : own->m_fighters;
        // Removed through the faction only when the stored index still points at this ship, so a
        // stale index cannot remove another ship.
        if (list && factionIndex <= list->last && list->items[factionIndex] == this) {
            if (isCapital)
                own->RemoveCapital(factionIndex);
            else
                own->RemoveFighter(factionIndex);
        }
    }
    // Whatever the index says, no register keeps the ship.
    for (cPtrArray<cBaseEntity>* list : {f->Fighters(), f->Capitals()})
        for (int i = 0; list && i <= list->last; ++i)
            if (list->items[i] == this)
                list->items[i] = nullptr;
    // ChangeSides reads this mark to tell whether the ship is listed.
    factionIndex = FACTION_NO_INDEX;
}

void cObjShip::DrawAIDebug()
{
    // Bounds the index into kFactionColours.
    if (faction >= 10) {
        g_log.Print(LOG_AI, "TOO MANY FACTIONS !\n");
        return;
    }
    if (!g_location)
        return;
    cLocation& l = *g_location;
    // Grows the location's debug bounds to contain every ship drawn.
    l.debugMin = {std::min(l.debugMin.x, m_pos.x), std::min(l.debugMin.y, m_pos.y), std::min(l.debugMin.z, m_pos.z)};
    l.debugMax = {std::max(l.debugMax.x, m_pos.x), std::max(l.debugMax.y, m_pos.y), std::max(l.debugMax.z, m_pos.z)};
    // Markers are at least size 5, so small ships stay visible.
    float size = ModelSize(this) >= 5.0f ? ModelSize(this) : 5.0f;
    cBaseEntity* target = GetTargetEntity();
    if (m_ctrlFlags & SHIPCTRL_PLAYER) {
        l.DrawDebugObject(m_pos, m_axisZ, int(0xFFCFCFCF), size, 1);
        if (target && target != this)
            l.DrawDebugDart(m_pos, target->m_pos, int(0xFF7F7F7F));
        return;
    }
    cObjRecord* r = g_classManager ? g_classManager->GetObject(m_objectID) : nullptr;
    // Frozen objects get a plain marker and no darts.
    if (r && (r->flags & OBJF_FROZEN)) {
        l.DrawDebugObject(m_pos, m_axisZ, int(0xFF7F7F7F), size, 1);
        return;
    }
    l.DrawDebugObject(m_pos, m_axisZ, int(kFactionColours[faction]), size, 1);
    if (!target)
        target = attackTarget.Get();
    // Target darts point only at ships; a leader gets a dart of its own.
    if (target && target != this && (target->m_flags & ENTF_SHIP))
        l.DrawDebugDart(m_pos, target->m_pos, int(0xFF7F0000));
    if (cObjShip* lead = Leader())
        l.DrawDebugDart(m_pos, lead->m_pos, int(0xFF007F00));
}
