/*
 * Keeps every live script-visible object in a table indexed by object ID. Each cObjRecord joins an
 * optional script class, a native part and an execution state whose data stack holds the object's
 * frame. Creation builds the record and gives it an ID, reusing a freed ID when the free heap has
 * one. It then writes the ID and the native pointer into the frame words and spawns the object.
 * Removal clears the table entry and returns the ID to the heap, either at once or queued until
 * Update. A find keeps its pattern, mode and cursor in the manager, so StartFind must come before
 * ContinueFind; class names resolve to script classes first and to native replicators after that.
 */
#include "Script/Runtime/ClassManager.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/State.h"
#include "Script/Runtime/VMachine.h"

#include <cstdint>
#include <cstring>
#include <new>

// NoteScriptSpawn asks this hook whether a native object needs its own Spawn; while it is null, no
// note is logged.
int (*g_nativeSpawnNeeded)(cBaseClass*) = nullptr;
cClassManager* g_classManager = nullptr;

namespace {

// Deferred-removal IDs travel in pointer-sized slots.
void* IdToSlot(int id)
{
    // The ID itself becomes the pointer value, not an address; SlotToId reverses the conversion
    // through intptr_t.
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

int SlotToId(void* slot)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(slot));
}

}  // namespace

// --- cObjRecord -------------------------------------------------------------

cObjRecord::cObjRecord()
    : scrClass(nullptr),
      native(nullptr),
      currentState(-1),
      state(nullptr),
      objectID(-1),
      classIndex(-1),
      objectData(nullptr),
      flags(0),
      sizeInWords(0)
{
}

cObjRecord::~cObjRecord()
{
    // A purely native record owns its native object, while a script record leaves the native part
    // to its state.
    if (!scrClass && native)
        native->DestroyClass();
    native = nullptr;
    // The state releases what it owns, the native part of a script object included.
    if (state)
        state->Destroy();
    state = nullptr;
}

void cObjRecord::Destroy()
{
    delete this;
}

cObjRecord* cObjRecord::GetObjRecord(int managed)
{
    // With nothrow, a failed allocation gives null instead of throwing.
    cObjRecord* r = new (std::nothrow) cObjRecord;
    if (!r)
        return nullptr;
    r->state = cState::GetState(0, 256, 64, 4, 1);
    // A record is returned only together with its state; if the state cannot be made, the
    // half-built record is deleted.
    if (!r->state) {
        delete r;
        return nullptr;
    }
    // An unmanaged record starts with no flags at all.
    r->flags = managed ? OBJF_MANAGED : 0;
    return r;
}

tWord* cObjRecord::FrameWord(int i)
{
    // The bounds come from the data stack's size, so an index outside it, or a missing state or
    // stack, gives null instead of a stray pointer.
    if (!state || !state->dataStack || i < 0 || i >= state->dataStack->GetSize())
        return nullptr;
    return state->dataStack->GetPointer() + i;
}

cBaseClass* cObjRecord::ResolveNative()
{
    // Once found, the native pointer is cached; until then it is read from the FRAME_NATIVE word.
    if (!native) {
        tWord* w = FrameWord(FRAME_NATIVE);
        // A frame not yet built holds the fill pattern, not an object.
        if (w && *w && *w != STACK_FILL)
            native = WordToPtr<cBaseClass>(*w);
    }
    // A native part made before its ID was known takes the ID from the FRAME_ID word once that
    // word has been written.
    if (native && native->m_objectID < 0) {
        tWord* id = FrameWord(FRAME_ID);
        if (id && *id != STACK_FILL)
            native->m_objectID = static_cast<int32_t>(*id);
    }
    return native;
}

int cObjRecord::IsClassType(const char* name)
{
    if (!name)
        return 0;
    // A script object matches only its own class name, not its ancestors; IsBasedOn is the check
    // that covers ancestry.
    if (scrClass)
        return scrClass->name && std::strcmp(scrClass->name, name) == 0 ? 1 : 0;
    cBaseClass* n = ResolveNative();
    return n ? n->IsClassOf(name) : 0;
}

void cObjRecord::SwitchToSec()
{
    if (!state)
        return;
    // Saves where the script was and sets it to resume at the instruction after the current one.
    // BackNormal restores exactly these three values, so the two calls go in pairs.
    state->savedObjectPtr = state->objectPtr;
    state->savedFramePtr = state->framePtr;
    state->resumeIp = state->ip + 1;
    state->objectPtr = FrameWord(0);
    state->ip = SCRIPT_NO_IP;
}

