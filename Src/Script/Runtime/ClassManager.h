// The class manager: the table of every live script object, indexed by object ID.
#pragma once
#include "Core/IndexHeap.h"
#include "Core/PtrArray.h"
#include "Platform/LowHeap.h"
#include "Script/Runtime/Replicator.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

class cBaseClass;
class cExportInf;
class cExportKey;
class cScrClass;
class cState;
class cVMachine;
class tFncHandle;
struct tVarHandle;
struct tFncEntry;

// Record flags; other subsystems set and clear them directly.
enum {
    OBJF_MANAGED = 2,
    OBJF_NOT_DRAWN = 4,
    OBJF_FROZEN = 8,
    OBJF_NOT_UPDATED = 0x10,
    OBJF_INACTIVE = 0x20,
};

// Words of an object's frame at the bottom of its data stack.
enum { FRAME_NATIVE = 0, FRAME_FUNCTIONS = 1, FRAME_ID = 2, NATIVE_FRAME_WORDS = 3 };

class cObjRecord {
public:
    cObjRecord();
    virtual ~cObjRecord();
    virtual void Destroy();
    virtual int IsClassType(const char* name);
    cObjRecord(const cObjRecord&) = delete;
    cObjRecord& operator=(const cObjRecord&) = delete;

    // A record whose state has 256 data words, 64 call words and 4 resources growing by 1.
    static cObjRecord* GetObjRecord(int managed);

    // Takes the native object from frame word 0 when not known yet, and its ID from word 2.
    cBaseClass* ResolveNative();
    // The address of frame word i, or null without a data stack.
    tWord* FrameWord(int i);

    // Latent suspension: keep the registers, resume after the current instruction.
    void SwitchToSec();
    // Restore the registers kept by SwitchToSec.
    void BackNormal();
    // Abandon the suspended frame; the object's member words stay.
    void SwitchToBack();

    cScrClass* scrClass;
    cBaseClass* native;
    int32_t currentState;
    cState* state;
    int32_t objectID;
    int32_t classIndex;
    tWord* objectData;
    int32_t flags;
    int32_t sizeInWords;
};

class cClassManager {
public:
    enum { TABLE_CAPACITY = 128, TABLE_GROWTH = 16, PATTERN_SIZE = 128, ARG_WORDS = 16 };

    cClassManager();
    virtual ~cClassManager();
    virtual void RemoveAllObjects(int unused);
    // Base function id on every object, or on one; each argument is one word, as many as the
    // base function has parameters (at most 16).
    virtual void ExecuteAll(int id, ...);
    virtual void ExecuteOne(int objectID, int id, ...);
    virtual void ExecuteByClass(int objectID, tFncHandle* handle, ...);
    // Address of the variable, as an int, or 0.
    virtual int GetValue(int objectID, tVarHandle* handle);
    virtual int SetValue(int objectID, tVarHandle* handle, int count, ...);
    virtual tFncHandle* GetFunctionHandle(const char* name, int classIndex);
    virtual tFncHandle* GetFunctionHandle(int objectID, const char* name);
    virtual int IsBasedOn(cObjRecord* record, const char* className);
    virtual int IsBasedOn(int objectID, const char* className);
    virtual int GetCurrentState(int objectID);
    virtual const char* GetCurrentStateName(int objectID);
    virtual const char* GetStateName(int state, int classIndex);
    virtual int GetStateID(const char* name, int classIndex);
    virtual int GetStateID(int objectID, const char* name);
    virtual int SetState(int objectID, const char* name);
    virtual int SetState(int objectID, int state);
    virtual void BeginOne(cObjRecord* record);
    virtual void EndOne(cObjRecord* record);
    virtual void UpdateAll(float frameTime);
    virtual void Update();
    virtual void DrawAll();
    virtual void UpdateOne(int objectID, float frameTime);
    virtual void DrawOne(int objectID);
    virtual int StartFind(const char* className, int exact);
    virtual int ContinueFind();
    virtual void SetVM(cVMachine* machine) { vm = machine; }
    virtual cVMachine* GetVM() { return vm; }
    virtual int DumpClasses();
    virtual void InsertObject(cObjRecord* record);
    virtual int ContinueFindExact();
    virtual int ContinueFindNonExact();
    cClassManager(const cClassManager&) = delete;
    cClassManager& operator=(const cClassManager&) = delete;

