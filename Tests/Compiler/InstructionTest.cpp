/*
 * Pins the instruction tables: where each category's names sit in the single mnemonic list, the
 * name lookup for every code, which codes are implemented or pseudo, what kind of operand each
 * takes, and the 12-byte little-endian encoding. Mnemonic and CategoryName answer "UNKNOWN" for
 * anything outside the tables, and these tests rely on that.
 */
#include "Script/Instructions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(Instructions, MnemonicListLayout)
{
    EXPECT_EQ(MNEMONIC_COUNT, 429);
    struct {
        // count is the number of names a category has in the list and last is its highest code.
        // They need not agree: ASG's codes run to 59 with only 52 names, and SYS's 85 names run
        // past its last code of 78.
        int category, base, count, last;
    } rows[] = {
        {CAT_SPC, 0, 1, 0},     {CAT_SYS, 1, 85, 78},    {CAT_SLT, 86, 117, 116}, {CAT_MAT, 203, 54, 53},
        {CAT_BIN, 257, 66, 65}, {CAT_ASG, 323, 52, 59},  {CAT_FNC, 375, 54, 53},
    };
    // Each base is the running sum of the counts in list order SPC, SYS, SLT, MAT, BIN, ASG, FNC:
    // 0, 1, 1 + 85 = 86, 86 + 117 = 203, and so on up to 375 + 54 = 429, the size of the list.
    for (const auto& r : rows) {
        SCOPED_TRACE(CategoryName(r.category));
        EXPECT_EQ(MnemonicBase(r.category), r.base);
        EXPECT_EQ(MnemonicCount(r.category), r.count);
        EXPECT_EQ(LastCode(r.category), r.last);
    }
    EXPECT_STREQ(g_mnemonics[0], "OP_CCLL");
    EXPECT_STREQ(g_mnemonics[MNEMONIC_COUNT - 1], "OP_ALOC");
    // Category names are indexed by category value, which does not follow the list order: SYS is 0
    // and SPC is 6.
    EXPECT_STREQ(g_categoryNames[0], "SYS");
    EXPECT_STREQ(g_categoryNames[6], "SPC");
}

TEST(Instructions, EveryCodeHasItsOwnMnemonic)
{
    std::set<std::string> seen;
    for (int cat = 0; cat < CAT_COUNT; ++cat) {
        // SYS is walked over all its names rather than up to LastCode, so codes 79 to 84 are
        // checked too.
        int top = cat == CAT_SYS ? SYS_NAME_COUNT - 1 : LastCode(cat);
        for (int code = 0; code <= top; ++code) {
            const char* name = Mnemonic(cat, code);
            ASSERT_NE(name, nullptr);
            EXPECT_STRNE(name, "UNKNOWN") << cat << " " << code;
            EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
        }
    }
    // The codes checked total 1 + 85 + 117 + 54 + 66 + 60 + 54 = 437, eight more than the list
    // holds, because ASG codes 52 to 59 get names from outside it and each of those is still
    // unique.
    EXPECT_EQ(seen.size(), size_t(MNEMONIC_COUNT + 8));
}

