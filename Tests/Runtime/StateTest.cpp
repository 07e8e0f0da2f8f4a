#include "RuntimeFixture.h"
#include "Script/Runtime/State.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* kOverflow = "SCRIPTER STACK OVERFLOW ERROR!\n";
const char* kUnderflow = "SCRIPTER STACK UNDERFLOW ERROR!\n";

tWord* NewString(const char* text)
{
    char* s = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(s, text);
    return reinterpret_cast<tWord*>(s);
}

}  // namespace

TEST(State, NewStateIsFilledAndPointsAtWordZero)
{
    cState* s = cState::GetState(0, 256, 64, 4, 1);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(s->dataStack->GetPointer()[i], STACK_FILL) << i;
    EXPECT_EQ(s->dataStack->GetOwner(), s);
    EXPECT_EQ(s->callStack->GetOwner(), nullptr);
    EXPECT_EQ(s->framePtr, s->dataStack->GetPointer());
    EXPECT_EQ(s->objectPtr, s->dataStack->GetPointer());
    EXPECT_EQ(s->ip, SCRIPT_NO_IP);
    EXPECT_EQ(s->resumeIp, SCRIPT_NO_IP);
    EXPECT_EQ(s->ResourceCount(), 0);
    s->Destroy();

    cState* bare = cState::GetState(0, 0, 0, 4, 1);
    EXPECT_EQ(bare->dataStack, nullptr);
    EXPECT_EQ(bare->callStack, nullptr);
    EXPECT_EQ(bare->framePtr, nullptr);
    bare->Destroy();
}

// Every limit is logged once and survived; the stack is left as it was.
TEST(State, StackLimitsAreLoggedAndSurvived)
{
    enum eOp { PUSH, POP, SETTOP, GETBASE };
    struct tCase {
        const char* what;
        int fill;  // words pushed first (values 1..fill)
        eOp op;
        int arg;
        int top;            // top afterwards
        tWord result;       // popped value, or 1 when GetBase gives an address
        const char* line;   // the one line logged, or null
    } cases[] = {
        {"push onto full", 4, PUSH, 99, 3, 0, kOverflow},
        {"push below full", 3, PUSH, 99, 3, 0, nullptr},
        {"pop empty", 0, POP, 0, -1, 0, kUnderflow},
        {"pop top", 2, POP, 0, 0, 2, nullptr},
        {"settop -1 empties quietly", 3, SETTOP, -1, -1, 0, nullptr},
        {"settop size", 2, SETTOP, 4, 1, 0, kOverflow},
        {"settop below -1", 2, SETTOP, -2, 1, 0, kUnderflow},
        {"settop within keeps words", 1, SETTOP, 3, 3, 0, nullptr},
        {"getbase -1", 0, GETBASE, -1, -1, 0, kUnderflow},
        {"getbase size", 0, GETBASE, 4, -1, 0, kOverflow},
        {"getbase last", 0, GETBASE, 3, -1, 1, nullptr},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        cLogCapture cap;
        cVMStack stack(4, nullptr);
        stack.Invalidate(0);
        for (int i = 1; i <= c.fill; ++i)
            stack.Push(static_cast<tWord>(i));
        tWord result = 0;
        switch (c.op) {
        case PUSH: stack.Push(c.arg); break;
        case POP: result = stack.Pop(); break;
        case SETTOP: stack.SetTop(c.arg); break;
        case GETBASE: result = stack.GetBase(c.arg) ? 1 : 0; break;
        }
        EXPECT_EQ(stack.GetTop(), c.top);
        EXPECT_EQ(result, c.result);
        std::string debug = cap.DebugText();
        EXPECT_EQ(Count(debug, "STACK"), c.line ? 1 : 0) << debug;
        if (c.line) {
            EXPECT_NE(debug.find(std::string("[SCRIPTER]: ") + c.line), std::string::npos) << debug;
        }
        // The words pushed first are never overwritten by a failed operation.
        for (int i = 0; i < c.fill && i < 4; ++i)
            EXPECT_EQ(stack.GetPointer()[i], static_cast<tWord>(i + 1));
    }
}

TEST(State, FullObjectStackKeepsItsWords)
{
    cLogCapture cap;
    cState* s = cState::GetState(0, 256, 64, 4, 1);
    for (int i = 0; i < 256; ++i)
        s->dataStack->Push(static_cast<tWord>(1000 + i));
    s->dataStack->Push(7);
    EXPECT_EQ(Count(cap.DebugText(), kOverflow), 1);
    EXPECT_EQ(s->dataStack->Top(0), 1255u);
    EXPECT_EQ(s->dataStack->GetTop(), 255);
    EXPECT_EQ(s->dataStack->GetPointer()[0], 1000u);
    // The scripter channel never reaches the log file.
    EXPECT_EQ(cap.FileText().find("OVERFLOW"), std::string::npos);
    s->Destroy();
}

