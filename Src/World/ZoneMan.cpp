/*
 * Keeps a fixed array of integer-keyed buckets of entity pointers it does not own, with one global
 * bucket that the segment query scans. AddEnt and RemEnt put an entity into or take it out of
 * several buckets at once. RayHit first clips the segment against each global entity's box with
 * SlabTouch, then asks the entity for its own test. Each table joins a process-wide live list with
 * its serial when built and leaves it when destroyed, so an entity holding a table pointer can
 * call IsLive before removing itself.
 */
#include "World/ZoneMan.h"
#include "World/Entity.h"

#include <algorithm>
#include <vector>

namespace {

// The tables that exist now (game thread only); a location has one, tests a few.
std::vector<const cZoneMan*>& LiveTables()
{
    static std::vector<const cZoneMan*> tables;
    return tables;
}
// Each new table takes the next serial, so a table built at a freed table's address gets a
// different serial, and IsLive tells the two apart.
uint32_t g_nextZoneSerial = 1;

}  // namespace

int cZoneMan::IsLive(const cZoneMan* zones, uint32_t serial)
{
    if (!zones)
        return 0;
    const auto& live = LiveTables();
    return std::find(live.begin(), live.end(), zones) != live.end() && zones->m_serial == serial ? 1 : 0;
}

int cZoneBucket::Remove(cBaseEntity* entity)
{
    int i = 0;
    for (; i <= last; ++i)
        if (items[i] == entity) {
            cPtrArray<cBaseEntity>::Remove(i);
            break;
        }
    // When the entity is absent, the loop runs out and this returns the old last + 1; when found,
    // it returns the index where it was removed.
    return i;
}

cZoneMan::cZoneMan() : m_buckets(new cZoneBucket*[ZONE_BUCKETS]), m_serial(g_nextZoneSerial++)
{
    for (int i = 0; i < ZONE_BUCKETS; ++i)
        m_buckets[i] = new cZoneBucket();
    LiveTables().push_back(this);
}

cZoneMan::~cZoneMan()
{
    // The entities are not the table's: it never touches them, they may be gone already.
    auto& live = LiveTables();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (int i = 0; i < ZONE_BUCKETS; ++i)
        delete m_buckets[i];
    delete[] m_buckets;
}

void cZoneMan::RemEnt(const int* keys, int count, cBaseEntity* entity)
{
    // count is capped at ZONE_MAX_KEYS, so any keys past the eighth are ignored.
    for (int i = 0; i < count && i < ZONE_MAX_KEYS; ++i)
        if (cZoneBucket* b = Bucket(keys[i]))
            b->Remove(entity);
}

void cZoneMan::AddEnt(const int* keys, int count, cBaseEntity* entity)
{
    for (int i = 0; i < count && i < ZONE_MAX_KEYS; ++i)
        if (cZoneBucket* b = Bucket(keys[i]))
            b->Append(entity);
}

static int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
static float Axis(const tVector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

int cZoneMan::SlabTouch(const float box[6], tVector3 p, tVector3 q)
{
    for (int plane = 0; plane < 6; ++plane) {
        int axis = plane % 3;
        float pc = Axis(p, axis), qc = Axis(q, axis);
        float dp = plane < 3 ? box[plane] - pc : pc - box[plane];
        float dq = plane < 3 ? box[plane] - qc : qc - box[plane];
        if (Sign(dp) == Sign(dq)) {
            if (dp > 0)
                return 0;
            continue;
        }
        float t = dp / (dp - dq);
        tVector3 cut = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
        if (dp > 0)
            p = cut;
        else
            q = cut;
    }
    return 1;
}

int cZoneMan::RayHit(const tVector3& start, const tVector3& direction, tZoneQuery& query, float length, int flags)
{
    tVector3 end = {start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length};
    // Only the global bucket is searched; an entity filed only under other keys is never hit.
    cZoneBucket* global = m_buckets[ZONE_GLOBAL];
    for (int i = 0; i <= global->last; ++i) {
        cBaseEntity* e = global->items[i];
        if ((flags & ZONERAY_SKIP) && e == query.entity)
            continue;
        if (!e->m_box || !SlabTouch(e->m_box, start, end))
            continue;
        // query.entity is written only on a hit, so after a miss it still holds the caller's
        // value.
        if (e->RayHit(start, end, length, flags, &query.point, &query.normal)) {
            query.entity = e;
            return 1;
        }
    }
    return 0;
}