void cObjRecord::BackNormal()
{
    if (!state)
        return;
    state->objectPtr = state->savedObjectPtr;
    state->framePtr = state->savedFramePtr;
    state->ip = state->resumeIp;
}

void cObjRecord::SwitchToBack()
{
    if (!state)
        return;
    tWord* base = FrameWord(0);
    state->objectPtr = base;
    // Keeps the object's own sizeInWords words and drops everything pushed above them.
    if (state->dataStack)
        state->dataStack->SetTop(sizeInWords);
    // A top of -1 leaves the call stack empty.
    if (state->callStack)
        state->callStack->SetTop(-1);
    state->savedObjectPtr = state->savedFramePtr = base;
    // Both instruction pointers are cleared, so a BackNormal after this does not resume the old
    // code.
    state->ip = state->resumeIp = SCRIPT_NO_IP;
}

// --- cClassManager: lifetime ------------------------------------------------

cClassManager::cClassManager()
    : table(new cPtrArray<cObjRecord>(TABLE_CAPACITY, TABLE_GROWTH)),
      deferred(new cPtrArray<void>(4, 4)),
      freeIDs(new cIndexHeap(16, 16)),
      findCursor(0),
      findExact(1),
      rootTableFlag(0),
      vm(nullptr),
      args{}
{
    // With an empty pattern, every find returns -1 until StartFind sets one.
    findPattern[0] = 0;
    InitLists();
}

cClassManager::~cClassManager()
{
    // Objects are destroyed first, while the export lists, import maps and replicators still
    // exist.
    RemoveAllObjects(0);
    delete deferred;
    delete freeIDs;
    delete table;
    deferred = nullptr;
    freeIDs = nullptr;
    table = nullptr;
    FreeExportLists();
    FreeImportMaps();
    delete g_replicatorHash;
    g_replicatorHash = nullptr;
    if (g_replicators) {
        for (int i = 0; i < g_replicators->GetSize(); ++i)
            if (cClassReplicator* r = (*g_replicators)[i]) {
                // Frees each replicator's export info before the list itself is freed.
                cExportInf::Destroy(r->exportInf);
                r->exportInf = nullptr;
            }
        delete g_replicators;
        g_replicators = nullptr;
        ForgetNativeClasses();
    }
    // If a different manager is installed in the global, it is left in place.
    if (g_classManager == this)
        g_classManager = nullptr;
}

void cClassManager::InitLists()
{
    // Creates only what is missing, so repeated calls keep the lists that are already filled.
    if (!g_replicators)
        g_replicators = new cReplicatorList(1, 1);
    if (!g_exportFunctions || !g_exportVariables || !g_exportVarHash)
        InitExportLists();
}

// --- Object table -----------------------------------------------------------

cObjRecord* cClassManager::GetObject(int objectID)
{
    // A freed ID also gives null, because its entry is null.
    if (!table || objectID < 0 || objectID > table->last)
        return nullptr;
    return table->items[objectID];
}

void cClassManager::InsertObject(cObjRecord* record)
{
    if (!record || !table)
        return;
    // Pop gives a negative value when no ID is free; the record is then appended and gets ID last
    // + 1.
    int id = freeIDs->Pop();
    if (id >= 0 && id <= table->last && !table->items[id])
        table->items[id] = record;
    else
        id = table->Append(record);  // the heap never holds a live or outside ID; append keeps it safe anyway
    record->objectID = id;
    // ResolveNative hands this frame copy of the ID to the native part.
    if (tWord* w = record->FrameWord(FRAME_ID))
        *w = static_cast<tWord>(id);
}

int cClassManager::RemoveObject(int objectID)
{
    if (!table || objectID < 0 || objectID > table->last)
        return 0;
    cObjRecord* record = table->items[objectID];
    // An empty entry's ID is already free: freeing it again would hand it to two objects.
    if (!record)
        return 0;
    // The entry is cleared before Destroy, so nothing reached from the destructor can find this
    // record by its ID.
    table->items[objectID] = nullptr;
    record->Destroy();
    // The ID goes back to the free heap, and the next InsertObject may reuse it.
    freeIDs->Push(objectID);
    return 1;
}

