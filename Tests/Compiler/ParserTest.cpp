/*
 * Checks the parser through cParseFixture, which parses text and renders g_parseRoot as one line
 * of nested (KIND ...) forms, so precedence, statement and declaration shapes compare as strings.
 * Each shape case must parse with result 0 and leave g_syntaxError at 0. Further tests read node
 * fields that rendering omits, the chaining of several files behind one root, the ShowT dump, the
 * error reports captured from the debug log along with recovery, and the parser's stack limit.
 */
#include "ParseFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct tShapeCase {
    const char* source;
    const char* tree;  // without the leading (START)
};

// Each case gets a new fixture, whose constructor resets g_parseRoot and g_syntaxError, so one
// case's tree or error never reaches the next.
void ExpectShapes(const tShapeCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        cParseFixture f;
        EXPECT_EQ(f.Parse(cases[i].source), 0) << cases[i].source;
        EXPECT_EQ(g_syntaxError, 0) << cases[i].source;
        // Every tree starts with a START node, added here so the tables can leave it out.
        EXPECT_EQ(f.Tree(), std::string("(START) ") + cases[i].tree) << cases[i].source;
    }
}

}  // namespace

TEST(Parser, OperatorPrecedenceAndAssociativity)
{
    // Binary operators group to the left, the comparisons and the conditional included: a ? b : c
    // ? d : e nests the first conditional in the second's condition, and each long chain adds one
    // level per operator.
    const tShapeCase cases[] = {
        {"r = a + b * c;", "(ASN r (PLS a (MUL b c)))"},
        {"r = a - b - c;", "(ASN r (MIN (MIN a b) c))"},
        {"r = a / b % c * d;", "(ASN r (MUL (MOD (DIV a b) c) d))"},
        {"r = -a * b;", "(ASN r (MUL (NEG a) b))"},
        {"r = !a + ~b - -c;", "(ASN r (MIN (PLS (DIF a) (LNG b)) (NEG c)))"},
        {"r = x == y == z;", "(ASN r (EQ (EQ x y) z))"},
        {"r = a < b < c;", "(ASN r (LES (LES a b) c))"},
        {"r = a ~= b != c;", "(ASN r (NE (APE a b) c))"},
        {"r = a ? b : c ? d : e;", "(ASN r (EIF (EIF a b c) d e))"},
        {"r = a ? b || c : d;", "(ASN r (EIF a (LOR b c) d))"},
        {"r = a || b && c | d ^ e & f == g < h << i + j * k;",
         "(ASN r (LOR a (LAN b (OR c (LXR d (AND e (EQ f (LES g (SHL h (PLS i (MUL j k)))))))))))"},
        {"r = a * b + c << d > e != f & g ^ h | i && j || k;",
         "(ASN r (LOR (LAN (OR (LXR (AND (NE (GRT (SHL (PLS (MUL a b) c) d) e) f) g) h) i) j) k))"},
        {"r = a >= b <= c > d;", "(ASN r (GRT (LE (GE a b) c) d))"},
        {"r = a >> b << c;", "(ASN r (SHL (SHR a b) c))"},
        {"r = (a + b) * c;", "(ASN r (MUL (PLS a b) c))"},
        // An assignment takes everything to its right and is itself an expression.
        {"a = b = c;", "(ASN a (ASN b c))"},
        {"a += b -= c + 1;", "(PLASN a (MIASN b (PLS c 1)))"},
        {"y = x++; z--;", "(ASN y (PLSPLS x)) (MINMIN z)"},
        {"a *= 2; a /= 2; a %= 2; a &= 2; a ^= 2; a |= 2; a <<= 2; a >>= 2;",
         "(MLASN a 2) (DVASN a 2) (MODASN a 2) (ANDASN a 2) (XORASN a 2) (ORASN a 2) (SLASN a 2) (SRASN a 2)"},
        {"r = a + b = c;", "(ASN r (PLS a (ASN b c)))"},
    };
    // The element count comes from the array's size.
    ExpectShapes(cases, sizeof cases / sizeof cases[0]);
}