TEST(State, StateStackGrowsByItsStepAndKeepsOrder)
{
    cStateStack stack(128, 16);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.IsEmpty(), 1);
    cState* fake[129];
    for (int i = 0; i < 129; ++i) {
        fake[i] = reinterpret_cast<cState*>(static_cast<uintptr_t>(0x1000 + 16 * i));
        stack.Push(fake[i]);
        if (i == 127) {
            EXPECT_EQ(stack.GetCapacity(), 128);
        }
    }
    // The 129th push finds every slot taken and grows by the step.
    EXPECT_EQ(stack.GetCapacity(), 144);
    EXPECT_EQ(stack.GetTop(), 128);
    for (int i = 128; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), fake[i]) << i;
    EXPECT_EQ(stack.IsEmpty(), 1);
    EXPECT_EQ(stack.Pop(), nullptr);

    cStateStack tiny(0, 0);  // no room and no step still takes states
    tiny.Push(fake[0]);
    tiny.Push(fake[1]);
    EXPECT_EQ(tiny.Pop(), fake[1]);
    EXPECT_EQ(tiny.Pop(), fake[0]);
}

// A state holding one resource of every kind: two string slots (one empty), a block,
// three objects and a reference, in that order.
class StateResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        cProbe::s_journal.clear();
        state = cState::GetState(0, 16, 8, 4, 1);
        tWord* words = state->dataStack->GetPointer();
        words[3] = PtrToWord(NewString("string"));
        words[4] = 0;
        Append(PtrToWord(&words[3]), 3, RES_STRING_SLOT);             // 0
        Append(PtrToWord(&words[4]), 4, RES_STRING_SLOT);             // 1
        Append(PtrToWord(NewString("block")), 5, RES_BLOCK);          // 2
        Append(PtrToWord(new cProbe("a")), 6, RES_OBJECT);            // 3
        Append(PtrToWord(new cProbe("b")), 7, RES_OBJECT);            // 4
        Append(0xFCFCFCFCu, 8, RES_REFERENCE);                        // 5
        Append(PtrToWord(new cProbe("c")), 9, RES_OBJECT);            // 6
    }
    void TearDown() override
    {
        if (state)
            state->Destroy();
    }
    void Append(tWord p, int index, int kind) { state->resources->Append(p, index, kind); }
    cState* state = nullptr;
};

// Scopes release from their saved count up, in the order of appending; a count beyond
// the entries releases nothing and leaves the count alone.
TEST_F(StateResources, ReleaseScopeTable)
{
    struct tCase {
        int from;
        std::vector<std::string> destroyed;
        int countAfter;
    } cases[] = {
        {7, {}, 7},
        {12, {}, 7},
        {5, {"destroy c"}, 5},
        {4, {"destroy b", "destroy c"}, 4},
        {-3, {"destroy a", "destroy b", "destroy c"}, 0},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.from);
        TearDown();
        SetUp();
        tResource scratch{};
        ReleaseScope(c.from, state, &scratch);
        EXPECT_EQ(cProbe::s_journal, c.destroyed);
        EXPECT_EQ(state->ResourceCount(), c.countAfter);
        int released = c.from < 0 ? 0 : c.from;
        if (released < 7) {
            EXPECT_EQ(scratch.index, 9);  // the machine's scratch entry holds the last one released
        }
        for (int i = released; i < 7; ++i)
            EXPECT_EQ((*state->resources)[i].pointer, 0u) << i;
        // The state's destruction releases what is left, once.
        cProbe::s_journal.clear();
        state->Destroy();
        state = nullptr;
        EXPECT_EQ(static_cast<int>(cProbe::s_journal.size()), 3 - static_cast<int>(c.destroyed.size()));
    }
}

TEST_F(StateResources, StringSlotsAreFreedAndCleared)
{
    tWord* words = state->dataStack->GetPointer();
    ReleaseScope(0, state);
    EXPECT_EQ(words[3], 0u);  // freed and cleared
    EXPECT_EQ(words[4], 0u);  // empty slot: nothing to free
    // Appending after a release reuses the slots from the saved count.
    Append(PtrToWord(new cProbe("d")), 10, RES_OBJECT);
    EXPECT_EQ(state->ResourceCount(), 1);
    EXPECT_EQ((*state->resources)[0].index, 10);
}

TEST_F(StateResources, NestedScopesReleaseInnerFirst)
{
    int outer = state->ResourceCount();
    Append(PtrToWord(new cProbe("inner1")), 10, RES_OBJECT);
    int inner = state->ResourceCount();
    Append(PtrToWord(new cProbe("inner2")), 11, RES_OBJECT);
    ReleaseScope(inner, state);
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"destroy inner2"}));
    ReleaseScope(outer, state);
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"destroy inner2", "destroy inner1"}));
    EXPECT_EQ(state->ResourceCount(), 7);
    EXPECT_GE(state->resources->GetCapacity(), 9);  // grew one entry at a time
}
