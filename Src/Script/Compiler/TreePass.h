// Searches and type rules shared by the definition, inheritance, check and layout passes.
#pragma once
#include "Script/Compiler/TreeNod.h"

// Conversion variants (m_conv): the (first, second) operand types an instruction form takes.
enum { CNV_I = 0, CNV_F, CNV_FI, CNV_IF, CNV_S, CNV_SC, CNV_CS, CNV_V2, CNV_V3 };

// An operator the machine has no form for with these operands (string arithmetic, string and
// char mixes).
enum { CHE_STRING_OP = -115 };

// A type code that names a class (identifier or class index), not a value type.
inline bool IsClassType(int type) { return type >= 0 && type < TYP_OBJREF; }

// Global searches by identifier index; each gives an index or -1.
int SearchImp(int name);    // g_infTable, any element kind
int SearchImpGl(int name);  // g_infTable, classes skipped
int SearchGl(int name);     // g_classDefs
int SearchGlFnc(int name);  // g_functionDefs through g_globalFncHash
// Imported element, else script class (def set), else global function (def set).
int SearchAll(int name, cGlDef** def);
// Global function (def set), else imported non-class element (def untouched).
int SearchGlAll(int name, cGlDef** def);

// Points a class-typed variable's record at the class named className (flags 2 and 0x20 as
// they apply); 0 when no class has that name.
int ResolveClassType(cGlDef* var, int className);

// Compares two type codes (a negative code marks a reference parameter): the resulting type,
// or -30 reported (report set) / -1 (report clear). both allows the widening of either side.
int CheckType(tUnits* units, int expected, int given, int line, int* variant, int both, int report);
// int, char and scalar index; anything else is error -31.
int CheckIsIdx(tUnits* units, int type, int line);
// Turns the escapes of string constant index into their characters, in place.
int ReplaceSlashes(tUnits* units, int index);

// Bytes a variable takes in an instance or frame; -1 while unknown.
int GetClSize(cGlDef* var);
int GetBaseSize(int type);

// Index in g_infTable of the first native class of a class record's base chain, or -1.
int NativeRoot(cGlDef* cls);
// The imported class at index is the root class or descends from it.
bool DerivesFromRoot(int nativeIndex);
// The class record a definition belongs to: itself, or its nearest class owner.
cGlDef* ClassOf(cGlDef* def);
