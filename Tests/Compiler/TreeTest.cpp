/*
 * Exercises the syntax tree node: its constructor, sibling lists, ownership and release, the pass
 * drivers, code joining, the tree dump, type sizes and texts, the global class tables, and error
 * formatting. cProbe overrides each pass to log its name into a shared trail and answer with a set
 * result. That lets the order and result of the static drivers GetDef, GetInheritance, Offsets,
 * Check and Compile be read back as one string through Join. Counted nodes and definitions bump a
 * counter in their destructors, so tests can count deletions.
 */
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreeNod.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

cTreeNod* Leaf(int kind, int type = 0, int idx = -1, int tip = -1)
{
    return new cTreeNod(0, kind, type, idx, tip, 1);
}

// Releases a list headed by root, root included.
void Free(cTreeNod* root)
{
    // Release frees the nodes linked after root and below it but not root itself, so root is
    // deleted here.
    if (root) {
        root->Release();
        delete root;
    }
}

// Records the order in which the passes reach it, and answers with a set result. Like the real
// passes it carries each pass on to its children after its own work.
class cProbe : public cTreeNod {
public:
    cProbe(std::vector<std::string>* trail, const char* name, int result, cTreeNod* c0 = nullptr,
           cTreeNod* c1 = nullptr, int kind = SNT_STMBLK)
        : cTreeNod(0, kind, TYP_STATEMENT, -1, -1, 7, c0, c1), trail(trail), name(name), result(result)
    {
    }
    // Each pass override logs the node and then runs the matching static driver over every child
    // list, so the trail shows a node followed by its subtrees.
    int GetDefRec(tUnits* u, int ignored) override { return Visit([&](cTreeNod* l) { return GetDef(l, u, 0); }); }
    int GetInheritanceRec(tUnits* u) override { return Visit([&](cTreeNod* l) { return GetInheritance(l, u); }); }
    int OffsetsRec(tUnits* u) override { return Visit([&](cTreeNod* l) { return Offsets(l, u); }); }
    int CheckRec(tUnits* u) override { return Visit([&](cTreeNod* l) { return Check(l, u); }); }
    int CompileRec(tUnits* u) override
    {
        trail->push_back(name);
        // A positive result becomes one instruction with that argument, serving as both start and
        // end of the code. A result of 0 leaves the node without code.
        if (result > 0)
            m_code = m_codeEnd = mine = new cIntCod(0, 0, result);
        return 1;
    }
    // The probe owns its instruction, so the instruction is freed with the probe.
    ~cProbe() override { delete mine; }

    std::vector<std::string>* trail;
    const char* name;
    int result;
    cIntCod* mine = nullptr;

private:
    template <class tDriver>
    int Visit(tDriver driver)
    {
        trail->push_back(name);
        // The node answers with the smallest of its own result and its child lists' results: a,
        // with 5 and children giving 4 and 6, answers 4.
        int r = result;
        for (cTreeNod* list : m_child)
            if (list) {
                int c = driver(list);
                if (c < r)
                    r = c;
            }
        return r;
    }
};

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

// Arguments of a joined code list, first to last.
std::vector<int> CodeArgs(cTreeNod* holder)
{
    std::vector<int> args;
    // The walk stops at m_codeEnd rather than at a null next, so only the holder's own range is
    // read.
    for (cIntCod* c = holder->m_code; c; c = c->next) {
        args.push_back(c->argument);
        if (c == holder->m_codeEnd)
            break;
    }
    return args;
}

class cCountedNod : public cTreeNod {
public:
    cCountedNod(long* count, cTreeNod* child = nullptr) : cTreeNod(0, SNT_DUMMY, 0, -1, -1, 1, child), count(count) {}
    ~cCountedNod() override { ++*count; }
    long* count;
};

class cCountedDef : public cGlDef {
public:
    explicit cCountedDef(int* count) : count(count) {}
    ~cCountedDef() override { ++*count; }
    int* count;
};

}  // namespace

