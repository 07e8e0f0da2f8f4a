// Entry points of the machine that native code uses by name: global functions with their
// arguments in an array, and handles of a class's functions.
#include "Core/Exceptions.h"
#include "Core/StrHash.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/VMachine.h"

#include <new>

int cVMachine::ExecuteArgs(const char* name, const int32_t* args, int count)
{
    int index = GetFunctionIndex(name);
    return index < 0 ? 0 : ExecuteArgs(index, args, count);
}

namespace {

enum { HANDLE_NAME_BUCKETS = 32 };

tFncHandle* NewHandle(const char* name, int classIndex)
{
    tFncHandle* h = new (std::nothrow) tFncHandle;
    if (!h)
        return nullptr;
    h->classIndex = classIndex;
    h->nameKey = cStrHash::GetKey(name, HANDLE_NAME_BUCKETS);
    return h;
}

// The native member of that name in the table of class id or its ancestry, or null.
cExportKey* FindNative(int id, const char* name)
{
    const int limit = g_replicators ? g_replicators->GetSize() : 0;
    for (int hops = 0; hops <= limit; ++hops) {
        cClassReplicator* rep = id >= 0 && id < limit ? (*g_replicators)[id] : nullptr;
        cExportInf* inf = id == -1 ? g_baseExportInf : (rep ? rep->exportInf : nullptr);
        if (!inf)
            return nullptr;
        int at = inf->SearchFnc(name);
        if (at >= 0)
            return inf->functions->items[at];
        id = inf->parentClassId;
        if (id < 0)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

tFncHandle* cVMachine::GetFncHandle(int classIndex, const char* name)
{
    TRACE_BEGIN("cVMachine::GetFncHandle");
    cScrClass* c = GetClass(classIndex);
    // A parent chain is never longer than the class table: a cycle ends there.
    for (int steps = 0; c && name && steps <= m_classes->last; ++steps) {
        int at = c->SearchFnc(name, 0);
        if (at >= 0) {
            cFncClass* f = c->functions->items[at];
            if (!f || !c->ownTable || f->entry < 0 || f->entry >= c->ownCount)
                return nullptr;
            tFncHandle* h = NewHandle(name, classIndex);
            if (!h)
                return nullptr;
            h->name = ScrCopyText(name);
            h->entry = c->ownTable[f->entry].entry;
            h->localsSize = f->localsSize;
            h->paramCount = f->paramCount;
            h->returnType = f->returnType;
            return h;
        }
        if (c->nativeParent >= 0) {
            if (!g_classImports || c->nativeParent >= g_classImportCount)
                return nullptr;
            cExportKey* key = FindNative(g_classImports[c->nativeParent], name);
            if (!key)
                return nullptr;
            tFncHandle* h = NewHandle(name, classIndex);
            if (!h)
                return nullptr;
            h->native = 1;
            h->handler = key->address;
            h->paramCount = key->count;
            h->returnType = key->type;
            return h;
        }
        int parent = m_classHash && c->parentName ? m_classHash->Find(c->parentName) : -1;
        c = GetClass(parent);
    }
    return nullptr;
    TRACE_END;
}
