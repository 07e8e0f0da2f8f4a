/*
 * Builds a function's export record from a -1-terminated array of type codes and a handler
 * address.
 */
#include "Script/Runtime/NativeExport.h"

#include <cstring>

cExportKey* MakeExportKey(const char* name, int latent, int32_t returnType, const int32_t* types, void* handler)
{
    int count = 0;
    // types must end with -1; the codes before it become the parameter count.
    while (types[count] != -1)
        ++count;
    cExportKey* key = cExportKey::GetExportKey();
    if (!key)
        return nullptr;
    key->type = returnType;
    // The index stays -1 until an append sets it to the record's list position.
    key->index = -1;
    key->latent = latent;
    key->count = count;
    key->address = handler;
    key->values = static_cast<int32_t*>(cExportKey::AllocMem(sizeof(int32_t) * count));
    if (!key->values || !key->SetName(name)) {
        cExportKey::Destroy(key);
        return nullptr;
    }
    if (count)
        std::memcpy(key->values, types, sizeof(int32_t) * count);
    return key;
}