TEST(TreeNod, ConstructorSetsFieldsAndParents)
{
    g_unitCount = 3;
    cTreeNod* a = Leaf(SNT_INT, TYP_INT, 5);
    AppendSibling(a, Leaf(SNT_INT, TYP_INT, 6));
    AppendSibling(a, Leaf(SNT_INT, TYP_INT, 7));
    cTreeNod* b = Leaf(SNT_VARS1, TYP_NAME, 2);
    cTreeNod* n = new cTreeNod(19, SNT_PLS, TYP_SAME, -1, -1, 70000, a, nullptr, nullptr, nullptr, b);
    g_unitCount = 0;

    // The line keeps only 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(n->m_line, 70000 - 65536);  // 16 bits
    EXPECT_EQ(n->m_kind, SNT_PLS);
    EXPECT_EQ(n->m_type, TYP_SAME);
    EXPECT_EQ(n->m_resType, -1);
    // The unit comes from g_unitCount at construction time, which is why it is set to 3 above and
    // cleared afterwards.
    EXPECT_EQ(n->m_unit, 3);
    EXPECT_EQ(n->m_elt, ELT_NONE);
    EXPECT_EQ(n->m_eltIdx, -1);
    EXPECT_EQ(n->m_chkMask, 0x40404000u);
    EXPECT_EQ(n->m_chkExtra, 0u);
    EXPECT_EQ(n->m_parent, nullptr);
    for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
        EXPECT_EQ(n->m_chlType[i], -1);
    EXPECT_EQ(n->m_child[0], a);
    EXPECT_EQ(n->m_child[4], b);
    for (cTreeNod* c = a; c; c = c->m_next)
        EXPECT_EQ(c->m_parent, n);  // every node of the list, not just its head
    EXPECT_EQ(b->m_parent, n);
    Free(n);
}

TEST(TreeNod, NodeClassSelectsChecks)
{
    struct {
        int nodeClass;
        uint32_t mask, extra;
    } cases[] = {
        {0, 0, 0},          {1, 0, 0},           {3, 0x4, 0},        {5, 0x800, 0},      {15, 0x2, 0},
        {18, 0x3002, 0},    {23, 0x41014000, 0}, {36, 0x20100000, 0}, {38, 0x80000000, 0}, {41, 0x2000000, 2},
        {42, 0x2000000, 2}, {43, 0x20000, 8},    {256 + 3, 0x4, 0},  // taken as a signed byte
        {200, 0, 0},        {-1, 0, 0},
    };
    // The class is read as a signed byte, so 259 acts as 3, while 200 becomes -56 and, like -1,
    // selects no checks.
    for (const auto& c : cases) {
        cTreeNod n(c.nodeClass, SNT_DUMMY, 0, -1, -1, 1);
        EXPECT_EQ(n.m_chkMask, c.mask) << c.nodeClass;
        EXPECT_EQ(n.m_chkExtra, c.extra) << c.nodeClass;
    }
}

TEST(TreeNod, AppendSiblingKeepsTheLastNodeOnTheHead)
{
    cTreeNod* parent = new cTreeNod(0, SNT_STMBLK, TYP_STATEMENT, -1, -1, 1);
    // A null item leaves the list as it is. A null list makes the item its own head, with m_last
    // set to itself and its parent cleared.
    EXPECT_EQ(AppendSibling(nullptr, nullptr), nullptr);
    cTreeNod* a = Leaf(SNT_BREAK);
    a->m_parent = parent;
    EXPECT_EQ(AppendSibling(a, nullptr), a);
    EXPECT_EQ(a->m_last, nullptr);  // untouched by a null item

    cTreeNod* b = Leaf(SNT_CONTI);
    b->m_parent = parent;  // a chain of its own clears it
    EXPECT_EQ(AppendSibling(nullptr, b), b);
    EXPECT_EQ(b->m_last, b);
    EXPECT_EQ(b->m_parent, nullptr);
    AppendSibling(b, Leaf(SNT_BRKPT));

    // Appending a chain moves its whole length: the head's m_last jumps to the chain's tail,
    // BRKPT, and the appended nodes take the head's parent.
    EXPECT_EQ(AppendSibling(a, b), a);  // appends b's whole chain
    EXPECT_EQ(a->m_next, b);
    EXPECT_EQ(b->m_prev, a);
    EXPECT_EQ(b->m_parent, parent);
    EXPECT_EQ(a->m_last, b->m_next);
    EXPECT_EQ(a->m_last->m_kind, SNT_BRKPT);
    cTreeNod* d = Leaf(SNT_DUMMY);
    AppendSibling(a, d);
    EXPECT_EQ(a->m_last, d);
    EXPECT_EQ(d->m_prev->m_kind, SNT_BRKPT);
    Free(a);
    delete parent;
}

