// The native export declaration file, written from the export tables of the running
// program; the compiler's reader (Script/ImportInf) holds the layout.
#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Script/ImportInf.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/Scripter.h"

#include <cstdio>
#include <cstring>

namespace {

enum { CLASS_NUMBER_BUCKETS = 79 };
const char* const ROOT_CLASS_NAME = "cBaseClass";

bool PutInt(FILE* file, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool PutBytes(FILE* file, const char* bytes, int32_t count)
{
    return count <= 0 || std::fwrite(bytes, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}

int32_t NameLength(const char* name)
{
    return name ? static_cast<int32_t>(std::strlen(name)) : 0;
}

int ListSize(const tExportList* list)
{
    return list ? list->last + 1 : 0;
}

// A count without its array would promise words that are not there.
int32_t ValueCount(const cExportKey* key)
{
    return key->values && key->count > 0 ? key->count : 0;
}

bool PutValues(FILE* file, const cExportKey* key)
{
    for (int32_t i = 0, n = ValueCount(key); i < n; ++i)
        if (!PutInt(file, key->values[i]))
            return false;
    return true;
}

bool PutVariables(FILE* file, const tExportList* list)
{
    for (int i = 0; i < ListSize(list); ++i)
        if (!cClassManager::ExportVarKey(file, list->items[i]))
            return false;
    return true;
}

bool PutFunctions(FILE* file, const tExportList* list)
{
    for (int i = 0; i < ListSize(list); ++i)
        if (!cClassManager::ExportFncKey(file, list->items[i]))
            return false;
    return true;
}

bool PutClass(FILE* file, const char* name, int32_t size, int32_t parent, const cExportInf* table)
{
    const int32_t header[5] = {table ? ListSize(table->functions) : 0, table ? ListSize(table->variables) : 0,
                               NameLength(name), size, parent};
    return cClassManager::ExportClass(file, header, name, table) == 1;
}

// The whole file after the class registration; false at the first write that does not complete.
bool WriteDeclarations(FILE* file)
{
    // File numbers of the classes: the root is 0, then every class with a table in class-ID order.
    cStrHash numbers(CLASS_NUMBER_BUCKETS);
    numbers.Add(ROOT_CLASS_NAME, 0);
    int32_t classCount = 0;
    const int ids = g_replicators ? g_replicators->GetSize() : 0;
    for (int id = 0; id < ids; ++id)
        if ((*g_replicators)[id]->exportInf)
            numbers.Add((*g_replicators)[id]->name, ++classCount);

    if (!PutInt(file, classCount))
        return false;
    if (!PutClass(file, ROOT_CLASS_NAME, static_cast<int32_t>(sizeof(cBaseClass)), -1, g_baseExportInf))
        return false;
    for (int id = 0; id < ids; ++id) {
        const cClassReplicator* record = (*g_replicators)[id];
        const cExportInf* table = record->exportInf;
        if (!table)
            continue;
        // A parent that no exported class has: none, rather than the previous class's parent.
        int32_t parent = -1;
        if (table->parentName && std::strcmp(table->parentName, "none") != 0)
            parent = numbers.Find(table->parentName);
        if (!PutClass(file, record->name, table->size, parent, table))
            return false;
    }
    return PutInt(file, ListSize(g_exportFunctions)) && PutInt(file, ListSize(g_exportVariables)) &&
           PutVariables(file, g_exportVariables) && PutFunctions(file, g_exportFunctions);
}

}  // namespace

int cClassManager::ExportFncKey(FILE* file, const cExportKey* key)
{
    if (!file || !key)
        return 0;
    const int32_t n = NameLength(key->name);
    bool ok = PutInt(file, ValueCount(key)) && PutInt(file, key->type) && PutInt(file, n) &&
              PutInt(file, key->baseFunction) && PutInt(file, key->index) && PutInt(file, key->latent) &&
              PutBytes(file, key->name, n) && PutValues(file, key);
    return ok ? 1 : 0;
}

int cClassManager::ExportVarKey(FILE* file, const cExportKey* key)
{
    if (!file || !key)
        return 0;
    const int32_t n = NameLength(key->name);
    bool ok = PutInt(file, key->type) && PutInt(file, n) && PutInt(file, key->index) &&
              PutInt(file, ValueCount(key)) && PutBytes(file, key->name, n) && PutValues(file, key);
    return ok ? 1 : 0;
}

int cClassManager::ExportClass(FILE* file, const int32_t header[5], const char* name, const cExportInf* table)
{
    if (!file || !header)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (!PutInt(file, header[i]))
            return 0;
    if (!PutBytes(file, name, header[2]))
        return 0;
    if (table && !(PutVariables(file, table->variables) && PutFunctions(file, table->functions)))
        return 0;
    return 1;
}

int cClassManager::ExportClassesNoSave()
{
    InitLists();
    RegisterClassExports();
    return 1;
}

int cClassManager::ExportClasses(const char* path)
{
    TRACE_BEGIN("cClassManager::ExportClasses");
    // The compiler reads the declarations from this path, whether or not they are written now.
    // A path that does not fit is refused rather than cut to another file's name.
    bool pathKept = !path || SetLinkerPath(path);
    if (!pathKept)
        g_log.Print(LOG_SCRIPTER, "Export file path too long: %.200s...\n", path);
    if (!ExportScript) {
        ExportClassesNoSave();
        return pathKept ? 1 : 0;
    }
    if (!path) {
        g_log.Print(LOG_SCRIPTER, "NULL file name for export\n");
        return 0;
    }
    if (!pathKept)
        return 0;
    InitLists();
    FILE* file = OpenDirect(path, "wb");
    if (!file) {
        g_log.Print(LOG_SCRIPTER, "Unable to create the export file: %s\n", path);
        return 0;
    }
    RegisterClassExports();
    bool written = WriteDeclarations(file);
    if (std::fclose(file) != 0)
        written = false;
    // A cut file would be read as a different set of declarations: none is better.
    if (!written) {
        g_log.Print(LOG_SCRIPTER, "Unable to write the export file: %s\n", path);
        std::remove(NativePath(path).c_str());
        return 0;
    }
    return 1;
    TRACE_END;
}