void cClassManager::DeferRemove(int objectID)
{
    // Only the range is checked. Queueing the same ID twice does no harm, because the second
    // RemoveObject finds the entry empty and returns 0.
    if (table && objectID >= 0 && objectID <= table->last)
        deferred->Append(IdToSlot(objectID));
}

void cClassManager::Update()
{
    TRACE_BEGIN("cClassManager::Update");
    // Removals may queue further removals; they are taken in this pass too.
    for (int i = 0; i <= deferred->last; ++i)
        RemoveObject(SlotToId(deferred->items[i]));
    // Clearing after the loop drops every processed ID, including those appended while the loop
    // ran.
    deferred->Clear();
    TRACE_END;
}

void cClassManager::RemoveAllObjects(int)
{
    TRACE_BEGIN("cClassManager::RemoveAllObjects");
    if (table) {
        for (int i = 0; i <= table->last; ++i) {
            cObjRecord* record = table->items[i];
            table->items[i] = nullptr;  // no destructor may reach a dying record
            if (record)
                record->Destroy();
        }
        table->Clear();
    }
    if (deferred)
        deferred->Clear();
    // With the table empty, every recycled ID is dropped as well, so numbering starts again from
    // 0.
    if (freeIDs)
        while (freeIDs->Pop() >= 0) {
        }
    TRACE_END;
}

cObjRecord* cClassManager::FindObject(const char* name, int* outIndex, int fromIndex)
{
    if (!name || !table)
        return nullptr;
    // A negative fromIndex starts the search at 0; passing the last hit's index plus one continues
    // a search.
    for (int i = fromIndex > 0 ? fromIndex : 0; i <= table->last; ++i) {
        cObjRecord* r = table->items[i];
        // A script object whose native part is not resolved yet is skipped.
        if (r && r->native && r->native->m_name && std::strcmp(r->native->m_name, name) == 0) {
            // outIndex is left untouched when nothing matches.
            if (outIndex)
                *outIndex = i;
            return r;
        }
    }
    return nullptr;
}

// --- Ancestry and find ------------------------------------------------------

int cClassManager::IsBasedOn(cObjRecord* record, const char* className)
{
    if (!record || !className)
        return 0;
    // Resolving first caches the native part. A script object then matches its script ancestry or,
    // failing that, the native class chain.
    cBaseClass* n = record->ResolveNative();
    if (record->scrClass && IsScriptBasedOn(record, className))
        return 1;
    return n ? n->IsClassOf(className) : 0;
}

int cClassManager::IsBasedOn(int objectID, const char* className)
{
    return IsBasedOn(GetObject(objectID), className);
}

int cClassManager::StartFind(const char* className, int exact)
{
    findExact = exact;
    // A pattern that does not fit names no class: it finds nothing.
    if (!className || std::strlen(className) >= PATTERN_SIZE)
        findPattern[0] = 0;
    else
        std::strcpy(findPattern, className);
    // Each StartFind restarts the scan from ID 0.
    findCursor = 0;
    return ContinueFind();
}

int cClassManager::ContinueFind()
{
    // With matches at IDs 2 and 5, StartFind returns 2, then ContinueFind returns 5, then -1.
    return findExact ? ContinueFindExact() : ContinueFindNonExact();
}

int cClassManager::ContinueFindExact()
{
    if (!findPattern[0])
        return -1;
    int last = LastIndex();
    for (int i = findCursor; i <= last; ++i) {
        cObjRecord* r = GetObject(i);
        if (r && r->IsClassType(findPattern) == 1) {
            // The cursor moves only past a hit. After a miss it stays where it was, so a later
            // call also sees objects added in the meantime.
            findCursor = i + 1;
            return i;
        }
    }
    return -1;
}

int cClassManager::ContinueFindNonExact()
{
    if (!findPattern[0])
        return -1;
    int last = LastIndex();
    for (int i = findCursor; i <= last; ++i)
        if (IsBasedOn(i, findPattern) == 1) {
            findCursor = i + 1;
            return i;
        }
    return -1;
}

// --- Creation ---------------------------------------------------------------