TEST(TreeNod, ReleaseOfLongListsAndDeepTreesUsesNoStack)
{
    const long count = 1000000;
    long deleted = 0;
    cTreeNod* head = new cCountedNod(&deleted);
    cTreeNod* tail = head;
    for (long i = 1; i < count; ++i) {
        // Plain linking: AppendSibling would be just as good but the test is about Release.
        cTreeNod* n = new cCountedNod(&deleted);
        tail->m_next = n;
        n->m_prev = tail;
        tail = n;
    }
    // Release deletes every node after head, 999999 of them, and leaves head to the caller. At a
    // million nodes, a walk that used one call frame per node could exhaust the stack.
    head->Release();
    EXPECT_EQ(deleted, count - 1);
    delete head;
    EXPECT_EQ(deleted, count);

    // A left-nested expression a+b+c+... is a chain of first children.
    deleted = 0;
    cTreeNod* deep = nullptr;
    for (long i = 0; i < count; ++i)
        deep = new cCountedNod(&deleted, deep);
    Free(deep);
    EXPECT_EQ(deleted, count);
}

TEST(TreeNod, OwnsItsDefinitionUnlessMarked)
{
    int deleted = 0;
    delete Leaf(SNT_VARDEF);  // none
    cTreeNod* owner = Leaf(SNT_VARDEF);
    owner->m_def = new cCountedDef(&deleted);
    // Deleting a node deletes its definition. NST_NOTOWNER keeps the stack-held shared definition
    // alive, so the count stays at 1.
    delete owner;
    EXPECT_EQ(deleted, 1);
    cCountedDef shared(&deleted);
    cTreeNod* declaration = Leaf(SNT_CLSDF);
    declaration->m_def = &shared;
    declaration->m_state |= NST_NOTOWNER;
    delete declaration;
    EXPECT_EQ(deleted, 1);
}

TEST(TreeNod, DriversWalkSiblingsAndChildrenInOrder)
{
    std::vector<std::string> trail;
    auto build = [&](int bResult, int cResult) {
        cTreeNod* a1 = new cProbe(&trail, "a1", 4);
        AppendSibling(a1, new cProbe(&trail, "a2", 3));
        // a holds the list a1, a2 as its first child and a3 as its second, and is followed by
        // siblings b and c.
        cTreeNod* a = new cProbe(&trail, "a", 5, a1, new cProbe(&trail, "a3", 6));
        AppendSibling(a, new cProbe(&trail, "b", bResult));
        AppendSibling(a, new cProbe(&trail, "c", cResult));
        return a;
    };
    cTreeNod* ok = build(2, 8);
    // Results 5, 4, 3, 6, 2 and 8 all exceed 1, so GetDef answers 1.
    EXPECT_EQ(cTreeNod::GetDef(ok, nullptr, 0), 1);  // starts at 1, keeps the smallest
    EXPECT_EQ(Join(trail), "a a1 a2 a3 b c");
    trail.clear();
    EXPECT_EQ(cTreeNod::GetInheritance(ok, nullptr), 1);
    EXPECT_EQ(cTreeNod::Offsets(ok, nullptr), 1);
    EXPECT_EQ(Join(trail), "a a1 a2 a3 b c a a1 a2 a3 b c");
    trail.clear();
    // With no failures, Check yields a's answer of 4 rather than the smaller 2 from b.
    EXPECT_EQ(cTreeNod::Check(ok, nullptr), 4);  // the first node's result (a with a1's list): the list's type
    EXPECT_EQ(Join(trail), "a a1 a2 a3 b c");
    Free(ok);

    trail.clear();
    cTreeNod* failing = build(-3, -5);
    EXPECT_EQ(cTreeNod::GetDef(failing, nullptr, 0), -3);  // stops at the first failure
    EXPECT_EQ(Join(trail), "a a1 a2 a3 b");
    trail.clear();
    EXPECT_EQ(cTreeNod::Check(failing, nullptr), -5);  // checks every node, smallest failure
    EXPECT_EQ(Join(trail), "a a1 a2 a3 b c");
    Free(failing);

    EXPECT_EQ(cTreeNod::GetDef(nullptr, nullptr, 0), 1);
    EXPECT_EQ(cTreeNod::Check(nullptr, nullptr), 1);
}

