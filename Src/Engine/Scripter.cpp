/*
 * Wraps the runtime's InitScripter and WriteDeclarationFile so both get the same export list and
 * the same class registrar. Because the declaration file and the running scripts are built from
 * one list, their tables line up.
 */
#include "Engine/Scripter.h"

#include "Core/Log.h"
#include "Engine/ExportTables.h"
#include "Mesh/TmpFX.h"
#include "Ships/AI.h"
#include "Ships/AsteroidField.h"
#include "Ships/Ships.h"
#include "World/CameraEntity.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Planet.h"
#include "World/Targets.h"

#include <array>

namespace {

// The class names are logged first, then the tables are exported in this order: their
// positions in the export lists, and so the declaration file, follow from it.
std::array<tExportFunction, 7> EngineExports(tCustomExport custom)
{
    // The game's custom export sits after the engine's five entries, so the engine's tables keep
    // their positions whatever the game adds.
    return {&LogReplicatorNames, &CoreExport, &ExportShaders, &ExportGlobals, &ExportSound, custom, nullptr};
}

}  // namespace

// Prints one "MSREP <name>" line for each of fifteen replicators, in this list's order rather than
// the registration order.
void LogReplicatorNames()
{
    const cClassReplicator* const records[] = {
        &cObjTmpFX::s_replicator,     &cAIFaction::s_replicator,  &cBaseEntity::s_replicator,
        &cObjTurret::s_replicator,    &cObjShip::s_replicator,    &cObjCapitalShip::s_replicator,
        &cObjRocket::s_replicator,    &cObjPlanet::s_replicator,  &cLocation::s_replicator,
        &cObjAField::s_replicator,    &cObjTrigger::s_replicator, &cObjCamera::s_replicator,
        &cAITask::s_replicator,       &cTaskFace::s_replicator,   &cTaskApproach::s_replicator,
    };
    for (const cClassReplicator* r : records)
        g_log.Print(LOG_SCRIPTER, "MSREP %s\n", r->name);
}

int InitScripter(tCustomExport custom, const char* linkerPath)
{
    // The returned array is a temporary that lives to the end of this full expression, so the
    // pointer from data() stays valid for the whole runtime call.
    return InitScripter(EngineExports(custom).data(), EngineClassRegistrar(), linkerPath);
}

int WriteDeclarationFile(tCustomExport custom, const char* path)
{
    return WriteDeclarationFile(EngineExports(custom).data(), EngineClassRegistrar(), path);
}
