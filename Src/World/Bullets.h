// The bullet manager as the rest of the world reaches it; the bullets fill it in.
#pragma once

class cBaseEntity;

class cBulletManager {
public:
    virtual ~cBulletManager() = default;
    virtual void Update(float) {}
    virtual void Draw() {}
    // Drops the bullet pairs of an entity that leaves the physics.
    virtual void RemovePairs(cBaseEntity*) {}
};

extern cBulletManager* g_bulletManager;
