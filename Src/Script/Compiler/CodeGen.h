// Code generation: turns checked tree nodes into lists of intermediate instructions, and the
// listings that show them.
#pragma once
#include "Script/Compiler/TreeNod.h"
#include "Script/Compiler/TreePass.h"
#include "Script/Instructions.h"

// Error codes of code generation beyond the shared ones.
enum {
    CGE_ARRAY = -113,  // arrays are declared and checked, but the machine cannot make or index them
    CGE_MEMORY = -114,  // an instruction could not be allocated
    CGE_CONST_DEST = -116  // sprintf into a literal: it would change every use of the literal
};

// Instructions code generation may still allocate before the next one fails; -1 for no limit.
// Lets tests show that a failed allocation fails the compile.
extern int g_codeAllocBudget;

// Hands every instruction made so far over to the caller (a compile's list is the driver's; its
// pool goes with its last instruction), begins a new instruction pool and forgets the loop
// labels. A compile starts so by itself.
void ResetCodeGen();
// Frees every instruction the compile made, after it failed: nothing of a failed compile's partial
// lists may be freed otherwise.
void CgDiscard();
// Frees a list of instructions made by this compile and not used after all.
void CgDelete(cIntCod* list);

// One line per intermediate instruction of the list (categories 0 to 6): number, category,
// mnemonic, argument, "JMP" and the target's number for a jump.
void OutputIntCod(cIntCod* list, const char* path);
// One line per instruction of a final code array.
void OutputCod(const tInstruction* code, int count, const char* path);

// The instructions of one node's code, built in order. An instruction that cannot be allocated
// marks the sequence failed instead of being left out.
class cCodeSeq {
public:
    cIntCod* first = nullptr;
    cIntCod* last = nullptr;
    bool failed = false;
    bool converted = false;  // the code already leaves the value as its taker wants it (m_valConv)

    // A new instruction, not yet linked (labels, jump targets).
    cIntCod* Make(int category, int opcode, int argument = 0, cIntCod* target = nullptr);
    // A new instruction linked at the end.
    cIntCod* Add(int category, int opcode, int argument = 0, cIntCod* target = nullptr);
    // The same carrying a definition reference and a unit.
    cIntCod* AddRef(int category, int opcode, int argument, cGlDef* def, int unit);
    cIntCod* Label(int opcode = JMP_TRG) { return Make(CAT_SYS, opcode); }
    // Links a made instruction, or the range first..last of instructions already chained.
    void Put(cIntCod* code) { Put(code, code); }
    void Put(cIntCod* from, cIntCod* to);
    // Links the code of a compiled child list (its holder's range).
    void Child(const cTreeNod* list);
};

// Pieces of CompileRec, by group of node kinds. Each returns 1 when it produced the node's code
// into seq, a negative error code, or 0 when the kind is not its own.
int CgStatement(cTreeNod* node, tUnits* units, cCodeSeq& seq);
int CgExpression(cTreeNod* node, tUnits* units, cCodeSeq& seq);
int CgCall(cTreeNod* node, tUnits* units, cCodeSeq& seq);

// Forgets the labels waiting for their loops.
void ClearLoopLabels();

// Shared helpers.
int CgError(cTreeNod* node, tUnits* units, int code, int identifier = -1);
// A byte offset as a word index, rounding toward minus infinity.
inline int WordIndex(int bytes) { return bytes >= 0 ? bytes / 4 : -((-bytes + 3) / 4); }
// The load variant: the argument's conversion below a call, else string 4, float 1, other 0.
int GetConvert(int type, const cTreeNod* parent, int variant);
// The entry instruction of a script function, made (an OP_NOP in its node) when it has none yet;
// null for a function without a defining node.
cIntCod* EntryOf(cGlDef* function, cCodeSeq* seq);
// Appends the conversion of the value on the stack by variant: IF truncates a float to an int,
// FI makes an int a float; any other variant appends nothing.
void ConvertValue(int variant, cCodeSeq& seq);
// Index in g_infTable of the first native class of a class record's base chain, or -1.
int FirstNativeBase(const cGlDef* cls);
// The type is a class (identifier or class index), not a value type.
inline bool IsClassTyped(int type) { return type >= 0 && type < TYP_OBJREF; }