TEST(TreeNod, CompileJoinsTheCodeOfAList)
{
    std::vector<std::string> trail;
    auto list = [&](int kind, cTreeNod* parent) {
        cTreeNod* head = new cProbe(&trail, "1", 1, nullptr, nullptr, kind);
        AppendSibling(head, new cProbe(&trail, "2", 2, nullptr, nullptr, kind));
        AppendSibling(head, new cProbe(&trail, "3", 3, nullptr, nullptr, kind));
        for (cTreeNod* n = head; n; n = n->m_next)
            n->m_parent = parent;
        return head;
    };

    cTreeNod* statements = list(SNT_STMBLK, nullptr);
    ASSERT_EQ(cTreeNod::Compile(statements, nullptr), 1);
    // A statement list is joined in order into one run of code, from the head's m_code to its
    // m_codeEnd.
    EXPECT_EQ(CodeArgs(statements), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(statements->m_codeEnd->argument, 3);
    Free(statements);

    for (int kind : {SNT_BASET, SNT_BASEX}) {
        cTreeNod* params = list(kind, nullptr);
        ASSERT_EQ(cTreeNod::Compile(params, nullptr), 1);
        EXPECT_EQ(CodeArgs(params), (std::vector<int>{3, 2, 1}));  // reversed
        Free(params);
    }

    cTreeNod cls(0, SNT_CLASS, TYP_CLASSDEF, 0, -1, 1);
    cTreeNod* members = list(SNT_FNFUL, &cls);
    ASSERT_EQ(cTreeNod::Compile(members, nullptr), 1);
    for (cTreeNod* n = members; n; n = n->m_next) {
        EXPECT_EQ(n->m_code, n->m_codeEnd);  // each keeps its own
        EXPECT_EQ(n->m_code->next, nullptr);
    }
    Free(members);
}

TEST(TreeNod, CompileReportsANodeWithoutCode)
{
    cLogCapture cap("compile.dbg");
    std::vector<std::string> trail;
    cTreeNod* head = new cProbe(&trail, "1", 1);
    AppendSibling(head, new cProbe(&trail, "none", 0));
    AppendSibling(head, new cProbe(&trail, "3", 3));
    // The node with result 0 has no code, so joining fails with -100 and the third node is never
    // compiled. The line in the message is the probe's 7.
    EXPECT_EQ(cTreeNod::Compile(head, nullptr), -100);
    EXPECT_EQ(Join(trail), "1 none");
    EXPECT_NE(cap.DebugText().find(" : LINE 7:  INTERNAL ERROR : Next's input not found \n"), std::string::npos)
        << cap.DebugText();
    Free(head);
}

TEST(TreeNod, ShowTDrawsTheTree)
{
    cLogCapture cap("showt.dbg");
    cTreeNod* body = Leaf(SNT_BREAK);
    AppendSibling(body, Leaf(SNT_CONTI));
    cTreeNod* root = Leaf(SNT_START);
    AppendSibling(root, new cTreeNod(12, SNT_WHILE, TYP_STATEMENT, -1, -1, 1, Leaf(SNT_INT), body));
    AppendSibling(root, Leaf(SNT_BRKPT));
    cap.ClearDebug();
    // Each level of depth adds "| " before "|>", and a node's children are listed under it before
    // its next sibling.
    root->ShowT(0);
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: |>SNT_START \n"
                               "[SCRIPTER]: |>SNT_WHILE \n"
                               "[SCRIPTER]: | |>SNT_INT \n"
                               "[SCRIPTER]: | |>SNT_BREAK \n"
                               "[SCRIPTER]: | |>SNT_CONTI \n"
                               "[SCRIPTER]: |>SNT_BRKPT \n");
    Free(root);
}

