// The one ordered registration of every native script class. Class IDs are positions
// in this order, so it is written out here rather than left to static initialisers,
// whose order across files C++ does not fix.
#include "Engine/Scripter.h"
#include "Mesh/TmpFX.h"
#include "Script/Runtime/Replicator.h"
#include "Ships/AI.h"
#include "Ships/AsteroidField.h"
#include "Ships/Ships.h"
#include "World/CameraEntity.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Planet.h"
#include "World/Targets.h"

namespace {

tClassRegistrar s_gameClasses = nullptr;

// The game's player classes come first.
void RegisterAllClasses()
{
    if (s_gameClasses)
        s_gameClasses();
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

}  // namespace

tClassRegistrar EngineClassRegistrar()
{
    return &RegisterAllClasses;
}

void RegisterNativeClasses(tClassRegistrar gameClasses)
{
    if (gameClasses)
        s_gameClasses = gameClasses;
    SetClassRegistrar(&RegisterAllClasses);
    RegisterClasses();
}
