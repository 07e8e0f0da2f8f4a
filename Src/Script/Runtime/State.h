// Execution state of script code: the data and call stacks of 32-bit words,
// the resources a scope owns, and the machine registers.
#pragma once
#include "Platform/LowHeap.h"

#include <cstdint>

class cState;

enum { SCRIPT_NO_IP = 999999999 };
// Fill pattern of unused data-stack words.
const tWord STACK_FILL = 0xFCFCFCFCu;

// Thrown by a refused push, SetTop or GetBase while the script machine runs instructions:
// the run ends at its entry point instead of going on with lost words.
struct cStackOverflow {};

// A bounded stack of words. Overflow and underflow are logged on SCRIPTER and survived; while
// an interpreter runs (tOverflowEnds), an overflow after its line throws cStackOverflow.
class cVMStack {
public:
    cVMStack(int size, cState* owner);
    virtual ~cVMStack();
    cVMStack(const cVMStack&) = delete;
    cVMStack& operator=(const cVMStack&) = delete;

    // Inline, with the rare overflow and underflow reports kept out of line.
    void Push(tWord value)
    {
        if (top + 1 >= size) {
            Overflow();
            return;
        }
        words[++top] = value;
    }
    tWord Pop()
    {
        if (top < 0) {
            Underflow();
            return 0;
        }
        return words[top--];
    }
    void SetTop(int t)
    {
        if (t < -1)
            Underflow();
        else if (t >= size)
            Overflow();
        else
            top = t;
    }
    int GetTop() const { return top; }
    // The address of word i, or null (reported) outside the stack.
    tWord* GetBase(int i)
    {
        if (i < 0) {
            Underflow();
            return nullptr;
        }
        if (i >= size) {
            Overflow();
            return nullptr;
        }
        return words + i;
    }
    tWord Top(int i) const { return words[top - i]; }
    tWord* GetPointer() { return words; }
    void Invalidate(int from);
    int GetSize() const { return size; }
    cState* GetOwner() const { return owner; }

    // The SCRIPTER lines of a refused push or pop.
    static void Overflow();
    static void Underflow();
    // Whether an overflow throws (see tOverflowEnds).
    static bool s_overflowEnds;

private:
    tWord* words;
    int32_t size;
    int32_t top;
    cState* owner;
};

// While it lives, an overflow throws (ends) or is only logged (!ends), as before it was made.
// The interpreter sets it for its instructions and clears it around native and manager code,
// which does not expect to be unwound.
class tOverflowEnds {
public:
    explicit tOverflowEnds(bool ends) : before(cVMStack::s_overflowEnds) { cVMStack::s_overflowEnds = ends; }
    ~tOverflowEnds() { cVMStack::s_overflowEnds = before; }
    tOverflowEnds(const tOverflowEnds&) = delete;
    tOverflowEnds& operator=(const tOverflowEnds&) = delete;

private:
    bool before;
};

// The machine's stack of interrupted states; grows by its step, never loses a state.
class cStateStack {
public:
    cStateStack(int capacity, int growth);
    virtual ~cStateStack();
    cStateStack(const cStateStack&) = delete;
    cStateStack& operator=(const cStateStack&) = delete;

    void Push(cState* state);
    cState* Pop();
    int IsEmpty() const { return top < 0 ? 1 : 0; }
    int GetCapacity() const { return capacity; }
    int GetTop() const { return top; }
    cState* Get(int i) const { return items[i]; }

private:
    cState** items;
    int32_t capacity;
    int32_t top;
    int32_t growth;
};

// Kinds of resource entry.
enum {
    RES_STRING_SLOT = 1,  // pointer: a data-stack word holding a heap string
    RES_BLOCK = 2,        // pointer: a heap block
    RES_OBJECT = 3,       // pointer: a native object (cBaseClass) made for a variable
    RES_REFERENCE = 4,    // pointer not read; index: the ID word of a reference
};

// Script heap strings and blocks come from std::malloc and go back through std::free.
struct tResource {
    tWord pointer;
    int32_t index;
    int32_t kind;
    // The room of a buffer made by alloc(n) (n), of the block or of the string the slot holds
    // now; a print may fill it. 0 for every other text: a print keeps within its length.
    int32_t room;
};

// The growable list of a state's resources (grows like cPtrArray).
class cResList {
public:
    cResList(int capacity, int growth);
    ~cResList();
    cResList(const cResList&) = delete;
    cResList& operator=(const cResList&) = delete;

    int Append(tWord pointer, int index, int kind, int room = 0);
    int GetLast() const { return last; }
    int GetCount() const { return last + 1; }
    int GetCapacity() const { return capacity; }
    tResource& operator[](int i) { return items[i]; }
    void SetLast(int l) { last = l; }

private:
    tResource* items;
    int32_t capacity;
    int32_t last;
    int32_t growth;
};

class cState {
public:
    cState(int flag, int dataWords, int callWords, int resCapacity, int resGrowth);
    virtual ~cState();
    virtual void Destroy();
    cState(const cState&) = delete;
    cState& operator=(const cState&) = delete;

    static cState* GetState(int flag, int dataWords, int callWords, int resCapacity, int resGrowth);

    int ResourceCount() const { return resources ? resources->GetCount() : 0; }

    cVMStack* dataStack;
    cVMStack* callStack;
    cResList* resources;
    tWord* framePtr;
    tWord* objectPtr;
    int32_t ip;
    int32_t resumeIp;
    tWord* savedObjectPtr;
    tWord* savedFramePtr;
    // Where the run that a latent call suspended began (the call top after its caller's
    // three words, the object pointer): a resumed run that fails unwinds to there.
    int32_t runCallTop;
    tWord* runObjectPtr;
};

// Releases the state's resources from index from (0 when negative) to the last, in the
// order they were appended, and leaves the resource count at from (never above what
// there was). scratch, when given, holds the entry being released (the machine's own).
void ReleaseScope(int from, cState* state, tResource* scratch = nullptr);
