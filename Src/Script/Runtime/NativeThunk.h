// The two forms of a native handler in an export record: thunks made by templates
// from the native's C++ signature. A thunk takes the argument words, converts each
// to its parameter's type (a float word to a float, so it travels in a float
// register), calls the native (virtually where a member is virtual, so overrides
// are reached) and returns the result as a word (a float as its bits).
//   member function:  address = MemberHandler<&cClass::Member>()
//   global function:  address = GlobalHandler<&Function>()
#pragma once
#include "Platform/LowHeap.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class cBaseClass;

typedef tWord (*tMemberThunk)(cBaseClass* object, const tWord* args);
typedef tWord (*tGlobalThunk)(const tWord* args);

// Script calls pass at most this many argument words.
enum { NATIVE_MAX_ARGS = 16 };

template <class T>
struct tWordArg;
template <>
struct tWordArg<int> {
    static int Get(tWord w) { return static_cast<int32_t>(w); }
};
template <>
struct tWordArg<unsigned> {
    static unsigned Get(tWord w) { return w; }
};
template <>
struct tWordArg<bool> {
    static bool Get(tWord w) { return w != 0; }
};
template <>
struct tWordArg<char> {
    static char Get(tWord w) { return static_cast<char>(w); }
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
// Texts, buffers and native objects: the word is the address.
template <class T>
struct tWordArg<T*> {
    static T* Get(tWord w) { return WordToPtr<T>(w); }
};

inline tWord ResultWord(int v)
{
    return static_cast<tWord>(v);
}
inline tWord ResultWord(unsigned v)
{
    return v;
}
inline tWord ResultWord(bool v)
{
    return v ? 1u : 0u;
}
inline tWord ResultWord(char v)
{
    return static_cast<tWord>(static_cast<int32_t>(v));
}
inline tWord ResultWord(float v)
{
    tWord w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}
// A double result is rounded to single precision: script floats are 32 bits.
inline tWord ResultWord(double v)
{
    return ResultWord(static_cast<float>(v));
}
inline tWord ResultWord(const void* p)
{
    return PtrToWord(p);
}

template <class R, class F>
inline tWord CallAndWrap(F&& call)
{
    if constexpr (std::is_void_v<R>) {
        call();
        return 0;
    } else {
        return ResultWord(call());
    }
}

template <auto Fn>
struct tThunk;

template <class C, class R, class... A, R (C::*Fn)(A...)>
struct tThunk<Fn> {
    static_assert(sizeof...(A) <= NATIVE_MAX_ARGS, "a script native takes at most 16 parameters");
    template <size_t... I>
    static tWord Invoke(C* object, const tWord* args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return (object->*Fn)(tWordArg<A>::Get(args[I])...); });
    }
    static tWord Call(cBaseClass* object, const tWord* args)
    {
        return Invoke(static_cast<C*>(object), args, std::index_sequence_for<A...>{});
    }
};

template <class C, class R, class... A, R (C::*Fn)(A...) const>
struct tThunk<Fn> {
    static_assert(sizeof...(A) <= NATIVE_MAX_ARGS, "a script native takes at most 16 parameters");
    template <size_t... I>
    static tWord Invoke(const C* object, const tWord* args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return (object->*Fn)(tWordArg<A>::Get(args[I])...); });
    }
    static tWord Call(cBaseClass* object, const tWord* args)
    {
        return Invoke(static_cast<const C*>(object), args, std::index_sequence_for<A...>{});
    }
};

template <class R, class... A, R (*Fn)(A...)>
struct tThunk<Fn> {
    static_assert(sizeof...(A) <= NATIVE_MAX_ARGS, "a script native takes at most 16 parameters");
    template <size_t... I>
    static tWord Invoke(const tWord* args, std::index_sequence<I...>)
    {
        return CallAndWrap<R>([&]() -> R { return Fn(tWordArg<A>::Get(args[I])...); });
    }
    static tWord Call(const tWord* args) { return Invoke(args, std::index_sequence_for<A...>{}); }
};

// The handler of a member function, as stored in an export record's address field.
template <auto Fn>
inline void* MemberHandler()
{
    return reinterpret_cast<void*>(&tThunk<Fn>::Call);
}

// The handler of a global (static) function.
template <auto Fn>
inline void* GlobalHandler()
{
    return reinterpret_cast<void*>(&tThunk<Fn>::Call);
}

// Calls a member handler stored by MemberHandler.
inline tWord CallMemberHandler(void* handler, cBaseClass* object, const tWord* args)
{
    return reinterpret_cast<tMemberThunk>(handler)(object, args);
}

// Calls a global handler stored by GlobalHandler.
inline tWord CallGlobalHandler(void* handler, const tWord* args)
{
    return reinterpret_cast<tGlobalThunk>(handler)(args);
}
