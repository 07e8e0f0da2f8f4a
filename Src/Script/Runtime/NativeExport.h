// Export records made from a native's C++ signature: the parameter and return type
// codes and the handler all come from the function itself, so the record cannot
// disagree with what is called.
//   cExportKey* k = ExportFnc<&cShip::Fire>("Fire");      then cExportInf::AddFunction(k)
//   ExportGlobalFnc<&s_Random>("Random");                  appended to g_exportFunctions
#pragma once
#include "Script/Runtime/Export.h"
#include "Script/Runtime/NativeThunk.h"
#include "Script/ScriptTypes.h"

#include <cstddef>
#include <type_traits>

// The script type code of a parameter or result type.
template <class T>
struct tScrTypeOf {
    static constexpr int32_t Get()
    {
        if constexpr (std::is_void_v<T>)
            return TYPE_VOID;
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)  // a double result is rounded
            return TYPE_FLOAT;
        else if constexpr (std::is_same_v<T, bool>)
            return TYPE_BOOL;
        else if constexpr (std::is_same_v<T, char>)
            return TYPE_CHAR;
        else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
            return TYPE_STRING;
        else {
            // Native objects and addresses travel as words.
            static_assert(std::is_same_v<T, int> || std::is_same_v<T, unsigned> || std::is_pointer_v<T>,
                          "no script type for this parameter");
            return TYPE_INT;
        }
    }
    static constexpr int32_t value = Get();
};

template <class F>
struct tSignature;
template <class C, class R, class... A>
struct tSignature<R (C::*)(A...)> {
    using Result = R;
    static constexpr int32_t types[] = {tScrTypeOf<A>::value..., -1};
    static constexpr bool member = true;
};
template <class C, class R, class... A>
struct tSignature<R (C::*)(A...) const> : tSignature<R (C::*)(A...)> {};
template <class R, class... A>
struct tSignature<R (*)(A...)> {
    using Result = R;
    static constexpr int32_t types[] = {tScrTypeOf<A>::value..., -1};
    static constexpr bool member = false;
};

// Fills a record from the type codes (types ends with -1); null when the heap is exhausted.
cExportKey* MakeExportKey(const char* name, int latent, int32_t returnType, const int32_t* types, void* handler);

template <auto Fn>
cExportKey* ExportFnc(const char* name, int latent = 0)
{
    using tSig = tSignature<decltype(Fn)>;
    void* handler;
    if constexpr (tSig::member)
        handler = MemberHandler<Fn>();
    else
        handler = GlobalHandler<Fn>();
    return MakeExportKey(name, latent, tScrTypeOf<typename tSig::Result>::value, tSig::types, handler);
}

// Recipe 2 for a class's table of member functions: the records made (a null one, from an
// exhausted heap, is skipped) are added to the class's export table in order.
template <size_t N>
void AddFunctions(cExportInf* inf, cExportKey* (&keys)[N])
{
    for (cExportKey* k : keys)
        if (k)
            inf->AddFunction(k);
}

// Recipe 1 in one step: the record of a global function, appended to g_exportFunctions.
template <auto Fn>
cExportKey* ExportGlobalFnc(const char* name)
{
    static_assert(!tSignature<decltype(Fn)>::member, "a global function is not a member");
    cExportKey* key = ExportFnc<Fn>(name);
    if (key && AppendGlobalFunction(key) < 0) {
        cExportKey::Destroy(key);
        return nullptr;
    }
    return key;
}
