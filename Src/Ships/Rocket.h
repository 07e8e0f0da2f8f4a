// The guided rocket a launcher makes: it turns toward its target point at a limited rate,
// thrusts along its nose, and explodes on contact or dies quietly at the end of its life.
#pragma once
#include "Ships/Items.h"

class cObjRocket : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cObjRocket();
    ~cObjRocket() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;
    void Update(float dt) override;
    void DrawAIDebug() override;
    void OnCollision(cBaseEntity* other) override;
    // A rocket never hits the ship that launched it.
    bool PassesThrough(const cBaseEntity* other) const override { return other && other == m_owner.Get(); }
    virtual void InitSound();

    // The launcher, or null once it is gone or dying.
    cBaseEntity* Owner() const { return m_owner.Get(); }
    void SetOwner(cBaseEntity* e) { m_owner.Set(e); }

    // A rocket no launcher set up has no damage, life or thrust: it dies at its first update.
    float m_damage = 0.0f;
    float m_lifeSpan = 0.0f;
    float m_speed = 0.0f;
    int32_t m_bulletType = -1;
    int32_t m_engineSound = -1;
    int32_t m_enginePlaying = -1;
    tEntityRef m_owner;
};
