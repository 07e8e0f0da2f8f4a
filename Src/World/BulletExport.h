// The bullet manager's script vocabulary and the physics switch that scripts see.
#pragma once

// The physics manager skips its collision stage while this is 0.
extern int p_coll;

// Registers the bullet types' and ship templates' functions and constants.
void BulletManExport();

int AddBulletType(int kind, const char* name, float life, float speed, float size, float spacing, float damage,
                  float energy, int colour, int flags, const char* shader, const char* instanceClass,
                  const char* model, const char* impactFX, const char* fireSound, const char* impactSound);
void AddShipTemplate(const char* name, const char* model);
void SetWeaponOnDummy(const char* dummy, int weapon);
