// Rows of the global export tables, by the recipes of Export.h, with every type
// code taken from the C++ declaration of the native or the variable, so a row
// cannot disagree with what it binds.
//   ExportNative<&cMenuBase::OpenMenu>("OpenMenu");   recipe 1
//   ExportVar("mouseSpd", &mouseSpd);                 recipe 3
//   ExportConstants(rows, count);                     recipe 4
#pragma once
#include "Script/Runtime/Export.h"
#include "Script/ScriptTypes.h"

#include <cstddef>
#include <cstdint>

template <class T>
struct tRowType;
template <>
struct tRowType<void> {
    static constexpr int32_t value = TYPE_VOID;
};
template <>
struct tRowType<int> {
    static constexpr int32_t value = TYPE_INT;
};
template <>
struct tRowType<float> {
    static constexpr int32_t value = TYPE_FLOAT;
};
template <>
struct tRowType<const char*> {
    static constexpr int32_t value = TYPE_STRING;
};

template <class R, class... A>
cExportKey* ExportNativeRow(const char* name, R (*fn)(A...), void* handler)
{
    static_assert(sizeof...(A) <= EXPORT_MAX_PARAMS, "too many parameters for an export record");
    (void)fn;
    cExportKey* key = cExportKey::ExportFnc(name, 0, tRowType<R>::value, -1, tRowType<A>::value..., -1);
    if (!key)
        return nullptr;
    key->address = handler;
    AppendGlobalFunction(key);
    return key;
}

// The handler stored in a native's record.
template <auto Fn>
void* NativeHandler()
{
    return reinterpret_cast<void*>(Fn);
}

// Recipe 1: a global function, not latent, appended to g_exportFunctions.
template <auto Fn>
cExportKey* ExportNative(const char* name)
{
    return ExportNativeRow(name, Fn, NativeHandler<Fn>());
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