    static void InitLists();
    static int AddReplicator(cClassReplicator* record);
    static cBaseClass* CreateClass(int classID);
    static cBaseClass* CreateClass(const char* name);
    static int ScrCreateClass(const char* name, int spawn);

    // Class registration: the root table, the name hash and every class's export table.
    // Runs once; a second call builds and logs nothing.
    int RegisterClassExports();

    // The native export declaration file (ExportWriter.cpp): records the path for the
    // compiler, registers the classes and, when ExportScript is set, writes the file.
    int ExportClasses(const char* path);
    int ExportClassesNoSave();
    // header: function count, variable count, name length, instance size, parent index.
    static int ExportClass(FILE* file, const int32_t header[5], const char* name, const cExportInf* table);
    static int ExportFncKey(FILE* file, const cExportKey* key);
    static int ExportVarKey(FILE* file, const cExportKey* key);

    // The array forms of the variadic operations: count words are given, and parameters
    // beyond them read 0.
    void ExecuteAllArgs(int id, const tWord* args, int count);
    void ExecuteOneArgs(int objectID, int id, const tWord* args, int count);
    void ExecuteByClassArgs(int objectID, tFncHandle* handle, const tWord* args, int count);
    int SetValueArgs(int objectID, tVarHandle* handle, int count, const tWord* values);
    static cExportKey* GetVarKey(const char* name);

    cObjRecord* CreateManaged(int classIndex, int script, int managed);
    cObjRecord* AddManaged(cBaseClass* object);
    int CreateInstance(int classIndex, int spawn, int script, int managed);
    int CreateInstance(const char* name, int spawn, int managed);
    int RemoveObject(int objectID);
    // Queues an object for removal at the end of the frame; IDs outside the table are ignored.
    void DeferRemove(int objectID);
    cObjRecord* GetObject(int objectID);
    cObjRecord* FindObject(const char* name, int* outIndex, int fromIndex);
    int LastIndex() const { return table ? table->last : -1; }
    int RootTableMade() const { return rootTableFlag; }

    cPtrArray<cObjRecord>* table;
    cPtrArray<void>* deferred;
    cIndexHeap* freeIDs;

private:
    // Runs base function Spawn on a freshly made object.
    void SpawnObject(int objectID);
    // A script Spawn replaces the native one; says so, once per class, where that leaves
    // native work undone.
    void NoteScriptSpawn(cObjRecord* record);

    // The seams to the machine's loaded script classes (ClassManagerScript.cpp).
    int ScriptClassID(const char* name);
    cObjRecord* CreateManagedScript(int classIndex, int managed);
    int ConstructScript(cObjRecord* record, int classIndex);
    int IsScriptBasedOn(cObjRecord* record, const char* className);
    // Runs the script override of a base function; 0 when the class has none.
    int RunScriptBaseFunction(cObjRecord* record, int id, const tWord* args, int count);
    // The call protocol: runs entry in the object's state with the argument words; the
    // result words are dropped. 0 when a latent call suspended the run.
    int RunScript(cObjRecord* record, int entry, int frameWords, const tWord* args, int count, int resultWords);
    // The script override of base function id in the record's current state, or null.
    const tFncEntry* Override(cObjRecord* record, int id);
    // Steps 2 to 8 of the update of one record; flags are tested by the caller.
    void UpdateRecord(cObjRecord* record, float frameTime, bool inactiveTest);
    void DrawRecord(cObjRecord* record);
    void ExecuteRecord(cObjRecord* record, int id, int count);
    int BaseParamCount(int id);

    int32_t findCursor;
    char findPattern[PATTERN_SIZE];
    int32_t findExact;
    int32_t rootTableFlag;
    cVMachine* vm;
    std::set<std::string> spawnNoted;  // script classes already told about their Spawn

public:
    tWord args[ARG_WORDS];
};

extern cClassManager* g_classManager;
// 1 when the object's native Spawn has work of its own that a script class's Spawn, which
// replaces it, leaves undone (an entity's body joining the physics manager). Filled by the
// world; null leaves it unchecked.
extern int (*g_nativeSpawnNeeded)(cBaseClass* object);
