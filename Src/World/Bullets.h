// The bullet manager: registered bullet types, the bullets in flight and the bullet-body
// pairs through which hits are found. Pairs are examined only when contact has become
// possible within two frames; the rest cost one distance and one dot product.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"

#include <cstdint>
#include <vector>

class cBaseEntity;
class cPhysBase;

enum { BULLET_FLAGR_GLOWS = 0x10000, BULLET_FLAGR_LASER = 0x20000, BULLET_DEAD = 0x1 };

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
};

class cLaserBullet : public cBaseBullet {
public:
    using cBaseBullet::cBaseBullet;
    void Draw() override;
};

struct tBulletPair {
    cBaseEntity* target;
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
    int PairCount() const;

    cPtrArray<cBaseBullet> bullets;
    tBulletType* types;
    int typeCount, typeCapacity;
    tBulletPair* pairs;
    tBulletPair* freePairs;

private:
    // A swept test that met its target; the nearest one of each bullet is hit after the pass.
    struct tHitFound {
        cBaseBullet* bullet;
        cBaseEntity* target;
        tVector3 point, normal;
        float distSq;  // from the bullet's position to the point
    };
    // 1 when the pair is done with (dropped or met its target).
    int TestPair(tBulletPair* pair, float now, float horizon);
    void Hit(cBaseBullet* b, cBaseEntity* target, const tVector3& point, const tVector3& normal);
    std::vector<tHitFound> found;
    // Unlinks every pair for which drop says so onto the free list, in list order.
    template <class F>
    void DropPairsIf(F drop);
};

extern cBulletManager* g_bulletManager;
