// What the dummies that spawn entities and play sounds need of the floors above the meshes
// (the world's entities, the sound manager). Those floors fill these in; each may be null and
// the dummies then go without.
#pragma once
#include <cstdint>

#include "Core/Vector.h"

class cBaseClass;

struct tDummyEntityHooks {
    // Puts the entity at the point with the orientation rows X, Y, Z.
    void (*place)(cBaseClass* entity, const tVector3& position, const tVector3& x, const tVector3& y,
                  const tVector3& z);
    // Hands the entity its dummy's property block.
    void (*download)(cBaseClass* entity, const uint8_t* block, int size);
    // The dummy updates its entity itself, in the frame of the model's owner matrix.
    void (*update)(cBaseClass* entity, const tMatrix4* parent, float dt);
    void (*draw)(cBaseClass* entity);
};

struct tDummySoundHooks {
    // 0 while there is no sound manager; otherwise 1 with the listener's position.
    int (*listener)(tVector3* position);
    // A looping 3D sound's index, or -1.
    int (*create)(const char* name, float minDistance, float maxDistance);
    void (*release)(int sound);
    // A playing index, or -1.
    int (*play)(int sound);
    // 1 while the playing index still names a playing sound.
    int (*playing)(int playingIndex);
    void (*place)(int playingIndex, const tVector3& position);
    void (*stop)(int playingIndex);
};

extern tDummyEntityHooks g_dummyEntityHooks;
extern tDummySoundHooks g_dummySoundHooks;
