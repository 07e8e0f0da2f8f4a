/*
 * Keeps one side's registers of fighters and capital ships, the groups made for it by script, and
 * the escort orders it hands out. A ship's slot in a register is written into its factionIndex.
 * Removing a ship empties its slot instead of closing the gap, so the other ships keep their
 * positions, and Place fills emptied slots first. Each Update clears its scratch lists and then
 * runs three steps in order. Defensive groups are bound to the capitals asking for defence, idle
 * groups are sent after their objectives, and free fighters are shared as escorts among damaged
 * capitals that no group defends.
 */
#include "Ships/Faction.h"
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Runtime/NativeExport.h"
#include "Ships/AIGroup.h"
#include "Ships/Ships.h"
#include "World/Location.h"

#include <cstring>
#include <new>

IMPLEMENT_REPLICATOR(cAIFaction, cBaseClass)

namespace {

// This is a squared distance, so candidates beyond about 3162 units do not count. When a fighter
// is farther than that from every candidate, ShareEscorts returns and the fighters after it get no
// escort order either.
constexpr float kNoEscortDistSq = 9999999.0f;

// Null for a missing list, an index outside 0..last, an empty slot, or an entity that is not a
// cObjShip.
cObjShip* ShipAt(cPtrArray<cBaseEntity>* list, int i)
{
    return list && i >= 0 && i <= list->last ? dynamic_cast<cObjShip*>(list->items[i]) : nullptr;
}

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The ship let go of gets no position: a later leave of its own must not empty the slot of the
// ship that takes the position next.
void Vacate(cPtrArray<cBaseEntity>* list, int index)
{
    if (auto* s = dynamic_cast<cObjShip*>(list->items[index]))
        s->factionIndex = FACTION_NO_INDEX;
    list->items[index] = nullptr;
}

}  // namespace

cAIFaction::~cAIFaction()
{
    // The location lists the faction until the level ends; it must not hand out a destroyed one.
    if (g_location && g_location->factions)
        for (int i = 0; i <= g_location->factions->last; ++i)
            if (g_location->factions->items[i] == this)
                g_location->factions->items[i] = nullptr;
    // Ships that outlive their faction must not write into its registers.
    for (cPtrArray<cBaseEntity>* list : {m_fighters, m_capitals})
        for (int i = 0; list && i <= list->last; ++i)
            if (auto* s = dynamic_cast<cObjShip*>(list->items[i]))
                s->factionIndex = FACTION_NO_INDEX;
    delete m_fighters;
    delete m_capitals;
    delete m_groups;
}

cExportInf* cAIFaction::ScrExport()
{
    cExportInf* inf = NewClassExport("cBaseClass");
    if (!inf)
        return nullptr;
    cExportKey* methods[] = {
        ExportFnc<&cAIFaction::GetFaction>("GetFaction"),
        ExportFnc<&cAIFaction::Attack>("Attack"),
        ExportFnc<&cAIFaction::AddGroup>("AddGroup"),
    };
    AddFunctions(inf, methods);
    // The offset is measured from the cBaseClass subobject. With two base classes, the address of
    // this and of its cBaseClass part may differ.
    auto at = int32_t(reinterpret_cast<char*>(&m_faction) - reinterpret_cast<char*>(static_cast<cBaseClass*>(this)));
    inf->AddVariable("m_faction", TYPE_INT, at);
    return inf;
}

void cAIFaction::Spawn()
{
    if (g_location)
        g_location->AddFaction(this);
}

void cAIFaction::Attack()
{
    // Fighters in formation keep their escort or group order; only the others are sent to attack.
    for (int i = 0; m_fighters && i <= m_fighters->last; ++i)
        if (cObjShip* s = ShipAt(m_fighters, i); s && s->aiMode != AIMODE_FORMATION)
            s->StartAttack();
}

