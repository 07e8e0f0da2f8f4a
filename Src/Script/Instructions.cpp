/*
 * Builds the name tables from the same op-list macros as the enums, writes and reads instructions
 * as little-endian words, and answers per-category queries: a code's name, the last executed code,
 * whether a code is implemented, and what its argument means. Every query checks the category
 * first, so a category or code out of range gives "UNKNOWN", -1, 0, false or OPD_NONE instead of
 * reading past a table. s_categories is indexed by eCategory, while g_mnemonics runs SPC, SYS, SLT
 * and so on; each category's base connects the two orders.
 */
#include "Script/Instructions.h"
#include <initializer_list>

// Stringises each op name, so g_mnemonics holds one entry per enumerator in enum order and a
// category's codes sit at consecutive entries.
#define ZD_OP_NAME(name) #name,

// Ordered as the listings and the interpreter index it: SPC, SYS, SLT, MAT, BIN, ASG, FNC.
const char* const g_mnemonics[MNEMONIC_COUNT] = {
    ZD_SPC_OPS(ZD_OP_NAME) ZD_SYS_OPS(ZD_OP_NAME) ZD_SLT_OPS(ZD_OP_NAME) ZD_MAT_OPS(ZD_OP_NAME)
    ZD_BIN_OPS(ZD_OP_NAME) ZD_ASG_OPS(ZD_OP_NAME) ZD_FNC_OPS(ZD_OP_NAME)
};

#undef ZD_OP_NAME

// Indexed by eCategory (SYS = 0 to SPC = 6), not by the order of the mnemonic list.
const char* const g_categoryNames[CAT_COUNT] = {"SYS", "MAT", "BIN", "ASG", "SLT", "FNC", "SPC"};

// base + code would run into the FNC names for these.
static const char* const s_unnamedAsg[] = {"OP_ASG52", "OP_ASG53", "OP_ASG54", "OP_AANDI",
                                           "OP_AXORI", "OP_AORI",  "OP_ASLI",  "OP_ASRI"};

static const char* const s_unknown = "UNKNOWN";

// Writes the least significant byte first on any host. Going through uint32_t keeps the shifts
// defined for negative values: -2 becomes FE FF FF FF.
static void PutWord(unsigned char* out, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    out[0] = static_cast<unsigned char>(u);
    out[1] = static_cast<unsigned char>(u >> 8);
    out[2] = static_cast<unsigned char>(u >> 16);
    out[3] = static_cast<unsigned char>(u >> 24);
}

// Assembles the word in unsigned arithmetic so that no shift reaches a signed sign bit; FF FF FF
// FF reads back as -1.
static int32_t GetWord(const unsigned char* in)
{
    uint32_t u = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return static_cast<int32_t>(u);
}

// Fills exactly INSTRUCTION_SIZE bytes: category, code and argument at offsets 0, 4 and 8.
// ReadInstruction expects the same layout.
void WriteInstruction(unsigned char* out, const tInstruction& ins)
{
    PutWord(out, ins.category);
    PutWord(out + 4, ins.code);
    PutWord(out + 8, ins.argument);
}

tInstruction ReadInstruction(const unsigned char* in)
{
    tInstruction ins;
    ins.category = GetWord(in);
    ins.code = GetWord(in + 4);
    ins.argument = GetWord(in + 8);
    return ins;
}

struct tCategoryInfo {
    int base;
    int count;
    int last;
};

// The rows must follow eCategory order, because the category number indexes this array directly.
static const tCategoryInfo s_categories[CAT_COUNT] = {
    {MNEMONIC_BASE_SYS, SYS_NAME_COUNT, SYS_LAST_CODE}, {MNEMONIC_BASE_MAT, MAT_NAME_COUNT, MAT_LAST_CODE},
    {MNEMONIC_BASE_BIN, BIN_NAME_COUNT, BIN_LAST_CODE}, {MNEMONIC_BASE_ASG, ASG_NAME_COUNT, ASG_LAST_CODE},
    {MNEMONIC_BASE_SLT, SLT_NAME_COUNT, SLT_LAST_CODE}, {MNEMONIC_BASE_FNC, FNC_NAME_COUNT, FNC_LAST_CODE},
    {MNEMONIC_BASE_SPC, SPC_NAME_COUNT, SPC_LAST_CODE},
};

static bool ValidCategory(int category)
{
    return category >= 0 && category < CAT_COUNT;
}

int MnemonicBase(int category)
{
    return ValidCategory(category) ? s_categories[category].base : -1;
}

int MnemonicCount(int category)
{
    return ValidCategory(category) ? s_categories[category].count : 0;
}

int LastCode(int category)
{
    return ValidCategory(category) ? s_categories[category].last : -1;
}

// A named code maps to g_mnemonics[base + code]; for example SYS code OP_JMP (1) with SYS base 1
// is entry 2. Only ASG has executed codes past its names: 52 to 59 use s_unnamedAsg[code - 52], so
// 55 gives "OP_AANDI".
const char* Mnemonic(int category, int code)
{
    if (!ValidCategory(category) || code < 0)
        return s_unknown;
    const tCategoryInfo& c = s_categories[category];
    if (code < c.count)
        return g_mnemonics[c.base + code];
    if (category == CAT_ASG && code <= ASG_LAST_CODE)
        return s_unnamedAsg[code - ASG_NAME_COUNT];
    return s_unknown;
}

const char* CategoryName(int category)
{
    return ValidCategory(category) ? g_categoryNames[category] : s_unknown;
}

