// Code of names, constants, operators and built-ins: one statement in a method whose frame and
// object are known, and the instructions it compiles to.
#include "CodeGenFixture.h"

namespace {

// Members m (word 5), mf (6), ms (7) after the native base; frame: p 0, pf 1, i 2, x 3, s 4, b 5.
const char* const kHead = "class T based cBaseEntity { int m; float mf; string ms;\n"
                          "void f(int p, float pf) { int i; float x; string s; bool b;\n";
const char* const kPrologue = "OP_NOP; OP_NOP; OP_NOP; OP_NOP; OP_NOP; OP_DEFS 4; OP_NOP; ";
const char* const kEpilogue = "; OP_PPIP";

class CodeGenExprTest : public cCodeGenFixture {
protected:
    // The code of the statement alone; the compile's result when it fails.
    std::string Statement(const std::string& statement)
    {
        int r = Build(kHead + statement + "\n} }");
        if (r < 0)
            return "error " + std::to_string(r);
        std::string f = Function("f");
        if (f.compare(0, std::string(kPrologue).size(), kPrologue) != 0 ||
            f.size() < std::string(kPrologue).size() + std::string(kEpilogue).size())
            return "unexpected frame: " + f;
        f.erase(0, std::string(kPrologue).size());
        f.erase(f.size() - std::string(kEpilogue).size());
        return f;
    }
};

struct tExprCase {
    const char* statement;
    const char* code;
};

TEST_F(CodeGenExprTest, ExpressionsToInstructions)
{
    const tExprCase cases[] = {
        {"i = 1 + 2;", "SLT AD_VARS 2; OP_PUSH 1; OP_PUSH 2; MAT OP_PLI; ASG OP_AGI"},
        {"x = x + 1;", "SLT AD_VARS 3; SLT AD_VSF 3; OP_PUSH 1; MAT OP_PLFI; ASG OP_AGF"},
        // Conversions on assignment are the assignment's variant.
        {"x = i;", "SLT AD_VARS 3; SLT AD_VS 2; ASG OP_AGFI"},
        {"i = x;", "SLT AD_VARS 2; SLT AD_VSF 3; ASG OP_AGIF"},
        {"x = 2.5;", "SLT AD_VARS 3; OP_PUSH 1075838976; ASG OP_AGF"},
        // Local, member, parameter, native member: value and target.
        {"i = m;", "SLT AD_VARS 2; SLT AD_VE 5; ASG OP_AGI"},
        {"m = p;", "SLT AD_VAEP 5; SLT AD_VP 0; ASG OP_AGI"},
        {"p = i;", "SLT AD_VARS 0; SLT AD_VS 2; ASG OP_AGI"},
        {"x = mf;", "SLT AD_VARS 3; SLT AD_VEF 6; ASG OP_AGF"},
        {"x = m_lifeTime;", "SLT AD_VARS 3; SLT AD_VIF 1; ASG OP_AGF"},
        {"m_health = i;", "SLT AD_VARI 12; SLT AD_VS 2; ASG OP_AGI"},
        {"s = ms;", "SLT AD_VARS 4; SLT AD_VES 7; ASG OP_AGS"},
        // Native globals and constants.
        {"i = MAX_SHIPS;", "SLT AD_VARS 2; OP_PUSH 32; ASG OP_AGI"},
        {"x = HALF;", "SLT AD_VARS 3; OP_PUSH 1056964608; ASG OP_AGF"},
        {"i = g_detail;", "SLT AD_VARS 2; SLT AD_VB 0; ASG OP_AGI"},
        {"g_detail = i;", "SLT AD_VABI 0; SLT AD_VS 2; ASG OP_AGI"},
        {"s = \"hi\";", "SLT AD_VARS 4; OPT_PUS 0; ASG OP_AGS"},
        // Operators.
        {"i = -i;", "SLT AD_VARS 2; SLT AD_VS 2; MAT OP_NGFI; ASG OP_AGI"},
        {"x = -x;", "SLT AD_VARS 3; SLT AD_VSF 3; MAT OP_NGF; ASG OP_AGF"},
        {"i = ~i % 3;", "SLT AD_VARS 2; SLT AD_VS 2; MAT OP_LNG; OP_PUSH 3; MAT OP_MOD; ASG OP_AGI"},
        {"i = i << 1 | i & 3;",
         "SLT AD_VARS 2; SLT AD_VS 2; OP_PUSH 1; MAT OP_MSHL; SLT AD_VS 2; OP_PUSH 3; MAT OP_MAND; MAT OP_MOR; "
         "ASG OP_AGI"},
        {"x = x * 2.0 / x - 1.0;",
         "SLT AD_VARS 3; SLT AD_VSF 3; OP_PUSH 1073741824; MAT OP_MUF; SLT AD_VSF 3; MAT OP_DVF; "
         "OP_PUSH 1065353216; MAT OP_MIF; ASG OP_AGF"},
        {"b = i == 2;", "SLT AD_VARS 5; SLT AD_VS 2; OP_PUSH 2; BIN OP_CPI; ASG OP_AGI"},
        {"b = x > 1.5;", "SLT AD_VARS 5; SLT AD_VSF 3; OP_PUSH 1069547520; BIN OP_GRF; ASG OP_AGI"},
        {"b = x ~= pf;", "SLT AD_VARS 5; SLT AD_VSF 3; SLT AD_VPF 1; BIN OP_AEF; ASG OP_AGI"},
        {"b = s != \"a\";", "SLT AD_VARS 5; SLT AD_VSS 4; OPT_PUS 0; BIN OP_NES; ASG OP_AGI"},
        {"b = !(i >= 1 && i <= 5 || b);",
         "SLT AD_VARS 5; SLT AD_VS 2; OP_PUSH 1; BIN OP_GEI; SLT AD_VS 2; OP_PUSH 5; BIN OP_LEI; BIN OP_LAN; "
         "SLT AD_VS 5; BIN OP_LOR; BIN OP_DIF; ASG OP_AGI"},
        {"i = b ? 1 : 2;",
         "SLT AD_VARS 2; SLT AD_VS 5; OP_TJZ @12; OP_PUSH 1; OP_JMP @14; JMP_TRG; OP_PUSH 2; JMP_TRG; ASG OP_AGI"},
        // Compound assignments.
        {"i += 2;", "SLT AD_VARS 2; OP_PUSH 2; ASG OP_PSI"},
        {"x -= 1;", "SLT AD_VARS 3; OP_PUSH 1; ASG OP_MSFI"},
        {"x *= x;", "SLT AD_VARS 3; SLT AD_VSF 3; ASG OP_MLF"},
        {"i /= 2;", "SLT AD_VARS 2; OP_PUSH 2; ASG OP_DAI"},
        {"s += s;", "SLT AD_VARS 4; SLT AD_VSS 4; ASG OP_PSS"},
        {"i %= 2;", "SLT AD_VARS 2; OP_PUSH 2; ASG OP_MAI"},
        {"i &= 1; i ^= 1; i |= 1; i <<= 1; i >>= 1;",
         "SLT AD_VARS 2; OP_PUSH 1; ASG OP_AANDI; SLT AD_VARS 2; OP_PUSH 1; ASG OP_AXORI; SLT AD_VARS 2; "
         "OP_PUSH 1; ASG OP_AORI; SLT AD_VARS 2; OP_PUSH 1; ASG OP_ASLI; SLT AD_VARS 2; OP_PUSH 1; ASG OP_ASRI"},
        {"i++; m--;", "SLT AD_VARS 2; MAT OP_INC; SLT AD_VAEP 5; MAT OP_DEC"},
        // Built-ins: the float functions by variant, the rest by arity.
        {"i = abs(i);", "SLT AD_VARS 2; SLT AD_VS 2; FNC OP_ABFI; ASG OP_AGI"},
        {"x = abs(x);", "SLT AD_VARS 3; SLT AD_VSF 3; FNC OP_ABF; ASG OP_AGF"},
        {"x = sqrt(x) + cos(x) + atan(x);",
         "SLT AD_VARS 3; SLT AD_VSF 3; FNC OP_SQF; SLT AD_VSF 3; FNC OP_COF; MAT OP_PLF; SLT AD_VSF 3; FNC OP_ATF; "
         "MAT OP_PLF; ASG OP_AGF"},
        {"x = exp(x) * log(x) * tan(x) * sin(x);",
         "SLT AD_VARS 3; SLT AD_VSF 3; FNC OP_EXF; SLT AD_VSF 3; FNC OP_LGF; MAT OP_MUF; SLT AD_VSF 3; FNC OP_TNF; "
         "MAT OP_MUF; SLT AD_VSF 3; FNC OP_SNF; MAT OP_MUF; ASG OP_AGF"},
        {"i = min(i, 3) + max(i, p);",
         "SLT AD_VARS 2; SLT AD_VS 2; OP_PUSH 3; FNC OP_MNI; SLT AD_VS 2; SLT AD_VP 0; FNC OP_MXI; MAT OP_PLI; "
         "ASG OP_AGI"},
        {"x = clamp(x, 0.0, 1.0);",
         "SLT AD_VARS 3; SLT AD_VSF 3; OP_PUSH 0; OP_PUSH 1065353216; FNC OP_CLMP; ASG OP_AGF"},
        {"i = len(s) + strin(s, \"a\") + rand() + atoi(s);",
         "SLT AD_VARS 2; SLT AD_VSS 4; FNC OP_LN; SLT AD_VSS 4; OPT_PUS 0; FNC OP_STST; MAT OP_PLI; FNC OP_RN; "
         "MAT OP_PLI; SLT AD_VSS 4; FNC OP_ATOI; MAT OP_PLI; ASG OP_AGI"},
        {"x = atof(s);", "SLT AD_VARS 3; SLT AD_VSS 4; FNC OP_ATOF; ASG OP_AGF"},
        // mid with a count pops s i n (OP_SMI2), without one s i (OP_SMID).
        {"s = mid(s, 1, 2);", "SLT AD_VARS 4; SLT AD_VSS 4; OP_PUSH 1; OP_PUSH 2; FNC OP_SMI2; ASG OP_AGS"},
        {"s = mid(s, 1);", "SLT AD_VARS 4; SLT AD_VSS 4; OP_PUSH 1; FNC OP_SMID; ASG OP_AGS"},
        {"s = left(caps(s), 2);", "SLT AD_VARS 4; SLT AD_VSS 4; FNC OP_SCAP; OP_PUSH 2; FNC OP_SLFT; ASG OP_AGS"},
        {"s += right(s, 1);", "SLT AD_VARS 4; SLT AD_VSS 4; OP_PUSH 1; FNC OP_SRGH; ASG OP_PSS"},
        // The machine has no string arithmetic: only += joins strings.
        {"s = left(s, 2) + right(s, 1);", "error -115"},
        {"s = s * s;", "error -115"},
        {"s = alloc(8);", "SLT AD_VARS 4; OP_PUSH 8; FNC OP_ALOC; ASG OP_AGS"},
        {"i = abs(\"x\");", "error -30"},
    };
    for (const tExprCase& c : cases)
        EXPECT_EQ(Statement(c.statement), c.code) << c.statement << "\n" << Log();
}

TEST_F(CodeGenExprTest, ArgumentsArePushedAsTheirParameterWants)
{
    const tExprCase cases[] = {
        // An int constant for a float parameter is pushed as float bits; a float variable for an
        // int parameter is loaded truncated; a float constant for an int parameter is pushed truncated.
        {"SetPos(1, x, i);",
         "OP_PUSH 1065353216; SLT AD_VSF 3; SLT AD_VSFI 2; OP_PUSH 1; OP_CCEL 0"},
        {"i = Random(x, 2.7);", "SLT AD_VARS 2; SLT AD_VSIF 3; OP_PUSH 2; OP_NOP; OP_CCB 1; ASG OP_AGI"},
        {"i = Random(HALF, MAX_SHIPS);", "SLT AD_VARS 2; OP_PUSH 0; OP_PUSH 32; OP_NOP; OP_CCB 1; ASG OP_AGI"},
    };
    for (const tExprCase& c : cases)
        EXPECT_EQ(Statement(c.statement), c.code) << c.statement << "\n" << Log();
}

// Mixed int and float operands: an operation is typed by its first operand, and whatever takes a
// value of the other numeric type gets it converted, never its bits reinterpreted.
TEST_F(CodeGenExprTest, MixedNumbersAreConvertedByValue)
{
    const tExprCase cases[] = {
        // int first: the float operand is truncated and int arithmetic follows; the int result
        // then goes into the float by value.
        {"x = 1 + x;", "SLT AD_VARS 3; OP_PUSH 1; SLT AD_VSIF 3; MAT OP_PLI; ASG OP_AGFI"},
        {"i = i * 2.5;", "SLT AD_VARS 2; SLT AD_VS 2; OP_PUSH 2; MAT OP_MUI; ASG OP_AGI"},
        {"i = i - x * x;",
         "SLT AD_VARS 2; SLT AD_VS 2; SLT AD_VSF 3; SLT AD_VSF 3; MAT OP_MUF; MAT OP_NGIF; MAT OP_NGI; MAT OP_MII; "
         "ASG OP_AGI"},
        {"i = min(i, x);", "SLT AD_VARS 2; SLT AD_VS 2; SLT AD_VSIF 3; FNC OP_MNI; ASG OP_AGI"},
        // float first: the float forms convert the int operand themselves.
        {"x = x / i;", "SLT AD_VARS 3; SLT AD_VSF 3; SLT AD_VS 2; MAT OP_DVFI; ASG OP_AGF"},
        // Comparisons of mixed operands compare two floats: the int side is converted.
        {"b = i < x;", "SLT AD_VARS 5; SLT AD_VSFI 2; SLT AD_VSF 3; BIN OP_LSF; ASG OP_AGI"},
        {"b = x == i;", "SLT AD_VARS 5; SLT AD_VSF 3; SLT AD_VSFI 2; BIN OP_CPF; ASG OP_AGI"},
        {"b = 1 != x;", "SLT AD_VARS 5; OP_PUSH 1065353216; SLT AD_VSF 3; BIN OP_NEF; ASG OP_AGI"},
        // clamp computes on floats and leaves an int when its first operand is one.
        {"i = clamp(i, 0, x);", "SLT AD_VARS 2; SLT AD_VSFI 2; OP_PUSH 0; SLT AD_VSF 3; FNC OP_CLMP; MAT OP_NGIF; "
                                "MAT OP_NGI; ASG OP_AGI"},
        // The branches of a conditional leave the first branch's type.
        {"i = b ? i : x + 1.0;",
         "SLT AD_VARS 2; SLT AD_VS 5; OP_TJZ @12; SLT AD_VS 2; OP_JMP @18; JMP_TRG; SLT AD_VSF 3; "
         "OP_PUSH 1065353216; MAT OP_PLF; MAT OP_NGIF; MAT OP_NGI; JMP_TRG; ASG OP_AGI"},
        // An expression argument keeps its own operator form and is converted as the parameter wants.
        {"SetPos(x + 1, i + 1, x);",
         "SLT AD_VSF 3; OP_PUSH 1; MAT OP_PLFI; SLT AD_VS 2; OP_PUSH 1; MAT OP_PLI; OP_PUSH 0; MAT OP_PLIF; "
         "SLT AD_VSF 3; OP_PUSH 1; OP_CCEL 0"},
        {"i = Random(x * 2.0, i);",
         "SLT AD_VARS 2; SLT AD_VSF 3; OP_PUSH 1073741824; MAT OP_MUF; MAT OP_NGIF; MAT OP_NGI; SLT AD_VS 2; OP_NOP; "
         "OP_CCB 1; ASG OP_AGI"},
        {"x = clamp(x, i, 1);", "SLT AD_VARS 3; SLT AD_VSF 3; SLT AD_VSFI 2; OP_PUSH 1065353216; FNC OP_CLMP; ASG OP_AGF"},
    };
    for (const tExprCase& c : cases)
        EXPECT_EQ(Statement(c.statement), c.code) << c.statement << "\n" << Log();
    // A returned value is converted to the function's type.
    ASSERT_EQ(Build("int g(float v) { return v; }\nfloat h(int v) { return v * 2; }"), 1) << Log();
    EXPECT_EQ(Function("g"), "OP_NOP; OP_NOP; OP_PSTO; SLT AD_VPIF 0; OP_RETA 0; OP_PPIP");
    EXPECT_EQ(Function("h"), "OP_NOP; OP_NOP; OP_PSTO; SLT AD_VP 0; OP_PUSH 2; MAT OP_MUI; OP_PUSH 0; MAT OP_PLIF; "
                             "OP_RETA 0; OP_PPIP");
}

TEST_F(CodeGenExprTest, MemberAccessesThroughLeftSides)
{
    // a (embedded, word 5) and o (managed, word 11) are members, l a local (frame word 2), p a
    // class parameter (frame word 0, holding the object's frame itself); k is word 5 of In.
    ASSERT_EQ(Build("class In based cBaseEntity { int k; }\n"
                    "class T based cBaseEntity { In a; In o <managed>;\n"
                    "void f(In& p) { int i; In l; i = a.k; a.k = i; i = l.k; o.k = 1; i = p.k; i = a.m_health; } }"),
              1)
        << Log();
    EXPECT_EQ(Function("f"),
              "OP_NOP; OP_NOP; OP_NOP; OP_PSEP; OP_PUSH 2; OP_DEF 0; OP_PPEP; "
              "SLT AD_VARS 1; SLT AD_VAEP 5; SLT OF_VS 5; ASG OP_AGI; "
              "SLT AD_VAEP 5; SLT OF_VARS 5; SLT AD_VS 1; ASG OP_AGI; "
              "SLT AD_VARS 1; SLT AD_VARS 2; SLT OF_VS 5; ASG OP_AGI; "
              "SLT AE_VPRX 11; SLT OF_VARS 5; OP_PUSH 1; ASG OP_AGI; "
              "SLT AD_VARS 1; SLT AD_VARX 0; SLT OF_VS 5; ASG OP_AGI; "
              "SLT AD_VARS 1; SLT AD_VAEP 5; SLT OF_VI 12; ASG OP_AGI; OP_PPIP");
}

TEST_F(CodeGenExprTest, FormatListsWidenFloats)
{
    EXPECT_EQ(Statement("trace(\"%d %f\", i, x);"), "OPT_PUS 0; SLT AD_VS 2; SLT AD_VSF 3; OP_LSCD; OP_TRC 4");
    EXPECT_EQ(Statement("sprintf(s, \"%d\", i);"), "SLT AD_VSS 4; OPT_PUS 0; SLT AD_VS 2; OP_SPR 3");
}

}  // namespace