TEST(Parser, ReferencesCallsConstantsAndBuiltIns)
{
    // min becomes a MINUS node while subtraction is MIN; a character constant becomes its code and
    // a hex constant its value.
    const tShapeCase cases[] = {
        {"r = a.b[i, j].c;", "(ASN r (VARS3 c (VARS4 b a {i j})))"},
        {"o.f(1, 2.5, \"s\", true); g();",
         "(FNCAL (VARS3 f o) {1 2.5f \"s\" true}) (FNCAL g)"},
        {"r = min(a, b) - max(a, b);", "(ASN r (MIN (MINUS a b) (MAX a b)))"},
        {"r = mid(s, 1) + mid(s, 1, 2) + left(s, 1) + right(s, 1);",
         "(ASN r (PLS (PLS (PLS (MID s 1) (MID s 1 2)) (LEFT s 1)) (RIGHT s 1)))"},
        {"r = abs(a) + atan(a) + caps(a) + clamp(a, b, c) + cos(a) + exp(a) + log(a) + len(a);",
         "(ASN r (PLS (PLS (PLS (PLS (PLS (PLS (PLS (ABS a) (ATAN a)) (CAPS a)) (CLAMP a b c)) (COS a)) (EXP a)) "
         "(LOG a)) (LEN a)))"},
        {"r = rand() + sin(a) + sqrt(a) + strin(a, b) + atoi(a) + atof(a) + alloc(a) + tan(a);",
         "(ASN r (PLS (PLS (PLS (PLS (PLS (PLS (PLS (RAND) (SIN a)) (SQRT a)) (STRIN a b)) (ATOI a)) (ATOF a)) "
         "(ALLOC a)) (TAN a)))"},
        {"r = isvalid(o.p) && getidx(q) == 0;", "(ASN r (LAN (ISVALID (VARS3 p o)) (EQ (GETIDX q) 0)))"},
        {"r = 'A' + 0x10;", "(ASN r (PLS 65 16))"},
    };
    ExpectShapes(cases, sizeof cases / sizeof cases[0]);
}

TEST(Parser, StatementsAndDanglingElse)
{
    // The dangling else binds to the nearest if; a lone ; becomes an empty STMBLK, an empty {}
    // becomes STMBLK holding DUMMY, and a do-while's trailing ; adds an empty STMBLK after the DO.
    const tShapeCase cases[] = {
        {"void f() { if (a) if (b) g(); else h(); }",
         "(FNFUL f/void _ (IF a (IF b (FNCAL g) (FNCAL h))))"},
        {"void f() { if (a) { g(); } else if (b) ; else h(); }",
         "(FNFUL f/void _ (IF a (STMBLK (FNCAL g)) (IF b (STMBLK) (FNCAL h))))"},
        {"void f() { switch (x) { case a or b or 3: g(); default: ; case 4: break; } }",
         "(FNFUL f/void _ (SWITCH x {(CASE {a b 3} (FNCAL g)) (DEFAULT (STMBLK)) (CASE 4 (BREAK))}))"},
        {"void f() { switch$ (s) { case \"a\": continue; } }",
         "(FNFUL f/void _ (SWISTR s (CASE \"a\" (CONTI))))"},
        {"void f() { do g(); while (c) ; }", "(FNFUL f/void _ {(DO (FNCAL g) c) (STMBLK)})"},
        {"void f() { for (i = 0; i < 3; i++) while (a) {} }",
         "(FNFUL f/void _ (FOR (ASN i 0) (LES i 3) (PLSPLS i) (WHILE a (STMBLK (DUMMY)))))"},
        {"int f() { return; return a + 1; breakpoint; }",
         "(FNFUL f/int _ {(RETUR) (RETUR (PLS a 1)) (BRKPT)})"},
        {"void f() { setstate(Idle); invalidate(o); setidx(o, 2); settarget(o.t); }",
         "(FNFUL f/void _ {(SETST Idle) (INVALI o) (SETIDX o 2) (SETTARGET (VARS3 t o))})"},
        {"void f() { sprintf(s, \"%d\", n); trace(\"x\", 1); }",
         "(FNFUL f/void _ {(SPRINT {s \"%d\" n}) (TRACE {\"x\" 1})})"},
        {"void f() { int a, b[3], c; Ship s; }",
         "(FNFUL f/void _ {(VARDEF a/int) (VAADEF b/int 3) (VARDEF c/int) (VARDEF s/Ship)})"},
    };
    ExpectShapes(cases, sizeof cases / sizeof cases[0]);
}

