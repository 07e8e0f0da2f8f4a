#include "Script/Runtime/Scripter.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Mesh/TmpFX.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportTables.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ScriptHost.h"
#include "Script/Runtime/VMachine.h"
#include "Ships/AI.h"
#include "Ships/Ships.h"
#include "World/Entity.h"
#include "World/Location.h"
#include "World/Targets.h"

cVMachine* g_scriptVM = nullptr;

namespace {

int HostSmartLoadPrj(const char* name, int chunkMask)
{
    return g_scriptVM ? g_scriptVM->SmartLoadPrj(name, chunkMask) : 0;
}

int HostExecute(const char* function)
{
    return g_scriptVM ? g_scriptVM->Execute(function, -1) : 0;
}

const tScriptHost s_host = {&HostSmartLoadPrj, &HostExecute};

void MakeMachine()
{
    g_scriptVM = new cVMachine(128, 128, ".csc", ".prs");
    g_scriptVM->SetManager(g_classManager);
    g_classManager->SetVM(g_scriptVM);
    SetScriptHost(&s_host);
}

}  // namespace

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
    TRACE_BEGIN("InitScripter");
    g_log.Print(LOG_SCRIPTER, "Creating scripter !\n");
    g_classManager = new cClassManager;
    LogReplicatorNames();
    ExportStatics();
    if (custom)
        custom();
    if (!g_classManager->ExportClasses(linkerPath ? linkerPath : "..\\Data\\Scripts\\linker.slk")) {
        g_log.Print(LOG_SCRIPTER, "Scripter not created: the classes could not be exported !\n");
        return 0;
    }
    MakeMachine();
    g_log.Print(LOG_SCRIPTER, "Scripter created !\n");
    return 1;
    TRACE_END;
}

void RestartScripter()
{
    TRACE_BEGIN("RestartScripter");
    g_log.Print(LOG_SCRIPTER, "Restarting scripter !\n");
    if (g_classManager)
        g_classManager->RemoveAllObjects(0);
    SetScriptHost(nullptr);
    delete g_scriptVM;
    g_scriptVM = nullptr;
    if (g_classManager)
        MakeMachine();
    g_log.Print(LOG_SCRIPTER, "Scripter restarted !\n");
    TRACE_END;
}

void DoneScripter()
{
    TRACE_BEGIN("DoneScripter");
    g_log.Print(LOG_SCRIPTER, "Destroying scripter !\n");
    SetScriptHost(nullptr);
    delete g_scriptVM;
    g_scriptVM = nullptr;
    delete g_classManager;
    g_classManager = nullptr;
    g_log.Print(LOG_SCRIPTER, "Scripter destroyed !\n");
    TRACE_END;
}
