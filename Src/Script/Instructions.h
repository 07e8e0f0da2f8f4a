// The script machine's instructions: format, categories, codes, operand kinds
// and mnemonics. One definition for the code generator, the optimiser, the unit
// writers and loaders, relocation, the listings and the interpreter.
#pragma once
#include <cstdint>

// An instruction is three signed 32-bit words; 12 bytes little-endian in a
// compiled unit and in the loaded code array.
struct tInstruction {
    int32_t category;
    int32_t code;
    int32_t argument;
};

enum { INSTRUCTION_SIZE = 12 };

void WriteInstruction(unsigned char* out, const tInstruction& ins);
tInstruction ReadInstruction(const unsigned char* in);

enum eCategory {
    CAT_SYS = 0,
    CAT_MAT = 1,
    CAT_BIN = 2,
    CAT_ASG = 3,
    CAT_SLT = 4,
    CAT_FNC = 5,
    CAT_SPC = 6,
    CAT_COUNT = 7
};

// Offsets of the nine type variants from a family's first code.
enum eVariant {
    VAR_I = 0,
    VAR_F,
    VAR_FI,
    VAR_IF,
    VAR_S,
    VAR_SC,
    VAR_CS,
    VAR_V2,
    VAR_V3,
    VAR_COUNT
};