TEST(Parser, TopLevelClassesStatesAndNativeBodies)
{
    // The empty source is checked on its own below, because ExpectShapes appends a space after
    // (START) and would expect "(START) ".
    const tShapeCase cases[] = {
        {"", ""},
        {"include \"lib.prs\" class A; int n;", "(INCLUD \"lib.prs\") (CLSDF A) (VARDEF n/int)"},
        {"class A based B { int x; Ship y<managed>; Ship z<instance>; Ship w, v[2];"
         " state S { void f() {} void g() {} } state T based S { }"
         " void h(int a, float & b, Ship & c) latent { } }",
         "(CLASS A/B {(VARDEF x/int) (VAAMNG y/Ship) (VAAINS z/Ship) (VARDEF w/Ship) (VAADEF v/Ship 2)"
         " (STATE S {(FNFUL f/void _ (DUMMY)) (FNFUL g/void _ (DUMMY))}) (STATE T/S (DUMMY))"
         " (FLFUL h/void {(BASET a/int) (BASEX b/float) (BASEX c/Ship)} (DUMMY))})"},
        {"class E { }", "(CLASS E (DUMMY))"},
        {"string Ship::Name(int i) native { return \"x\"; }",
         "(FSFUL Name/string Ship (BASET i/int) (RETUR \"x\"))"},
        {"bool Ship::Ok() native { }", "(FSFUL Ok/bool Ship _ (DUMMY))"},
    };
    {
        // The empty file is the list's (START) alone.
        cParseFixture f;
        EXPECT_EQ(f.Parse(cases[0].source), 0);
        EXPECT_EQ(f.Tree(), "(START)");
    }
    // Skips cases[0].
    ExpectShapes(cases + 1, sizeof cases / sizeof cases[0] - 1);
}

TEST(Parser, NodeFieldsBeyondTheShape)
{
    cParseFixture f;
    ASSERT_EQ(f.Parse("Ship a, b;\nf(1);\nvoid g()\n{\n  x =\n 1;\n}"), 0);
    const cTreeNod* start = g_parseRoot;
    // The top level is a list reached through m_next from START: the two declarators, the call
    // statement, then the function.
    const cTreeNod* a = start->m_next;
    const cTreeNod* b = a->m_next;
    const cTreeNod* call = b->m_next;
    const cTreeNod* fn = call->m_next;
    // Every declarator of a class-typed declaration carries the class type and the check bit.
    for (const cTreeNod* d : {a, b}) {
        EXPECT_EQ(d->m_type, TYP_CLASSREF);
        EXPECT_EQ(f.Name(d->m_tip), "Ship");
        EXPECT_TRUE(d->m_chkMask & CHK_CLASSDECL);
    }
    // A call used as a statement says so.
    EXPECT_EQ(call->m_chkExtra, static_cast<uint32_t>(CHX_CALLSTMT));
    // Only the statement node carries CHX_CALLSTMT; its callee child carries none.
    EXPECT_EQ(call->m_child[0]->m_chkExtra, 0u);
    // Lists keep their last node on the head, and children know their parent.
    EXPECT_EQ(start->m_last, fn);
    EXPECT_EQ(fn->m_prev, call);
    const cTreeNod* asn = fn->m_child[1];
    EXPECT_EQ(asn->m_parent, fn);
    EXPECT_EQ(asn->m_child[0]->m_parent, asn);
    EXPECT_EQ(asn->m_child[1]->m_parent, asn);
    // A node takes the line of the last token read when it is built.
    EXPECT_EQ(asn->m_child[0]->m_line, 5);  // x, reduced when = was read
    EXPECT_EQ(asn->m_line, 6);
    EXPECT_EQ(fn->m_line, 7);
}

TEST(Parser, FilesChainBehindTheFirst)
{
    cParseFixture f;
    ASSERT_EQ(f.Parse("int a;"), 0);
    // Load without Parse keeps the first tree, so the second Parser call adds its own START list
    // behind it.
    f.Load("int b;");  // a second file of the same compile
    ASSERT_EQ(Parser(), 0);
    EXPECT_EQ(f.Tree(), "(START) (VARDEF a/int) (START) (VARDEF b/int)");
}

TEST(Parser, ShowTWritesTheTree)
{
    cLogCapture cap("showt.dbg");
    cap.ClearDebug();
    cParseFixture f;
    ASSERT_EQ(f.Parse("r = -a;"), 0);
    // Depth is drawn as one "| " per level before each node's name.
    g_parseRoot->ShowT(0);
    EXPECT_EQ(cap.DebugText(),
              "[SCRIPTER]: |>SNT_START \n"
              "[SCRIPTER]: |>SNT_ASN \n"
              "[SCRIPTER]: | |>SNT_VARS1 \n"
              "[SCRIPTER]: | |>SNT_NEG \n"
              "[SCRIPTER]: | | |>SNT_VARS1 \n");
}

namespace {

struct tErrorCase {
    const char* source;
    int result;
    const char* log;  // every line the parse wrote
};

}  // namespace