int cAIFaction::Place(cPtrArray<cBaseEntity>*& list, int capacity, cObjShip* ship, const char* what)
{
    if (!ship)
        return -1;
    // The register is made when its first ship arrives. A failed allocation returns -1 and leaves
    // the ship's factionIndex as it was.
    if (!list && !(list = new (std::nothrow) cPtrArray<cBaseEntity>(capacity, 4)))
        return -1;
    int at = -1;
    // The lowest emptied slot is taken first. For example, with slots 0 to 3 filled and slot 1
    // vacated, the next ship gets 1.
    for (int i = 0; i <= list->last && at < 0; ++i)
        if (!list->items[i])
            at = i;
    // A slot is appended only while last + 1 < 255, so positions stay within 0..254 and never
    // equal FACTION_NO_INDEX.
    if (at < 0 && list->last + 1 < FACTION_MAX_REGISTER)
        at = list->Append(nullptr);
    if (at < 0) {
        g_log.Print(LOG_SYSTEM, "Faction %d: no room for %s '%s' (%d in the register), not added\n", m_faction, what,
                    ship->GetName() ? ship->GetName() : "(noname)", list->last + 1);
        ship->factionIndex = FACTION_NO_INDEX;
        return -1;
    }
    list->items[at] = ship;
    ship->factionIndex = uint8_t(at);
    return at;
}

int cAIFaction::AddFighter(cObjShip* ship) { return Place(m_fighters, 16, ship, "fighter"); }

int cAIFaction::AddCapital(cObjShip* ship)
{
    int at = Place(m_capitals, 4, ship, "capital ship");
    // A capital flagged for defence is listed by its position, which BindDefensiveGroups reads on
    // each update.
    if (at >= 0 && (ship->m_ctrlFlags & SHIPCTRL_DEFEND_ME)) {
        m_defended.reserve(2);
        m_defended.push_back(at);
    }
    return at;
}

void cAIFaction::AddFighter(cBaseEntity* ship) { AddFighter(dynamic_cast<cObjShip*>(ship)); }
void cAIFaction::AddCapital(cBaseEntity* ship) { AddCapital(dynamic_cast<cObjShip*>(ship)); }

void cAIFaction::AddGroup(const char* name, int ships, const char* target, int code, int inactive,
                          const char* objective, int type, const char* message)
{
    if (!g_location)
        return;
    // The location makes the group; an object that is not a cAIGroup is neither configured nor
    // recorded.
    auto* g = dynamic_cast<cAIGroup*>(g_location->AddGroup(name, ships, target, code, inactive, message));
    if (!g)
        return;
    g->SetTrgName(objective);
    // Type 1 makes the group offensive and type 2 defensive; any other value keeps the flags the
    // group was made with.
    if (type == 1)
        g->trigger.flags &= ~AIGROUP_DEFENSIVE;
    else if (type == 2)
        g->trigger.flags |= AIGROUP_DEFENSIVE;
    if (!m_groups && !(m_groups = new (std::nothrow) cPtrArray<cAIGroup>(4, 4)))
        return;
    m_groups->Append(g);
    g->faction = m_faction;
}

void cAIFaction::StopDefending(int capitalIndex, cObjShip* ship)
{
    if (ship)
        ship->m_ctrlFlags &= ~SHIPCTRL_DEFEND_ME;
    // Every defensive group bound to this position is released, so it can bind to another capital
    // on a later update.
    for (int i = 0; m_groups && i <= m_groups->last; ++i)
        if (cAIGroup* g = m_groups->items[i];
            g && (g->trigger.flags & AIGROUP_DEFENSIVE) && g->defendedCapital == capitalIndex)
            g->defendedCapital = -1;
    // Only one entry is removed, by moving the last entry into its place, so m_defended does not
    // keep its order.
    for (size_t i = 0; i < m_defended.size(); ++i)
        if (m_defended[i] == capitalIndex) {
            m_defended[i] = m_defended.back();
            m_defended.pop_back();
            break;
        }
}

void cAIFaction::RemoveFighter(int index)
{
    if (m_fighters && index >= 0 && index <= m_fighters->last)
        Vacate(m_fighters, index);
}

void cAIFaction::RemoveCapital(int index)
{
    if (!m_capitals || index < 0 || index > m_capitals->last)
        return;
    // Defence stops before the slot is vacated, so no group keeps defending a position that a new
    // capital may take.
    StopDefending(index, nullptr);
    Vacate(m_capitals, index);
}

cBaseEntity* cAIFaction::FindShip(const char* name)
{
    if (!name)
        return nullptr;
    for (cPtrArray<cBaseEntity>* list : {m_capitals, m_fighters})
        for (int i = 0; list && i <= list->last; ++i)
            if (cBaseEntity* s = list->items[i]; s && SameName(s->GetName(), name))
                return s;
    return nullptr;
}