bool IsPseudo(int category, int code)
{
    // True only for the six SYS codes after OP_BKPT (OPT_PUS to JMP_CNT), which lie between the
    // last executed code and the name count.
    return category == CAT_SYS && code > SYS_LAST_CODE && code < SYS_NAME_COUNT;
}

// The SC and CS string variants are never executed.
static bool StringConstVariant(int code, int first)
{
    return code == first + VAR_SC || code == first + VAR_CS;
}

static bool InFamily(int code, int first)
{
    // True for all nine variants of the family that starts at first.
    return code >= first && code < first + VAR_COUNT;
}

bool IsImplemented(int category, int code)
{
    // Every code past LastCode fails here, so the pseudo-instructions are never reported as
    // implemented.
    if (!ValidCategory(category) || code < 0 || code > LastCode(category))
        return false;
    switch (category) {
    case CAT_SYS:
        // The two SYS runs left unimplemented are OP_DEAM to OP_DACM and OP_DEAB to OP_DAC, and
        // each is contiguous in the op list.
        return !(code >= OP_DEAM && code <= OP_DACM) && !(code >= OP_DEAB && code <= OP_DAC);
    case CAT_MAT:
        // No string arithmetic.
        for (int first : {OP_PLI, OP_MII, OP_MUI, OP_DVI, OP_NGI})
            if (code >= first + VAR_S && code <= first + VAR_CS)
                return false;
        return true;
    case CAT_BIN:
        for (int first : {OP_CPI, OP_AEI, OP_NEI})
            if (StringConstVariant(code, first))
                return false;
        // Ordering has no SC, CS or vector forms.
        for (int first : {OP_GEI, OP_LEI, OP_LSI, OP_GRI})
            if (code >= first + VAR_SC && code <= first + VAR_V3)
                return false;
        return true;
    case CAT_ASG:
        if (StringConstVariant(code, OP_AGI) || StringConstVariant(code, OP_PSI))
            return false;
        for (int first : {OP_MSI, OP_MLI, OP_DAI})
            if (code >= first + VAR_S && code <= first + VAR_CS)
                return false;
        return !(code >= OP_AAND && code <= OP_ASG54);
    case CAT_SLT:
        if (code >= AD_FNCS && code <= AD_FNBI)
            return false;
        if (code >= AD_VBSC && code <= AD_VBV3)
            return false;
        if (code == OF_FNCS || code == OF_STAS)
            return false;
        // These families lack only their SC and CS forms; every other variant executes.
        for (int first : {AD_VI, AD_VE, AD_VS, AD_VP, AD_VX, AE_VX, OF_VM, OF_VZ, OF_VI, OF_VS})
            if (StringConstVariant(code, first))
                return false;
        return true;
    case CAT_FNC:
        return !(code >= OP_MXS && code <= OP_MXV3) && !(code >= OP_MNS && code <= OP_MNV3);
    default:
        return true;  // SPC: only OP_CCLL is within range
    }
}

static eOperandKind SysOperand(int code)
{
    // Codes not listed here, including codes out of range, carry no operand.
    switch (code) {
    case OP_JMP:
    case OP_TJZ:
    case OP_TJNZ:
    case OP_CALL:
    case OP_EXCL:
    case OP_BRK:
    case OP_CNT:
        return OPD_CODE;
    case OP_RETA:
    case OP_RET:
    case OP_CPST:
    case OP_MVSP:
    case OP_MEEP:
    case OP_SPR:
        return OPD_COUNT;
    case OP_PUSC:
    case OP_DEF:
    case OP_DEE:
    case OP_DEFM:
    case OP_DEEM:
    case OP_DCAL:
        return OPD_CLASS;
    case OP_DCF:
    case OP_DCE:
    case OP_DCFM:
    case OP_DCEM:
        return OPD_NATIVE_CLASS;
    case OP_SSO:
    case OP_SEO:
    case OP_DEFS:
    case OP_DEES:
    case OP_MVEP:
    case OP_STEP:
        return OPD_SLOT;
    case OP_PUSH:
    case OP_TRC:
        return OPD_VALUE;
    case OP_VSCL:
    case OP_CVLL:
    case OP_CSTL:
        return OPD_ENTRY;
    case OP_CCL:
    case OP_CCML:
    case OP_CMLL:
    case OP_CCEL:
        return OPD_FUNCTION;
    case OP_CCB:
        return OPD_STATIC_FUNCTION;
    case OP_PUSS:
    case OPT_PUS:
        return OPD_STRING;
    case OP_STT:
        return OPD_STATE;
    default:
        return OPD_NONE;
    }
}

eOperandKind OperandKind(int category, int code)
{
    switch (category) {
    case CAT_SYS:
        return SysOperand(code);
    case CAT_ASG:
        // Within ASG, only OP_AGC has an argument, and that argument is a count.
        return code == OP_AGC ? OPD_COUNT : OPD_NONE;
    case CAT_SLT:
        if (code < 0 || code > SLT_LAST_CODE)
            return OPD_NONE;
        // Every SLT code addresses a frame or object slot except the static-variable forms, which
        // are AD_VABI and the nine AD_VB variants.
        if (code == AD_VABI || InFamily(code, AD_VB))
            return OPD_STATIC_VARIABLE;
        return OPD_SLOT;
    case CAT_SPC:
        return code == OP_CCLL ? OPD_FUNCTION : OPD_NONE;
    default:
        return OPD_NONE;
    }
}