cObjRecord* cClassManager::CreateManaged(int classIndex, int script, int managed)
{
    if (!g_replicators || !table)
        return nullptr;
    if (script)
        return CreateManagedScript(classIndex, managed);

    cExportInf* inf = nullptr;
    if (classIndex != -1) {
        if (classIndex < 0 || classIndex >= g_replicators->GetSize())
            return nullptr;
        inf = (*g_replicators)[classIndex]->exportInf;
        // Only classes that a loaded compiled unit imported can be created.
        if (!inf || !(inf->flags & 1))
            return nullptr;
    }
    cObjRecord* record = cObjRecord::GetObjRecord(managed);
    if (!record)
        return nullptr;
    // If the native part cannot be made, the record is destroyed and never receives an ID.
    record->native = CreateClass(classIndex);
    if (!record->native) {
        record->Destroy();
        return nullptr;
    }
    // Export sizes are in bytes, four per word, so a 48-byte class gives 12 words. Without export
    // info, the size is 10 words.
    record->sizeInWords = inf ? inf->size / 4 : 10;
    InsertObject(record);
    return record;
}

int cClassManager::CreateInstance(int classIndex, int spawn, int script, int managed)
{
    TRACE_BEGIN("cClassManager::CreateInstance");
    cObjRecord* record = CreateManaged(classIndex, script, managed);
    if (!record)
        return -1;
    int id = record->objectID;
    if (script) {
        // A failed construction removes the record, which returns its ID to the free heap.
        if (!ConstructScript(record, classIndex)) {
            RemoveObject(id);
            return -1;
        }
    } else {
        record->scrClass = nullptr;
        cVMStack* data = record->state->dataStack;
        // Pushes the native frame so that FRAME_ID and FRAME_NATIVE lie within the stack before
        // they are written.
        data->SetTop(data->GetTop() + NATIVE_FRAME_WORDS);
        record->native->m_objectID = id;
        *record->FrameWord(FRAME_ID) = static_cast<tWord>(id);
        *record->FrameWord(FRAME_NATIVE) = PtrToWord(record->native);
    }
    // Caches the native part and its ID before Spawn runs.
    record->ResolveNative();
    if (spawn)
        SpawnObject(id);
    return id;
    TRACE_END;
}

int cClassManager::CreateInstance(const char* name, int spawn, int managed)
{
    if (!name)
        return -1;
    // Script classes hide native classes of the same name.
    int scriptIndex = ScriptClassID(name);
    // A script class found by this name is created even when a native class has the same name.
    if (scriptIndex >= 0)
        return CreateInstance(scriptIndex, spawn, 1, managed);
    if (g_replicatorHash) {
        int classID = g_replicatorHash->Find(name);
        if (classID >= 0)
            return CreateInstance(classID, spawn, 0, managed);
    }
    return -1;
}

cObjRecord* cClassManager::AddManaged(cBaseClass* object)
{
    if (!object)
        return nullptr;
    // The added object's record is never managed, and the object is spawned at once.
    cObjRecord* record = cObjRecord::GetObjRecord(0);
    if (!record)
        return nullptr;
    record->native = object;
    record->sizeInWords = g_baseExportInf ? g_baseExportInf->size / 4 : 10;
    InsertObject(record);
    SpawnObject(record->objectID);
    return record;
}

int cClassManager::ScrCreateClass(const char* name, int spawn)
{
    if (!g_classManager)
        return -1;
    // Always creates a managed instance, through the global manager.
    return g_classManager->CreateInstance(name, spawn, 1);
}

void cClassManager::SpawnObject(int objectID)
{
    // Base functions are refused until the root table exists.
    if (BASEFNC_SPAWN > g_lastBaseFunctionID)
        return;
    cObjRecord* r = GetObject(objectID);
    if (!r)
        return;
    // A script Spawn runs in place of the native one. Only when the script does not run it does
    // the native handler get called, with the manager's args.
    if (r->scrClass && RunScriptBaseFunction(r, BASEFNC_SPAWN, nullptr, 0)) {
        NoteScriptSpawn(r);
        return;
    }
    CallBaseFunction(r->ResolveNative(), BASEFNC_SPAWN, args);
}

void cClassManager::NoteScriptSpawn(cObjRecord* record)
{
    cBaseClass* native = record->ResolveNative();
    if (!g_nativeSpawnNeeded || !native || !record->scrClass || !record->scrClass->name ||
        !g_nativeSpawnNeeded(native))
        return;
    // A class name already in spawnNoted is not reported again, so the note appears once per
    // class.
    if (!spawnNoted.insert(record->scrClass->name).second)
        return;
    g_log.Print(LOG_SYSTEM,
                "Class %s: its Spawn replaces the native Spawn of %s, so its body stays out of the physics "
                "manager (call %s.Spawn() in it)\n",
                record->scrClass->name, native->GetClassName(), native->GetClassName());
}