void cAIFaction::Update(float)
{
    TRACE_BEGIN("cAIFaction::Update");
    // These lists hold only this update's results. BindDefensiveGroups must fill the candidates
    // before ShareEscorts reads them.
    m_escortCandidates.clear();
    m_escortCounts.clear();
    m_freeFighters.clear();
    BindDefensiveGroups();
    StartGroups();
    for (int i = 0; m_fighters && i <= m_fighters->last; ++i)
        if (cObjShip* s = ShipAt(m_fighters, i); s && s->groupIndex < 0 && s->aiMode != AIMODE_FORMATION)
            m_freeFighters.push_back(s);
    ShareEscorts();
    TRACE_END;
}

void cAIFaction::BindDefensiveGroups()
{
    // A defensive group whose objective names the capital is bound to it and starts its formation.
    // The capital asks for free escorts only when it is damaged and no defensive group covers it.
    for (int32_t index : m_defended) {
        cObjShip* capital = ShipAt(m_capitals, index);
        if (!capital)
            continue;
        bool defended = false;
        for (int i = 0; m_groups && i <= m_groups->last; ++i) {
            cAIGroup* g = m_groups->items[i];
            if (!g || !(g->trigger.flags & AIGROUP_DEFENSIVE))
                continue;
            if (g->defendedCapital == index) {
                defended = true;
            } else if (SameName(g->objective, capital->GetName())) {
                g->defendedCapital = index;
                g->StartFormation(capital);
                defended = true;
            }
        }
        if (!defended && (capital->m_brainFlags & BRAIN_DAMAGED)) {
            m_escortCandidates.push_back(capital);
            m_escortCounts.push_back(0);
        }
    }
}

void cAIFaction::StartGroups()
{
    for (int i = 0; m_groups && i <= m_groups->last; ++i) {
        cAIGroup* g = m_groups->items[i];
        if (!g || !g->objective)
            continue;
        uint32_t flags = g->trigger.flags;
        // A defensive group already in formation is left alone. Any other defensive group forms on
        // its objective ship, or attacks with no target when that ship is not found.
        if (flags & AIGROUP_DEFENSIVE) {
            if (flags & AIGROUP_FORMATION)
                continue;
            cBaseEntity* found = g_location ? g_location->GetShip(g->objective) : nullptr;
            if (auto* leader = dynamic_cast<cObjShip*>(found))
                g->StartFormation(leader);
            else
                g->StartAttack(nullptr);
        } else if (!(flags & AIGROUP_ATTACKING)) {
            // A non-defensive group that is not already attacking is sent at its objective, or at
            // no target when the location has none by that name.
            g->StartAttack(g_location ? g_location->GetShip(g->objective) : nullptr);
        }
    }
}

void cAIFaction::ShareEscorts()
{
    if (m_freeFighters.empty() || m_escortCandidates.empty())
        return;
    // For example, 7 free fighters and 3 candidates give a quota of 2. Six fighters fill the three
    // candidates, and the seventh finds the list empty and stops. With 2 fighters and 5 candidates
    // the quota is raised to 1.
    int quota = int(m_freeFighters.size() / m_escortCandidates.size());
    if (quota < 1)
        quota = 1;
    for (cObjShip* fighter : m_freeFighters) {
        if (m_escortCandidates.empty())
            return;
        float best = kNoEscortDistSq;
        int pick = -1;
        for (size_t c = 0; c < m_escortCandidates.size(); ++c) {
            float d = Vec3LengthSq(Vec3Sub(fighter->m_pos, m_escortCandidates[c]->m_pos));
            if (d <= best) {
                best = d;
                pick = int(c);
            }
        }
        if (pick < 0)
            return;
        fighter->StartFormation(m_escortCandidates[pick]);
        if (++m_escortCounts[pick] >= quota) {
            // The last candidate and its count move into the freed place together, so both lists
            // stay parallel.
            m_escortCandidates[pick] = m_escortCandidates.back();
            m_escortCandidates.pop_back();
            m_escortCounts[pick] = m_escortCounts.back();
            m_escortCounts.pop_back();
        }
    }
}
