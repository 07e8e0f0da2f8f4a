/*
 * Builds and tears down the script machine and its class manager. InitScripter creates the
 * manager, runs the export functions and exports the classes before making the machine. It then
 * installs host entry points that run configuration projects. Restart rebuilds only the machine,
 * and shutdown destroys both. The host functions remember which function indexes each project
 * added, so a call by name reaches the copy from the project loaded last.
 */
#include "Script/Runtime/Scripter.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/ScriptHost.h"
#include "Script/Runtime/VMachine.h"

#include <cstring>
#include <map>
#include <string>

cVMachine* g_scriptVM = nullptr;
int ExportScript = 0;

namespace {

// The global functions each configuration project brought into the machine, by the
// name it was loaded with, and those of the project named last.
struct tFunctionRange {
    int first, end;
};
std::map<std::string, tFunctionRange> s_projectFunctions;
tFunctionRange s_lastProject = {0, 0};

// A range is recorded only when loading added functions. For example, a count of 10 before and 14
// after stores {10,14}, and HostExecute then scans indexes 13 down to 10.
int HostSmartLoadPrj(const char* name, int chunkMask)
{
    if (!g_scriptVM)
        return 0;
    int before = g_scriptVM->GetFunctionCount();
    int result = g_scriptVM->SmartLoadPrj(name, chunkMask);
    int after = g_scriptVM->GetFunctionCount();
    // A null name is keyed as the empty string.
    std::string key = name ? name : "";
    if (after > before)
        s_projectFunctions[key] = {before, after};
    auto known = s_projectFunctions.find(key);
    // A name that added nothing and was never seen gives the empty range {0,0}, which sends
    // HostExecute straight to the lookup by name.
    s_lastProject = known != s_projectFunctions.end() ? known->second : tFunctionRange{0, 0};
    return result;
}

// Every configuration file defines "Settup", and a lookup by name finds the first one
// loaded: the function of the project just named is run, so that a later file is not
// hidden by an earlier one.
int HostExecute(const char* function)
{
    if (!g_scriptVM || !function)
        return 0;
    // Scans from the end and accepts only a function with no parameters.
    for (int i = s_lastProject.end - 1; i >= s_lastProject.first; --i) {
        cFncClass* f = g_scriptVM->GetFncInfo(i);
        if (f && f->name && std::strcmp(f->name, function) == 0 && f->paramCount == 0)
            return g_scriptVM->ExecuteArgs(i, nullptr, 0);
    }
    return g_scriptVM->Execute(function, -1);
}

const tScriptHost s_host = {&HostSmartLoadPrj, &HostExecute};

void MakeMachine()
{
    // Cleared because the recorded indexes refer to the functions of the previous machine.
    s_projectFunctions.clear();
    s_lastProject = {0, 0};
    g_scriptVM = new cVMachine(128, 128, ".csc", ".prs");
    // Machine and manager are linked both ways before the host is installed.
    g_scriptVM->SetManager(g_classManager);
    g_classManager->SetVM(g_scriptVM);
    SetScriptHost(&s_host);
}

}  // namespace

int InitScripter(const tExportFunction* exports, tClassRegistrar classes, const char* linkerPath)
{
    TRACE_BEGIN("InitScripter");
    g_log.Print(LOG_SCRIPTER, "Creating scripter !\n");
    g_classManager = new cClassManager;
    // The registrar is set before the exports and ExportClasses run, so the class list is filled
    // in its fixed order.
    if (classes)
        SetClassRegistrar(classes);
    // The exports array ends at its first null entry.
    for (const tExportFunction* f = exports; f && *f; ++f)
        (*f)();
    // If export fails, 0 is returned with no machine created, while g_classManager stays
    // allocated.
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
    // Objects are removed and the host entry points cleared before the machine is deleted, so no
    // host call can reach a deleted machine.
    if (g_classManager)
        g_classManager->RemoveAllObjects(0);
    SetScriptHost(nullptr);
    delete g_scriptVM;
    g_scriptVM = nullptr;
    // The machine is rebuilt only when a class manager still exists.
    if (g_classManager)
        MakeMachine();
    g_log.Print(LOG_SCRIPTER, "Scripter restarted !\n");
    TRACE_END;
}

void DoneScripter()
{
    TRACE_BEGIN("DoneScripter");
    g_log.Print(LOG_SCRIPTER, "Destroying scripter !\n");
    // The host is cleared first for the same reason as in a restart.
    SetScriptHost(nullptr);
    delete g_scriptVM;
    g_scriptVM = nullptr;
    delete g_classManager;
    g_classManager = nullptr;
    g_log.Print(LOG_SCRIPTER, "Scripter destroyed !\n");
    TRACE_END;
}

int WriteDeclarationFile(const tExportFunction* exports, tClassRegistrar classes, const char* path)
{
    TRACE_BEGIN("WriteDeclarationFile");
    // ExportScript is raised for one full init and shutdown cycle and restored on both the normal
    // and the exception path. The result is InitScripter's result.
    int saved = ExportScript;
    ExportScript = 1;
    int written = 0;
    try {
        written = InitScripter(exports, classes, path);
        DoneScripter();
    } catch (...) {
        ExportScript = saved;
        throw;
    }
    ExportScript = saved;
    return written;
    TRACE_END;
}
