/*
 * Holds a script's execution state: two bounded word stacks, a growable stack of interrupted
 * states, and a list of the resources a scope owns. A cState owns its data stack, its call stack
 * and its resource list. Resources are appended as a scope acquires them. ReleaseScope frees them
 * from a saved count, and the destructor frees them all, each through ReleaseEntry by its kind.
 */
#include "Script/Runtime/State.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Runtime/BaseClass.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
const char* const kOverflow = "SCRIPTER STACK OVERFLOW ERROR!\n";
const char* const kUnderflow = "SCRIPTER STACK UNDERFLOW ERROR!\n";
}

// --- cVMStack ---------------------------------------------------------------

cVMStack::cVMStack(int sz, cState* own) : words(nullptr), size(sz > 0 ? sz : 0), top(-1), owner(own)
{
    // A size of 0, or a negative one clamped to 0, leaves words null, so every push reports an
    // overflow because top + 1 >= 0.
    if (size > 0)
        words = new tWord[size];
}

cVMStack::~cVMStack()
{
    delete[] words;
    words = nullptr;
}

bool cVMStack::s_overflowEnds = false;

void cVMStack::Overflow()
{
    g_log.Print(LOG_SCRIPTER, "%s", kOverflow);
    // It throws only while a tOverflowEnds(true) is alive; otherwise the refused push is only
    // logged and the top stays where it was.
    if (s_overflowEnds)
        throw cStackOverflow{};
}

void cVMStack::Underflow()
{
    g_log.Print(LOG_SCRIPTER, "%s", kUnderflow);
}


void cVMStack::Invalidate(int from)
{
    if (from >= size)
        return;
    // A negative start fills from word 0; with size 8 and from 5, words 5 to 7 get STACK_FILL.
    for (int i = from > 0 ? from : 0; i < size; ++i)
        words[i] = STACK_FILL;
}

// --- cStateStack ------------------------------------------------------------

cStateStack::cStateStack(int cap, int grow)
    : items(nullptr), capacity(cap > 0 ? cap : 0), top(-1), growth(grow > 0 ? grow : 1)
{
    if (capacity > 0)
        items = new cState*[capacity];
}

cStateStack::~cStateStack()
{
    delete[] items;
    items = nullptr;
}

void cStateStack::Push(cState* state)
{
    ++top;
    // The stack grows exactly when the new top is one past the array. With capacity 2 and growth
    // 4, the third push (top 2) copies two states into an array of 6.
    if (top >= capacity) {
        cState** grown = new cState*[capacity + growth];
        for (int i = 0; i < top; ++i)
            grown[i] = items[i];
        delete[] items;
        items = grown;
        capacity += growth;
    }
    items[top] = state;
}

cState* cStateStack::Pop()
{
    if (top < 0)
        return nullptr;
    return items[top--];
}

// --- cResList ---------------------------------------------------------------

cResList::cResList(int cap, int grow) : items(nullptr), capacity(cap > 0 ? cap : 0), last(-1), growth(grow > 0 ? grow : 1)
{
    if (capacity > 0)
        items = new tResource[capacity];
}

cResList::~cResList()
{
    delete[] items;
}

int cResList::Append(tWord pointer, int index, int kind, int room)
{
    // This is true when the next index, last + 1, would be past the array, so a full list grows by
    // growth before the write; capacity 4 with last 3 becomes 5.
    if (capacity - last < 2) {
        tResource* grown = new tResource[capacity + growth];
        for (int i = 0; i <= last; ++i)
            grown[i] = items[i];
        delete[] items;
        items = grown;
        capacity += growth;
    }
    ++last;
    items[last].pointer = pointer;
    items[last].index = index;
    items[last].kind = kind;
    items[last].room = room;
    return last;
}

// --- cState -----------------------------------------------------------------

cState::cState(int flag, int dataWords, int callWords, int resCapacity, int resGrowth)
    : dataStack(nullptr),
      callStack(nullptr),
      resources(nullptr),
      framePtr(nullptr),
      objectPtr(nullptr),
      ip(SCRIPT_NO_IP),
      resumeIp(SCRIPT_NO_IP),
      savedObjectPtr(nullptr),
      savedFramePtr(nullptr),
      runCallTop(-1),
      runObjectPtr(nullptr)
{
    TRACE_BEGIN("cState::cState");
    resources = new cResList(resCapacity, resGrowth);
    if (dataWords > 0) {
        dataStack = new cVMStack(dataWords, this);
        dataStack->Invalidate(0);
        framePtr = objectPtr = dataStack->GetPointer();
    }
    if (callWords > 0)
        callStack = new cVMStack(callWords, nullptr);
    TRACE_END;
}

namespace {

void ReleaseEntry(const tResource& entry)
{
    switch (entry.kind) {
    case RES_STRING_SLOT: {
        tWord* slot = WordToPtr<tWord>(entry.pointer);
        if (*slot) {
            std::free(WordToPtr(*slot));
            *slot = 0;  // the word may be read again before its frame goes
        }
        break;
    }
    case RES_BLOCK:
        std::free(WordToPtr(entry.pointer));
        break;
    case RES_OBJECT: {
        // The native object is destroyed with overflows only logged, so no cStackOverflow unwinds
        // through its code.
        tOverflowEnds native(false);
        WordToPtr<cBaseClass>(entry.pointer)->DestroyClass();
        break;
    }
    default:  // references own nothing
        break;
    }
}

}  // namespace

cState::~cState()
{
    if (resources) {
        // Entries are released in append order; an entry whose pointer was already zeroed owns
        // nothing and is skipped.
        for (int i = 0; i <= resources->GetLast(); ++i) {
            tResource entry = (*resources)[i];
            if (entry.pointer)
                ReleaseEntry(entry);
        }
        delete resources;
        resources = nullptr;
    }
    delete dataStack;
    delete callStack;
    dataStack = callStack = nullptr;
}

void cState::Destroy()
{
    delete this;
}

cState* cState::GetState(int flag, int dataWords, int callWords, int resCapacity, int resGrowth)
{
    // Returns null instead of throwing when the cState itself cannot be allocated.
    return new (std::nothrow) cState(flag, dataWords, callWords, resCapacity, resGrowth);
}

void ReleaseScope(int from, cState* state, tResource* scratch)
{
    TRACE_BEGIN("cVMachine::ReleaseScope");
    if (!state || !state->resources)
        return;
    cResList& list = *state->resources;
    if (from < 0)
        from = 0;
    tResource local;
    tResource& held = scratch ? *scratch : local;
    // With last 5 and from 3, entries 3 to 5 are released and last becomes 2. With from 8 and last
    // 5, nothing is released and last stays 5.
    for (int i = from; i <= list.GetLast(); ++i) {
        held = list[i];
        if (held.pointer)
            ReleaseEntry(held);
        // The pointer is zeroed, so the entry cannot be freed twice if a count brings it back into
        // range or the destructor walks it.
        list[i].pointer = 0;
    }
    // A count saved above the present one must not invent entries.
    if (from - 1 < list.GetLast())
        list.SetLast(from - 1);
    TRACE_END;
}
