// The one ordered registration of every native script class. Class IDs are positions
// in this order, so it is written out here rather than left to static initialisers,
// whose order across files C++ does not fix.
#include "Mesh/TmpFX.h"
#include "Script/Runtime/Replicator.h"
#include "Ships/AI.h"
#include "Ships/Ships.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Targets.h"

namespace {
bool s_registered = false;
}

bool NativeClassesRegistered()
{
    return s_registered;
}

void RegisterNativeClasses(tClassRegistrar gameClasses)
{
    if (s_registered)
        return;
    s_registered = true;
    // The game's player classes come first.
    if (gameClasses)
        gameClasses();
    cLocation::Register();
    cBaseEntity::Register();
    cObjTarget::Register();
    cObjTrigger::Register();
    cObjMobTrigger::Register();
    cObjSignaler::Register();
    cObjShip::Register();
    cObjPlanet::Register();
    cObjTmpFX::Register();
    cAIFaction::Register();
    cTaskFace::Register();
    cTaskApproach::Register();
    cAITask::Register();
    cObjCamera::Register();
    cObjAField::Register();
    cObjRocket::Register();
    cObjCapitalShip::Register();
    cObjTurret::Register();
}
