// Turning helpers shared by the ship's steering and the rocket.
#pragma once
#include "Core/Vector.h"

class cBaseEntity;

// The unit vector along v; the zero vector stays zero.
tVector3 UnitOrZeroVec(tVector3 v);
// Turns the entity's orientation (its body's, when it has one) by the angle in radians about
// the unit world axis; a positive angle takes the forward axis toward axis x forward.
void TurnEntity(cBaseEntity* e, const tVector3& axis, float angle);
// The entity's current axes: the body's rows when it has a body.
void CurrentAxes(cBaseEntity* e, tVector3& right, tVector3& up, tVector3& forward);

inline float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