TEST(TreeNod, SizesAndDescriptions)
{
    struct {
        int type, size;
    } sizes[] = {
        {TYP_SCALAR, 1}, {TYP_BOOL, 1},  {TYP_STRING, 1},  {TYP_CHAR, 1},     {TYP_FLOAT, 1}, {TYP_INT, 1},
        {TYP_VOID, 0},   {TYP_CALL, -1}, {TYP_FUNCDEF, -1}, {TYP_CLASSREF, -1}, {12, -1},      {0, -1},
    };
    // Every simple value type counts as one, void counts as none, and other type codes give -1.
    for (const auto& s : sizes)
        EXPECT_EQ(cTreeNod::SizeOf(s.type), s.size) << std::hex << s.type;

    const char* descs[] = {"UNKNOWN", "CLASS", "STATE", "FUNCTION", "VARIABILE", "PARAMETER", "CLASS PAR", "VAR. MNG.",
                           "UNKNOWN"};
    // Codes 1 to 7 have names, and anything else gives UNKNOWN.
    for (int c = 0; c <= 8; ++c)
        EXPECT_STREQ(cTreeNod::GetDesc(c), descs[c]);
    EXPECT_STREQ(cTreeNod::GetDesc(0x1203), "FUNCTION");  // low byte only
}

TEST(TreeNod, IndexAndTypeTexts)
{
    cLogCapture cap("texts.dbg");
    cStrTable ids, strs;
    ids.AddHash();
    ids.Add("speed");
    ids.Add("cShip");
    strs.Add("hello");
    g_idTable = &ids;
    g_strTable = &strs;

    // GetIdxStr reads a string constant from g_strTable and a name from g_idTable by m_idx. An
    // index of -1, or one past the table, gives null.
    EXPECT_EQ(cTreeNod(0, SNT_VARS1, TYP_NAME, -1, -1, 1).GetIdxStr(), nullptr);
    EXPECT_STREQ(cTreeNod(0, SNT_INT, TYP_INT, 42, -1, 1).GetIdxStr(), "-1");
    EXPECT_STREQ(cTreeNod(0, SNT_STRCST, TYP_STRING, 0, -1, 1).GetIdxStr(), "hello");
    EXPECT_STREQ(cTreeNod(0, SNT_VARS1, TYP_NAME, 0, -1, 1).GetIdxStr(), "speed");
    EXPECT_EQ(cTreeNod(0, SNT_VARS1, TYP_NAME, 2, -1, 1).GetIdxStr(), nullptr);
    EXPECT_EQ(cTreeNod(0, SNT_STRCST, TYP_STRING, 1, -1, 1).GetIdxStr(), nullptr);

    EXPECT_EQ(cTreeNod(0, SNT_VARDEF, TYP_DECL, 0, -1, 1).GetBixStr(), nullptr);
    // For declarations, m_tip selects a base type name, or a class name from g_idTable on a class
    // definition. A tip of 0 on a variable gives null.
    EXPECT_STREQ(cTreeNod(0, SNT_VARDEF, TYP_DECL, 0, TYP_STRING, 1).GetBixStr(), "tString");
    EXPECT_STREQ(cTreeNod(0, SNT_BASET, TYP_DECL, 0, TYP_FLOAT, 1).GetBixStr(), "tFloat");
    EXPECT_STREQ(cTreeNod(0, SNT_BASEX, TYP_DECL, 0, TYP_INT, 1).GetBixStr(), "tInt");
    cap.ClearDebug();
    // An unhandled pairing returns "wrong" and logs m_tip both as a number and as a character.
    EXPECT_STREQ(cTreeNod(0, SNT_VAADEF, TYP_DECL, 0, TYP_BOOL, 1).GetBixStr(), "wrong");
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: m_tip: 73 (I)\n");
    EXPECT_STREQ(cTreeNod(0, SNT_CLASS, TYP_CLASSDEF, 0, 1, 1).GetBixStr(), "cShip");
    EXPECT_EQ(cTreeNod(0, SNT_CLASS, TYP_CLASSDEF, 0, 5, 1).GetBixStr(), nullptr);

    // The tables are locals, so the globals must not keep pointing at them after the test.
    g_idTable = g_strTable = nullptr;
}

