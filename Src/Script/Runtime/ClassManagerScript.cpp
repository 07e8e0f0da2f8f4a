// The class manager's seams to the machine's loaded script classes. Without an attached
// machine there are no script classes: names fall through to the native classes.
#include "Script/Runtime/ClassManager.h"

#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/State.h"
#include "Script/Runtime/VMachine.h"

#include <cstring>

int cClassManager::ScriptClassID(const char* name)
{
    return vm ? vm->GetClassID(name) : -1;
}

cObjRecord* cClassManager::CreateManagedScript(int classIndex, int managed)
{
    cScrClass* c = vm ? vm->GetClass(classIndex) : nullptr;
    // Only managed classes with their construction entry can be made.
    if (!c || !(c->flags & SCRCLASS_MANAGED) || !c->ownTable || c->ownCount < 1 || c->size < 0)
        return nullptr;
    cObjRecord* record = cObjRecord::GetObjRecord(managed);
    if (!record)
        return nullptr;
    record->sizeInWords = c->size / 4;
    // The frame must fit the data stack with room for calls above it.
    if (record->sizeInWords + NATIVE_FRAME_WORDS >= record->state->dataStack->GetSize()) {
        record->Destroy();
        return nullptr;
    }
    record->classIndex = classIndex;
    // Declarations take no initial values, so members start at 0 rather than the stack's
    // fill: a flag read before the script first sets it ("first update?") must read clear.
    // The frame words keep the fill, which marks them as not yet built.
    for (int i = NATIVE_FRAME_WORDS; i < record->sizeInWords; ++i)
        *record->FrameWord(i) = 0;
    *record->FrameWord(FRAME_FUNCTIONS) = PtrToWord(c->ownTable);
    record->objectData = record->FrameWord(0);
    InsertObject(record);
    return record;
}

int cClassManager::ConstructScript(cObjRecord* record, int classIndex)
{
    cScrClass* c = vm ? vm->GetClass(classIndex) : nullptr;
    if (!c || !record || !record->state)
        return 0;
    record->scrClass = c;
    cState* s = record->state;
    s->dataStack->SetTop(s->dataStack->GetTop() + record->sizeInWords);
    s->callStack->Push(PROLOGUE_PESA_RETURN);
    // A construction that waits in a latent call never finishes: it counts as failed.
    if (!vm->ConstructClass(c->ownTable[0].entry, s))
        return 0;
    *record->FrameWord(FRAME_ID) = static_cast<tWord>(record->objectID);
    if (cBaseClass* native = record->ResolveNative()) {
        native->m_objectID = record->objectID;
        native->m_classID = classIndex;
    }
    return 1;
}

int cClassManager::IsScriptBasedOn(cObjRecord* record, const char* className)
{
    if (vm && record->classIndex >= 0)
        return vm->IsBasedOn(record->classIndex, className, nullptr);
    cScrClass* c = record->scrClass;
    return c && c->name && std::strcmp(c->name, className) == 0 ? 1 : 0;
}
