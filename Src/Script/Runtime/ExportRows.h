// Rows of the global export tables, by the recipes of Export.h, with every type
// code taken from the C++ declaration of the native or the variable, so a row
// cannot disagree with what it binds.
//   ExportNative<&cMenuBase::OpenMenu>("OpenMenu");   recipe 1
//   ExportVar("mouseSpd", &mouseSpd);                 recipe 3
//   ExportConstants(rows, count);                     recipe 4
#pragma once
#include "Script/Runtime/Export.h"
#include "Script/Runtime/NativeExport.h"
#include "Script/Runtime/NativeThunk.h"
#include "Script/ScriptTypes.h"

#include <cstddef>
#include <cstdint>

// The handler stored in a global native's record: the typed adapter of its signature.
template <auto Fn>
void* NativeHandler()
{
    return GlobalHandler<Fn>();
}

// Recipe 1: a global function, not latent, appended to g_exportFunctions.
template <auto Fn>
cExportKey* ExportNative(const char* name)
{
    return ExportGlobalFnc<Fn>(name);
}

// Recipe 3: a global variable, appended to g_exportVariables and entered in the hash.
inline cExportKey* ExportVar(const char* name, int* storage)
{
    return ExportGlobalVariable(name, TYPE_INT, storage);
}
inline cExportKey* ExportVar(const char* name, float* storage)
{
    return ExportGlobalVariable(name, TYPE_FLOAT, storage);
}

// Recipe 4: int constants, appended in order, not hashed.
struct tConstRow {
    const char* name;
    int32_t value;
};
inline void ExportConstants(const tConstRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ExportConstant(rows[i].name, TYPE_INT, rows[i].value);
}
template <size_t N>
inline void ExportConstants(const tConstRow (&rows)[N])
{
    ExportConstants(rows, N);
}
