#include "World/ZoneMan.h"
#include "World/Entity.h"

int cZoneBucket::Remove(cBaseEntity* entity)
{
    int i = 0;
    for (; i <= last; ++i)
        if (items[i] == entity) {
            cPtrArray<cBaseEntity>::Remove(i);
            break;
        }
    return i;
}

cZoneMan::cZoneMan() : m_buckets(new cZoneBucket*[ZONE_BUCKETS])
{
    for (int i = 0; i < ZONE_BUCKETS; ++i)
        m_buckets[i] = new cZoneBucket();
}

cZoneMan::~cZoneMan()
{
    // Entities may outlive the table: they must not leave it later.
    for (int i = 0; i < ZONE_BUCKETS; ++i) {
        cZoneBucket* b = m_buckets[i];
        for (int j = 0; j <= b->last; ++j)
            if (b->items[j]->m_zones == this) {
                b->items[j]->m_zones = nullptr;
                b->items[j]->m_zoneKeyCount = 0;
                b->items[j]->m_zoneBox = nullptr;
            }
        delete b;
    }
    delete[] m_buckets;
}

void cZoneMan::RemEnt(const int* keys, int count, cBaseEntity* entity)
{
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
    cZoneBucket* global = m_buckets[ZONE_GLOBAL];
    for (int i = 0; i <= global->last; ++i) {
        cBaseEntity* e = global->items[i];
        if ((flags & ZONERAY_SKIP) && e == query.entity)
            continue;
        if (!e->m_zoneBox || !SlabTouch(e->m_zoneBox, start, end))
            continue;
        if (e->RayHit(start, end, length, flags, &query.point, &query.normal)) {
            query.entity = e;
            return 1;
        }
    }
    return 0;
}
