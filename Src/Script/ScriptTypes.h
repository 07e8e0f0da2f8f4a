// Script value type codes, shared by the compiler, the declaration file, the
// export tables and the machine. Stored in files and compiled units: never renumber.
#pragma once
#include <cstdint>

enum eScrType : int32_t {
    TYPE_CLASS = 0x7FFFFFD4,  // an imported native class definition
    TYPE_OBJREF = 0x7FFFFFD7, // a native parameter that takes an object
    TYPE_VOID = 0x7FFFFFDA,
    TYPE_BOOL = 0x7FFFFFDD,
    TYPE_STRING = 0x7FFFFFE7,
    TYPE_CHAR = 0x7FFFFFE8,
    TYPE_FLOAT = 0x7FFFFFE9,
    TYPE_INT = 0x7FFFFFEA
};

// Parameter types of natives may also be object references.
inline bool IsParamType(int32_t type);

inline bool IsValueType(int32_t type)
{
    return type == TYPE_VOID || type == TYPE_BOOL || type == TYPE_STRING || type == TYPE_CHAR ||
           type == TYPE_FLOAT || type == TYPE_INT;
}

inline bool IsParamType(int32_t type)
{
    return IsValueType(type) || type == TYPE_OBJREF;
}
