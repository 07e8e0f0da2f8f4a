// The one form of a member function handler in an export record: a thunk made by a
// template from the member function's C++ signature. It takes the object and the
// argument words, calls the member (virtually where the member is virtual, so
// overrides are reached) and returns the result as a word (a float as its bits).
#pragma once
#include "Platform/LowHeap.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class cBaseClass;

typedef tWord (*tMemberThunk)(cBaseClass* object, const tWord* args);

template <class T>
struct tWordArg;
template <>
struct tWordArg<int> {
    static int Get(tWord w) { return static_cast<int32_t>(w); }
};
template <>
struct tWordArg<float> {
    static float Get(tWord w)
    {
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
};
template <>
struct tWordArg<const char*> {
    static const char* Get(tWord w) { return WordToPtr<const char>(w); }
};

inline tWord ResultWord(int v)
{
    return static_cast<tWord>(v);
}
inline tWord ResultWord(float v)
{
    tWord w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

template <auto Fn>
struct tThunk;

template <class C, class R, class... A, R (C::*Fn)(A...)>
struct tThunk<Fn> {
    template <size_t... I>
    static tWord Invoke(C* object, const tWord* args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>) {
            (object->*Fn)(tWordArg<A>::Get(args[I])...);
            return 0;
        } else {
            return ResultWord((object->*Fn)(tWordArg<A>::Get(args[I])...));
        }
    }
    static tWord Call(cBaseClass* object, const tWord* args)
    {
        return Invoke(static_cast<C*>(object), args, std::index_sequence_for<A...>{});
    }
};

// The handler of a member function, as stored in an export record's address field.
template <auto Fn>
inline void* MemberHandler()
{
    return reinterpret_cast<void*>(&tThunk<Fn>::Call);
}

// Calls a member handler stored by MemberHandler.
inline tWord CallMemberHandler(void* handler, cBaseClass* object, const tWord* args)
{
    return reinterpret_cast<tMemberThunk>(handler)(object, args);
}