// A family of nine: `first` is the I variant's name, the others are `stem` plus the suffix.
#define ZD_VARIANTS(X, first, stem) \
    X(first) X(stem##F) X(stem##FI) X(stem##IF) X(stem##S) X(stem##SC) X(stem##CS) X(stem##V2) X(stem##V3)

#define ZD_SYS_OPS(X)                                                                                      \
    X(OP_NOP) X(OP_JMP) X(OP_TJZ) X(OP_TJNZ) X(OP_RETA) X(OP_RET) X(OP_PUSC) X(OP_PUSH) X(OP_POP)          \
    X(OP_DIS) X(OP_DEF) X(OP_DCF) X(OP_DEE) X(OP_DCE) X(OP_DEFM) X(OP_DCFM) X(OP_SSO) X(OP_SEO)            \
    X(OP_DEEM) X(OP_DCEM) X(OP_IEFM) X(OP_ICFM) X(OP_IEEM) X(OP_ICEM) X(OP_DEAM) X(OP_DCAM) X(OP_DAEM)     \
    X(OP_DACM) X(OP_DEFS) X(OP_DEES) X(OP_DEAB) X(OP_DEA) X(OP_DCA) X(OP_DAE) X(OP_DAC) X(OP_CALL)         \
    X(OP_EXCL) X(OP_VSCL) X(OP_CVLL) X(OP_CPST) X(OP_CSTL) X(OP_DCAL) X(OP_CCL) X(OP_CCML) X(OP_CMLL)      \
    X(OP_CCEL) X(OP_CCB) X(OP_NPP) X(OP_PSST) X(OP_PPST) X(OP_PSTO) X(OP_PPTO) X(OP_PSSP) X(OP_PPSP)       \
    X(OP_MVSP) X(OP_PSIP) X(OP_PPIP) X(OP_PSEP) X(OP_PPEP) X(OP_MVEP) X(OP_MEEP) X(OP_STEP) X(OP_BRK)      \
    X(OP_CNT) X(OP_TRC) X(OP_SPR) X(OP_PUSS) X(OP_MOVI) X(OP_MOVS) X(OP_DISI) X(OP_PPSA) X(OP_PESA)        \
    X(OP_LSCD) X(OP_STT) X(OP_INV) X(OP_GIDX) X(OP_SIDX) X(OP_STTR) X(OP_BKPT) X(OPT_PUS) X(OPT_BRK)       \
    X(OPT_CNT) X(JMP_TRG) X(JMP_BRK) X(JMP_CNT)

#define ZD_MAT_OPS(X)                                                                                      \
    X(OP_INC) X(OP_DEC) X(OP_MAND) X(OP_MOR) X(OP_MSHL) X(OP_MSHR) X(OP_MXOR)                             \
    ZD_VARIANTS(X, OP_PLI, OP_PL) ZD_VARIANTS(X, OP_MII, OP_MI) ZD_VARIANTS(X, OP_MUI, OP_MU)              \
    ZD_VARIANTS(X, OP_DVI, OP_DV) X(OP_MOD) ZD_VARIANTS(X, OP_NGI, OP_NG) X(OP_LNG)

#define ZD_BIN_OPS(X)                                                                                      \
    ZD_VARIANTS(X, OP_CPI, OP_CP) ZD_VARIANTS(X, OP_AEI, OP_AE) ZD_VARIANTS(X, OP_NEI, OP_NE)              \
    ZD_VARIANTS(X, OP_GEI, OP_GE) ZD_VARIANTS(X, OP_LEI, OP_LE) ZD_VARIANTS(X, OP_LSI, OP_LS)              \
    ZD_VARIANTS(X, OP_GRI, OP_GR) X(OP_DIF) X(OP_LOR) X(OP_LAN)

// Codes 0 to 51 only: 52 to 59 have no name in the table (see eAsgOp).
#define ZD_ASG_OPS(X)                                                                                      \
    ZD_VARIANTS(X, OP_AGI, OP_AG) X(OP_AGC) ZD_VARIANTS(X, OP_PSI, OP_PS) ZD_VARIANTS(X, OP_MSI, OP_MS)    \
    ZD_VARIANTS(X, OP_MLI, OP_ML) ZD_VARIANTS(X, OP_DAI, OP_DA) X(OP_MAI)                                 \
    X(OP_AAND) X(OP_AXOR) X(OP_AOR) X(OP_ASL) X(OP_ASR)

#define ZD_SLT_OPS(X)                                                                                      \
    X(AD_VARI) X(AD_VARS) X(AD_VAEP) X(AD_FNCS) X(AD_STAS) X(AD_FNCB) X(AD_FNBI) X(AD_VABI) X(AD_VARX)    \
    X(AE_VARX) X(AD_VPRX) X(AE_VPRX)                                                                       \
    ZD_VARIANTS(X, AD_VI, AD_VI) ZD_VARIANTS(X, AD_VE, AD_VE) ZD_VARIANTS(X, AD_VS, AD_VS)                 \
    ZD_VARIANTS(X, AD_VP, AD_VP) ZD_VARIANTS(X, AD_VB, AD_VB) ZD_VARIANTS(X, AD_VX, AD_VX)                 \
    ZD_VARIANTS(X, AE_VX, AE_VX)                                                                           \
    X(OF_VARI) X(OF_VARS) X(OF_FNCS) X(OF_STAS) X(OF_VARM) X(OF_VPRM)                                     \
    ZD_VARIANTS(X, OF_VM, OF_VM) ZD_VARIANTS(X, OF_VZ, OF_VZ) ZD_VARIANTS(X, OF_VI, OF_VI)                 \
    ZD_VARIANTS(X, OF_VS, OF_VS)

#define ZD_FNC_OPS(X)                                                                                      \
    X(OP_AB) X(OP_ABF) X(OP_ABFI) X(OP_AT) X(OP_ATF) X(OP_ATFI) X(OP_CO) X(OP_COF) X(OP_COFI)             \
    X(OP_EX) X(OP_EXF) X(OP_EXFI) X(OP_LG) X(OP_LGF) X(OP_LGFI) X(OP_LN) X(OP_RN) X(OP_SN) X(OP_SNF)      \
    X(OP_SNFI) X(OP_SQ) X(OP_SQF) X(OP_SQFI) X(OP_TN) X(OP_TNF) X(OP_TNFI)                                \
    ZD_VARIANTS(X, OP_MXI, OP_MX) ZD_VARIANTS(X, OP_MNI, OP_MN)                                            \
    X(OP_CLMP) X(OP_SCAP) X(OP_SLFT) X(OP_SMI2) X(OP_SMID) X(OP_SRGH) X(OP_STST) X(OP_ATOI) X(OP_ATOF)    \
    X(OP_ALOC)

#define ZD_SPC_OPS(X) X(OP_CCLL)

#define ZD_OP_ENUM(name) name,

enum eSysOp { ZD_SYS_OPS(ZD_OP_ENUM) SYS_NAME_COUNT };
enum eMatOp { ZD_MAT_OPS(ZD_OP_ENUM) MAT_NAME_COUNT };
enum eBinOp { ZD_BIN_OPS(ZD_OP_ENUM) BIN_NAME_COUNT };
enum eAsgOp {
    ZD_ASG_OPS(ZD_OP_ENUM) ASG_NAME_COUNT,
    // Executed codes without a name of their own; the code generator emits
    // 55 to 59 for &=, ^=, |=, <<= and >>=.
    OP_ASG52 = 52,
    OP_ASG53,
    OP_ASG54,
    OP_AANDI,
    OP_AXORI,
    OP_AORI,
    OP_ASLI,
    OP_ASRI
};
enum eSltOp { ZD_SLT_OPS(ZD_OP_ENUM) SLT_NAME_COUNT };
enum eFncOp { ZD_FNC_OPS(ZD_OP_ENUM) FNC_NAME_COUNT };
enum eSpcOp { ZD_SPC_OPS(ZD_OP_ENUM) SPC_NAME_COUNT };

#undef ZD_OP_ENUM

// The last code each category executes; higher codes are reported as not implemented.
enum {
    SYS_LAST_CODE = OP_BKPT,
    MAT_LAST_CODE = OP_LNG,
    BIN_LAST_CODE = OP_LAN,
    ASG_LAST_CODE = OP_ASRI,
    SLT_LAST_CODE = OF_VSV3,
    FNC_LAST_CODE = OP_ALOC,
    SPC_LAST_CODE = OP_CCLL
};

// The mnemonic list: entry base + code of its category.
enum {
    MNEMONIC_BASE_SPC = 0,
    MNEMONIC_BASE_SYS = MNEMONIC_BASE_SPC + SPC_NAME_COUNT,
    MNEMONIC_BASE_SLT = MNEMONIC_BASE_SYS + SYS_NAME_COUNT,
    MNEMONIC_BASE_MAT = MNEMONIC_BASE_SLT + SLT_NAME_COUNT,
    MNEMONIC_BASE_BIN = MNEMONIC_BASE_MAT + MAT_NAME_COUNT,
    MNEMONIC_BASE_ASG = MNEMONIC_BASE_BIN + BIN_NAME_COUNT,
    MNEMONIC_BASE_FNC = MNEMONIC_BASE_ASG + ASG_NAME_COUNT,
    MNEMONIC_COUNT = MNEMONIC_BASE_FNC + FNC_NAME_COUNT
};
extern const char* const g_mnemonics[MNEMONIC_COUNT];
extern const char* const g_categoryNames[CAT_COUNT];

// First entry of the category's names in g_mnemonics, and how many it has; -1 and 0 outside 0 to 6.
int MnemonicBase(int category);
int MnemonicCount(int category);
int LastCode(int category);

// The name of an instruction, never reading outside the list: the codes without
// a name of their own get one, anything else "UNKNOWN".
const char* Mnemonic(int category, int code);
// "SYS" .. "SPC", or "UNKNOWN".
const char* CategoryName(int category);

// True when executing the instruction does something; false for what the
// interpreter reports as not implemented (also the pseudo-instructions and
// codes past the category's last one).
bool IsImplemented(int category, int code);
// The code generator's pseudo-instructions (SYS 79 to 84), replaced by the optimiser.
bool IsPseudo(int category, int code);

// What an instruction's argument means.
enum eOperandKind {
    OPD_NONE = 0,          // no operand: the argument is 0
    OPD_VALUE,             // an immediate word
    OPD_CODE,              // code index: absolute when loaded, unit-relative in a compiled unit
    OPD_CLASS,             // script class index
    OPD_NATIVE_CLASS,      // index into g_classImports
    OPD_STATIC_FUNCTION,   // index into g_fncImports
    OPD_STATIC_VARIABLE,   // index into g_varImports
    OPD_STRING,            // index in the machine's string table
    OPD_FUNCTION,          // member function position in a native class's export table
    OPD_ENTRY,             // position in a script class's function table
    OPD_STATE,             // state index
    OPD_SLOT,              // word index from the frame or object pointer
    OPD_COUNT              // a count of words, bytes or frame words
};
eOperandKind OperandKind(int category, int code);