TEST(Parser, SyntaxErrorsAndRecovery)
{
    // A result of 0 means the parse recovered and reached the end, 1 that it gave up.
    const tErrorCase cases[] = {
        // In a function body the bad statement is dropped up to its ";" and the parse goes on;
        // one report however many tokens are wrong.
        {"void f() {\n g();\n x = = = 1 2;\n h();\n}\nint z;", 0, "Syntax error on line : 3 : parse error\n"},
        // Errors far enough apart are each reported.
        {"void f() { a = ; b(); c(); d = ; }", 0,
         "Syntax error on line : 1 : parse error\nSyntax error on line : 1 : parse error\n"},
        // In a class body, at the top level or in a parameter list the parse gives up.
        {"class A {\n int x = 5;\n}\nvoid f() {}", 1, "Syntax error on line : 2 : parse error\n"},
        {"class A { };", 1, "Syntax error on line : 1 : parse error\n"},
        {";", 1, "Syntax error on line : 1 : parse error\n"},
        {"int x = 5;", 1, "Syntax error on line : 1 : parse error\n"},
        {"void f(int a,) { }", 1, "Syntax error on line : 1 : parse error\n"},
        {"state S { }", 1, "Syntax error on line : 1 : parse error\n"},
        // What the grammar refuses.
        {"f(1)(2);", 1, "Syntax error on line : 1 : parse error\n"},
        {"function f;", 1, "Syntax error on line : 1 : parse error\n"},
        {"int min;", 1, "Syntax error on line : 1 : parse error\n"},
        {"a = $;", 1, "Syntax error on line : 1 : parse error\n"},
        {"r = f(x)[0];", 1, "Syntax error on line : 1 : parse error\n"},
        {"r = v[1][2];", 1, "Syntax error on line : 1 : parse error\n"},
        {"void f() { for (;;) g(); }", 0, "Syntax error on line : 1 : parse error\n"},
        // The recovery inside the switch closes the body at the switch's "}": the last "}" is stray.
        {"void f() { switch (x) { default: g(); } }", 1, "Syntax error on line : 1 : parse error\n"},
        // An unfinished body ends the input inside the recovery.
        {"void f() { x = ", 1, "Syntax error on line : 1 : parse error\n"},
    };
    for (const tErrorCase& c : cases) {
        cLogCapture cap("syntax.dbg");
        cap.ClearDebug();
        cParseFixture f;
        EXPECT_EQ(f.Parse(c.source), c.result) << c.source;
        // g_syntaxError is 1 whatever the result.
        EXPECT_EQ(g_syntaxError, 1) << c.source;
        std::string expected;
        // Prefixes each line of c.log with the tag; every log string must end in \n, since strchr
        // needs one to find the end of each line.
        for (const char* p = c.log; *p;) {
            const char* e = std::strchr(p, '\n');
            expected += "[SCRIPTER]: " + std::string(p, e + 1);
            p = e + 1;
        }
        EXPECT_EQ(cap.DebugText(), expected) << c.source;
    }
}

TEST(Parser, RecoveredBodyKeepsTheGoodStatements)
{
    cParseFixture f;
    // The statement x = = 1 is dropped while g(), h() and the later declaration of z are kept.
    ASSERT_EQ(f.Parse("void f() { g(); x = = 1; h(); }\nint z;"), 0);
    EXPECT_EQ(g_syntaxError, 1);
    EXPECT_EQ(f.Tree(), "(START) (FNFUL f/void _ {(FNCAL g) (FNCAL h)}) (VARDEF z/int)");
}

TEST(Parser, StacksGrowTo10000AndNoFurther)
{
    // nested(2) gives "r = ((1));".
    auto nested = [](int depth) {
        return "r = " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";";
    };
    // The first state, the top list, r, "=", the parentheses, the 1 and the first ")" are on
    // the stack at once; the stack that fills its 10000th entry overflows.
    {
        cLogCapture cap("deep.dbg");
        cap.ClearDebug();
        cParseFixture f;
        // At depth 9993 the entries counted above come to 1 + 1 + 1 + 1 + 9993 + 1 + 1 = 9999, the
        // most that fits, so one more parenthesis fills the 10000th entry.
        EXPECT_EQ(f.Parse(nested(9993)), 0);
        EXPECT_EQ(f.Tree(), "(START) (ASN r 1)");
        EXPECT_EQ(cap.DebugText(), "");
    }
    for (int depth : {9994, 10001}) {
        cLogCapture cap("overflow.dbg");
        cap.ClearDebug();
        cParseFixture f;
        // An overflow returns 2, reports once and leaves no tree.
        EXPECT_EQ(f.Parse(nested(depth)), 2);
        EXPECT_EQ(g_syntaxError, 1);
        EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: Syntax error on line : 1 : parser stack overflow\n");
        EXPECT_EQ(g_parseRoot, nullptr);
    }
}