TEST(Instructions, CodesMatchTheirNames)
{
    // A few anchors from every category, read through the list and the enums.
    struct {
        int category, code;
        const char* name;
    } rows[] = {
        {CAT_SYS, OP_NOP, "OP_NOP"},     {CAT_SYS, 47, "OP_NPP"},       {CAT_SYS, 70, "OP_PPSA"},
        {CAT_SYS, 71, "OP_PESA"},        {CAT_SYS, 78, "OP_BKPT"},      {CAT_SYS, 84, "JMP_CNT"},
        {CAT_MAT, 5, "OP_MSHR"},         {CAT_MAT, 34, "OP_DVI"},       {CAT_MAT, 43, "OP_MOD"},
        {CAT_MAT, 53, "OP_LNG"},         {CAT_BIN, 9, "OP_AEI"},        {CAT_BIN, 63, "OP_DIF"},
        {CAT_ASG, 9, "OP_AGC"},          {CAT_ASG, 46, "OP_MAI"},       {CAT_ASG, 51, "OP_ASR"},
        {CAT_SLT, 7, "AD_VABI"},         {CAT_SLT, 48, "AD_VB"},        {CAT_SLT, 80, "OF_VPRM"},
        {CAT_SLT, 116, "OF_VSV3"},       {CAT_FNC, 15, "OP_LN"},        {CAT_FNC, 47, "OP_SMI2"},
        {CAT_FNC, 53, "OP_ALOC"},        {CAT_SPC, 0, "OP_CCLL"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(Mnemonic(r.category, r.code), r.name);
    EXPECT_EQ(OP_AANDI, 55);
    EXPECT_EQ(OP_ASRI, 59);
    // Typed variants sit at a fixed offset from their base code, so adding a VAR_ value selects
    // the typed code.
    EXPECT_EQ(OP_PLI + VAR_V3, OP_PLV3);
    EXPECT_EQ(OF_VS + VAR_FI, OF_VSFI);
}

TEST(Instructions, NamesNeverReadOutsideTheList)
{
    // The unnamed assignment codes must not borrow the built-ins' names.
    EXPECT_STREQ(Mnemonic(CAT_ASG, 52), "OP_ASG52");
    EXPECT_STREQ(Mnemonic(CAT_ASG, 55), "OP_AANDI");
    // Each pair lies just past a category's codes, is negative, names a category past the last, or
    // is far out of range.
    for (auto c : {std::pair<int, int>{CAT_ASG, 60}, {CAT_SYS, 85}, {CAT_SPC, 1}, {CAT_FNC, -1}, {7, 0}, {-1, 0},
                   {CAT_SLT, 1 << 30}})
        EXPECT_STREQ(Mnemonic(c.first, c.second), "UNKNOWN");
    EXPECT_STREQ(CategoryName(7), "UNKNOWN");
}

TEST(Instructions, ImplementedSet)
{
    struct {
        int category, code;
        bool implemented;
    } rows[] = {
        {CAT_SYS, OP_NOP, true},     {CAT_SYS, OP_DEAM, false},  {CAT_SYS, OP_DACM, false},
        {CAT_SYS, OP_DEFS, true},    {CAT_SYS, OP_DEAB, false},  {CAT_SYS, OP_DAC, false},
        {CAT_SYS, OP_CALL, true},    {CAT_SYS, OP_BKPT, true},   {CAT_SYS, OPT_PUS, false},
        {CAT_MAT, OP_PLS, false},    {CAT_MAT, OP_PLV2, true},   {CAT_MAT, OP_NGIF, true},
        {CAT_MAT, OP_NGCS, false},   {CAT_MAT, OP_NGV3, true},   {CAT_BIN, OP_CPS, true},
        {CAT_BIN, OP_CPSC, false},   {CAT_BIN, OP_AEV2, true},   {CAT_BIN, OP_GES, true},
        {CAT_BIN, OP_GEV2, false},   {CAT_BIN, OP_GRV3, false},  {CAT_BIN, OP_LAN, true},
        {CAT_ASG, OP_AGS, true},     {CAT_ASG, OP_AGSC, false},  {CAT_ASG, OP_PSS, true},
        {CAT_ASG, OP_PSCS, false},   {CAT_ASG, OP_MSS, false},   {CAT_ASG, OP_DAV3, true},
        {CAT_ASG, OP_AAND, false},   {CAT_ASG, OP_ASG54, false}, {CAT_ASG, OP_AANDI, true},
        {CAT_ASG, OP_ASRI, true},    {CAT_ASG, 60, false},       {CAT_SLT, AD_VAEP, true},
        {CAT_SLT, AD_FNCS, false},   {CAT_SLT, AD_FNBI, false},  {CAT_SLT, AD_VIS, true},
        {CAT_SLT, AD_VISC, false},   {CAT_SLT, AD_VBS, true},    {CAT_SLT, AD_VBSC, false},
        {CAT_SLT, AD_VBV3, false},   {CAT_SLT, OF_STAS, false},  {CAT_SLT, OF_VMF, true},
        {CAT_SLT, OF_VMSC, false},
        {CAT_SLT, OF_VZV3, true},    {CAT_SLT, OF_VSCS, false},  {CAT_FNC, OP_MXIF, true},
        {CAT_FNC, OP_MXS, false},    {CAT_FNC, OP_MNV3, false},  {CAT_FNC, OP_CLMP, true},
        {CAT_SPC, OP_CCLL, true},    {CAT_SPC, 1, false},        {7, 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsImplemented(r.category, r.code), r.implemented) << Mnemonic(r.category, r.code);
    for (int code = 0; code < SYS_NAME_COUNT; ++code)
        EXPECT_EQ(IsPseudo(CAT_SYS, code), code >= 79) << code;
}

TEST(Instructions, OperandKindsOfRelocatedInstructions)
{
    // Every listed SYS code takes an OPD_CODE operand. An unknown category such as 9 further down
    // gives OPD_NONE.
    for (int code : {OP_JMP, OP_TJZ, OP_TJNZ, OP_CALL, OP_EXCL, OP_BRK, OP_CNT})
        EXPECT_EQ(OperandKind(CAT_SYS, code), OPD_CODE) << Mnemonic(CAT_SYS, code);
    for (int code : {OP_PUSC, OP_DEF, OP_DEE, OP_DEFM, OP_DEEM, OP_DCAL})
        EXPECT_EQ(OperandKind(CAT_SYS, code), OPD_CLASS) << Mnemonic(CAT_SYS, code);
    EXPECT_EQ(OperandKind(CAT_SYS, OP_PUSS), OPD_STRING);
    EXPECT_EQ(OperandKind(CAT_SYS, OP_CCB), OPD_STATIC_FUNCTION);
    EXPECT_EQ(OperandKind(CAT_SYS, OP_DCFM), OPD_NATIVE_CLASS);
    EXPECT_EQ(OperandKind(CAT_SLT, AD_VABI), OPD_STATIC_VARIABLE);
    EXPECT_EQ(OperandKind(CAT_SLT, AD_VBS), OPD_STATIC_VARIABLE);
    EXPECT_EQ(OperandKind(CAT_SLT, AD_VX), OPD_SLOT);
    EXPECT_EQ(OperandKind(CAT_SPC, OP_CCLL), OPD_FUNCTION);
    EXPECT_EQ(OperandKind(CAT_MAT, OP_PLI), OPD_NONE);
    EXPECT_EQ(OperandKind(9, 0), OPD_NONE);
}

TEST(Instructions, TwelveBytesLittleEndian)
{
    tInstruction ins = {CAT_SLT, OF_VSV3, -2};
    unsigned char bytes[INSTRUCTION_SIZE];
    WriteInstruction(bytes, ins);
    // Category 4, code 116 and argument -2 each fill four bytes, lowest byte first, so -2 becomes
    // FE FF FF FF.
    const unsigned char expect[] = {4, 0, 0, 0, 116, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(bytes, expect, sizeof expect));
    tInstruction back = ReadInstruction(bytes);
    EXPECT_EQ(back.category, ins.category);
    EXPECT_EQ(back.code, ins.code);
    EXPECT_EQ(back.argument, ins.argument);
}
