/*
 * Keeps the global registry of native script classes: each class record is appended to one list,
 * and its position there becomes its class ID. RegisterClasses runs the installed registrar once
 * to fill that list. RegisterClassExports then hashes every record's name to its ID and captures
 * each class's export table by building a temporary instance. It must run before CreateClass by
 * name can work, because the name hash is created there.
 */
#include "Script/Runtime/Replicator.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"

#include <cstring>

// Created lazily by the first AddReplicator; the index of a record is its class ID.
cReplicatorList* g_replicators = nullptr;
cStrHash* g_replicatorHash = nullptr;

enum { REPLICATOR_HASH_BUCKETS = 128 };

namespace {
tClassRegistrar s_registrar = nullptr;
bool s_registered = false;
}  // namespace

void SetClassRegistrar(tClassRegistrar registrar)
{
    s_registrar = registrar;
}

void RegisterClasses()
{
    // The guard matters because a second run would append every record again and hand out new
    // class IDs.
    if (s_registered)
        return;
    s_registered = true;
    if (s_registrar)
        s_registrar();
}

bool NativeClassesRegistered()
{
    return s_registered;
}

void ForgetNativeClasses()
{
    // Only the flag is cleared; the records already in the list are left as they are.
    s_registered = false;
}

int cClassManager::AddReplicator(cClassReplicator* record)
{
    // Starts with room for one record and grows by one per full Add.
    if (!g_replicators)
        g_replicators = new cReplicatorList(1, 1);
    return g_replicators->Add(record);
}

void RegisterReplicator(cClassReplicator& record, cClassReplicator& parent, tClassFactory factory)
{
    // Add returns the record's position, so the first class registered gets 0 and the next gets 1.
    // Clearing exportInf lets RegisterClassExports fill it later.
    record.classID = cClassManager::AddReplicator(&record);
    record.parent = &parent;
    record.factory = factory;
    record.exportInf = nullptr;
}

cExportInf* NewClassExport(const char* parentName)
{
    cExportInf* inf = cExportInf::GetExportInf();
    if (inf)
        inf->SetParentName(parentName);
    return inf;
}

cBaseClass* cClassManager::CreateClass(int classID)
{
    TRACE_BEGIN("cClassManager::CreateClass");
    // An ID of -1 means the base class, built directly without any record; m_classID is not
    // stamped on it here.
    if (classID == -1)
        return cBaseClass::Create();
    if (g_replicators && classID >= 0 && classID < g_replicators->GetSize()) {
        cBaseClass* object = (*g_replicators)[classID]->CreateObject();
        // The ID is stamped only when the factory returned an object.
        if (object)
            object->m_classID = classID;
        return object;
    }
    g_log.Print(LOG_SCRIPTER, "Class ID out of range %i\n", classID);
    return nullptr;
    TRACE_END;
}

cBaseClass* cClassManager::CreateClass(const char* name)
{
    TRACE_BEGIN("cClassManager::CreateClass");
    if (!name || !g_replicatorHash) {
        g_log.Print(LOG_SCRIPTER, "Name or replicator hash NULL\n");
        return nullptr;
    }
    // Find gives a negative value for a name that was never added.
    int classID = g_replicatorHash->Find(name);
    if (classID < 0) {
        g_log.Print(LOG_SCRIPTER, "ID not found: %s\n", name);
        return nullptr;
    }
    return CreateClass(classID);
    TRACE_END;
}

int cClassManager::RegisterClassExports()
{
    TRACE_BEGIN("cClassManager::RegisterClassExports");
    RegisterClasses();
    InitLists();

    // The root export table is captured only once, through a throwaway base instance.
    if (!rootTableFlag) {
        rootTableFlag = 1;
        if (cBaseClass* root = cBaseClass::Create()) {
            g_baseExportInf = root->ScrExport();
            root->DestroyClass();
        }
    }
    if (!g_replicatorHash)
        g_replicatorHash = new cStrHash(REPLICATOR_HASH_BUCKETS);

    for (int id = 0; id < g_replicators->GetSize(); ++id) {
        cClassReplicator* record = (*g_replicators)[id];
        // Only the first record with a given name enters the hash, so a later duplicate name still
        // resolves to the earlier ID.
        if (g_replicatorHash->Find(record->name) < 0) {
            g_log.Print(LOG_SCRIPTER, "Replicator: %s idx: %i\n", record->name, id);
            g_replicatorHash->Add(record->name, id);
        }
        // Records that already hold a table are skipped, so a repeated call only handles newly
        // registered classes.
        if (record->exportInf)
            continue;
        // A temporary object is needed because ScrExport is called on an instance; it is destroyed
        // once its table has been taken.
        cBaseClass* object = CreateClass(id);
        if (!object)
            continue;
        cExportInf* inf = object->ScrExport();
        if (inf) {
            inf->size = record->size;
            // A parent named "none" sets bit 2 in the table's flags.
            if (inf->parentName && std::strcmp(inf->parentName, "none") == 0)
                inf->flags |= 2;
        }
        record->exportInf = inf;
        object->DestroyClass();
    }
    return 1;
    TRACE_END;
}

int cClassManager::DumpClasses()
{
    TRACE_BEGIN("cClassManager::DumpClasses");
    // With no list at all, nothing is printed and the result is still 1.
    int n = g_replicators ? g_replicators->GetSize() : 0;
    for (int id = 0; id < n; ++id) {
        cClassReplicator* record = (*g_replicators)[id];
        if (record->exportInf)
            g_log.Print(LOG_SCRIPTER, "Found replicator OK for class : %s\n", record->name);
        else
            g_log.Print(LOG_SCRIPTER, "NULL replicator for class : %s\n", record->name);
    }
    return 1;
    TRACE_END;
}
