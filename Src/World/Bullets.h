// The bullet manager: registered bullet types, the bullets in flight and the bullet-body
// pairs through which hits are found. A bullet may hit the bodies registered when it was fired
// (its owner's aside) until their owner leaves the physics; a pair for one of them is made only
// when a grid of the bodies shows that the two can meet within the next two frames, and each
// bullet keeps its own pairs. A pair is then examined only when contact has become possible
// within two frames; until then it costs one distance and one dot product now and then.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"
#include "World/SphereGrid.h"

#include <cstdint>
#include <vector>

class cBaseEntity;
class cPhysBase;
struct tBulletPair;

// A type with BULLET_FLAG_NOKILL (flags word 2 in a script) wears a ship down but never takes its last
// point of hull: the kill is left to another weapon.
enum { BULLET_FLAGR_GLOWS = 0x10000, BULLET_FLAGR_LASER = 0x20000, BULLET_DEAD = 0x1, BULLET_FLAG_NOKILL = 0x2 };

struct tBulletType {
    int32_t flags;
    float life;
    float speed;
    float size;
    float spacing;
    float damage;
    float energy;  // per shot
    uint32_t colour;
    int32_t shader;
    char* instanceClass;
    char* model;
    char* impactFX;
    int32_t fireSound;
    int32_t impactSound;
    mutable bool noModelLogged;  // a launcher said that the type's rockets have no model
};

class cBaseBullet {
public:
    explicit cBaseBullet(const tBulletType& type);
    virtual ~cBaseBullet() = default;
    virtual void Update(float dt);
    virtual void Draw();

    static cBaseBullet* CreateBullet(const tBulletType& type);
    bool Dead() const { return (flags & BULLET_DEAD) != 0; }
    // The entity that fired it while it still exists, else null.
    cBaseEntity* Owner() const;
    void SetOwner(cBaseEntity* owner);

    tVector3 direction;
    tVector3 position;
    int32_t type;
    float life;
    float speed;
    int32_t flags;
    float size, spacing;
    uint32_t colour;
    int32_t shader;
    float damage;
    // The owner is held by object ID and serial: an owner without a body never hears of the
    // bullet again, so a pointer would outlive it.
    int32_t ownerID;
    uint32_t ownerSerial;

    // Its pairs, newest first; those done with move to spent (without a target) so they are not
    // made again.
    tBulletPair* pairs = nullptr;
    tBulletPair* spent = nullptr;
    // The order in which the manager took it, from 1.
    uint64_t serial = 0;
    // The owner when it was fired, only compared: its bodies are never paired.
    const cBaseEntity* shooter = nullptr;
};

class cLaserBullet : public cBaseBullet {
public:
    using cBaseBullet::cBaseBullet;
    void Draw() override;
};

struct tBulletPair {
    cBaseEntity* target;  // null once the pair is done with
    cPhysBase* body;
    cBaseBullet* bullet;
    float nextTest;
    tBulletPair* next;
    int32_t bodyIndex;
};

class cBulletManager {
public:
    cBulletManager();
    virtual ~cBulletManager();
    cBulletManager(const cBulletManager&) = delete;
    cBulletManager& operator=(const cBulletManager&) = delete;
    virtual void Update(float dt);
    virtual void Draw();

    // The new type's number.
    int AddBulletType(int kind, const char* name, float life, float speed, float size, float spacing, float damage,
                      float energy, int colour, int flags, const char* shader, const char* instanceClass,
                      const char* model, const char* impactFX, const char* fireSound, const char* impactSound);
    void Fire(int type, const tVector3& position, const tVector3& direction, cBaseEntity* owner);
    void AddBullet(cBaseBullet* bullet);
    void CreatePairs(int count);
    // Drops the pairs that target an entity leaving the physics, and forgets it as an owner.
    virtual void RemovePairs(cBaseEntity* entity);

    // The type record by number, null outside the registered types.
    const tBulletType* GetType(int index) const;
    int TypeCount() const { return typeCount; }
    // The pairs made and still tested.
    int PairCount() const;

    cPtrArray<cBaseBullet> bullets;
    tBulletType* types;
    int typeCount, typeCapacity;
    tBulletPair* freePairs;

private:
    struct tBody {
        cPhysBase* body;
        uint64_t stamp;
    };
    // Brings the bodies up to date with the physics manager's list.
    void SyncBodies();
    // Pairs the bullet with the bodies it can reach within the horizon that it has not met yet.
    void MakePairs(cBaseBullet* b, float horizon);
    // Returns the bullet's pair nodes to the free list.
    void FreePairs(cBaseBullet* b);
    tBulletPair* TakePair();
    // A swept test that met its target; the nearest one of each bullet is hit after the pass.
    struct tHitFound {
        cBaseBullet* bullet;
        cBaseEntity* target;
        tVector3 point, normal;
    };
    enum { PAIR_KEEP, PAIR_DROP, PAIR_HIT };
    // PAIR_HIT with the point and normal when the swept test met the target.
    int TestPair(tBulletPair* pair, float now, float horizon, tVector3& point, tVector3& normal);
    void Hit(cBaseBullet* b, cBaseEntity* target, const tVector3& point, const tVector3& normal);
    std::vector<tHitFound> found;

    // The physics manager's bodies as last seen, each with the serial of the last bullet that
    // was fired before it came (or before its owner left): later bullets may hit it.
    const void* bodiesOf = nullptr;  // the physics manager they were seen in
    std::vector<cPhysBase*> bodyList;
    std::vector<uint64_t> stamps;
    std::vector<tBody> oldBodies;
    // Per body in this update: its centre and how far from it a bullet may start to meet it.
    std::vector<tVector3> centres;
    std::vector<float> reach, scratch;
    uint64_t serial = 0;  // of the last bullet taken
    cSphereGrid grid;
};

extern cBulletManager* g_bulletManager;
