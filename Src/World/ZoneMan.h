// The location's entity zone table: buckets of entity pointers and a segment query over them.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"

#include <cstdint>

class cBaseEntity;

enum { ZONE_BUCKETS = 4097, ZONE_GLOBAL = 4096, ZONE_MAX_KEYS = 8 };
// Query flags: 1 asks the model for a mesh test, 2 skips the record's entity.
enum { ZONERAY_MESH = 0x1, ZONERAY_SKIP = 0x2 };

// A bucket does not own its entities.
class cZoneBucket : public cPtrArray<cBaseEntity> {
public:
    cZoneBucket() : cPtrArray<cBaseEntity>(4, 1) {}
    // Moves the last entry into the removed one's place; returns where the search stopped.
    int Remove(cBaseEntity* entity);
};

// Filled by the caller, completed by the query.
struct tZoneQuery {
    tVector3 point;
    tVector3 normal;
    int32_t reserved;
    cBaseEntity* entity;  // skipped on input with ZONERAY_SKIP; the entity hit on output
};

class cZoneMan {
public:
    cZoneMan();
    virtual ~cZoneMan();
    cZoneMan(const cZoneMan&) = delete;
    cZoneMan& operator=(const cZoneMan&) = delete;

    // Keys that are negative or past the global bucket are skipped.
    virtual void RemEnt(const int* keys, int count, cBaseEntity* entity);
    virtual void AddEnt(const int* keys, int count, cBaseEntity* entity);

    // 1 when an entity reports a hit; the first in bucket order wins, not the nearest.
    int RayHit(const tVector3& start, const tVector3& direction, tZoneQuery& query, float length, int flags);

    cZoneBucket* Bucket(int key) const { return (key >= 0 && key < ZONE_BUCKETS) ? m_buckets[key] : nullptr; }

    // Tables outlive or predecease their entities in any order: an entity keeps the table and
    // its serial and asks whether that table still exists before leaving it.
    uint32_t Serial() const { return m_serial; }
    static int IsLive(const cZoneMan* zones, uint32_t serial);

    // Whether segment p-q touches the box (min x, y, z, max x, y, z).
    static int SlabTouch(const float box[6], tVector3 p, tVector3 q);

private:
    cZoneBucket** m_buckets;
    uint32_t m_serial;
};