TEST(TreeNod, ClassTablesAreRemadeEmpty)
{
    cTreeNod::ResetClassTable();
    cGlDef fnc;
    // Reset empties every table: the stack-held fnc is only removed, while the extern link is the
    // table's own.
    g_functionDefs->Append(&fnc);
    g_globalFncHash->Add("Main", 0);
    g_externLinks->Append(new cExternLink);  // owned by the table
    cTreeNod::ResetClassTable();
    EXPECT_EQ(g_functionDefs->Count(), 0);
    EXPECT_EQ(g_externLinks->Count(), 0);
    EXPECT_EQ(g_globalFncHash->count, 256);
    EXPECT_EQ(g_globalFncHash->Find("Main"), -1);
    EXPECT_EQ(g_classDefs->capacity, 1);
    // DeleteClassTable nulls every global table, so a second call finds nothing to free.
    cTreeNod::DeleteClassTable();
    EXPECT_EQ(g_classDefs, nullptr);
    EXPECT_EQ(g_externLinks, nullptr);
    EXPECT_EQ(g_globalFncHash, nullptr);
    cTreeNod::DeleteClassTable();  // twice is harmless
}

TEST(ScrError, FormatsTheLine)
{
    cLogCapture cap("screrror.dbg");
    cStrTable ids;
    ids.Add("speed");
    g_idTable = &ids;
    tUnits units(1, 1);
    cFileInfo unit;
    unit.SetOutName("Scripts\\menu.prs");
    units.Append(&unit);

    struct {
        tUnits* units;
        int unitIndex, code;
        const char* text;
        int line, id;
        const char* expected;
    } cases[] = {
        {&units, 0, -2, "cFoo", 3, -1, "Scripts\\menu.csc : LINE 3: cFoo ERROR: Base class not defined ! (definition ignored) \n"},
        {nullptr, 0, -4, "cFoo", 3, -1, "Scripts\\menu.csc : LINE 3: cFoo ERROR: Base class not defined ! (definition ignored) \n"},
        {nullptr, 1, -10, "x", 9, 0, " : LINE 9: speed ERROR : ID not found \n"},
        {&units, -1, -60, "text", 1, 5, " : LINE 1: text UNKNOWN ERROR : \n"},
        {&units, 0, -90, "", 2, -1, "Scripts\\menu.csc : LINE 2:  WARNING : Return Lost (optimization warning) \n"},
    };
    for (const auto& c : cases) {
        cap.ClearDebug();
        // ScrError returns the code it was given and writes one line. The line holds the output
        // name, the line number, the text (or, for an id of 0 or more, that id's name from
        // g_idTable), then the message.
        EXPECT_EQ(ScrError(c.units, c.unitIndex, c.code, c.text, c.line, c.id, nullptr, -1), c.code);
        EXPECT_EQ(cap.DebugText(), std::string("[SCRIPTER]: ") + c.expected);
    }
    cap.ClearDebug();
    ScrError(&units, 0, -29, "f", 4, -1, "a.prs", 12);
    // Passing a source file and line appends them after the message.
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: Scripts\\menu.csc : LINE 4: f ERROR : Return not found File: a.prs On Line: 12\n");
    units.Clear();  // the unit is the test's
    g_idTable = nullptr;
}
