// The class manager's seams to the machine's loaded script classes. Until the machine
// holds a class table there are no script classes: names fall through to the native
// classes, and script creation and overrides report none.
#include "Script/Runtime/ClassManager.h"

#include "Script/Runtime/ScrClass.h"

#include <cstring>

int cClassManager::ScriptClassID(const char*)
{
    return -1;
}

cObjRecord* cClassManager::CreateManagedScript(int, int)
{
    return nullptr;
}

int cClassManager::ConstructScript(cObjRecord*, int)
{
    return 0;
}

int cClassManager::IsScriptBasedOn(cObjRecord* record, const char* className)
{
    // Without the machine's class table only the object's own class is known.
    cScrClass* c = record->scrClass;
    return c && c->name && std::strcmp(c->name, className) == 0 ? 1 : 0;
}

int cClassManager::RunScriptBaseFunction(cObjRecord*, int, const tWord*, int)
{
    return 0;
}
