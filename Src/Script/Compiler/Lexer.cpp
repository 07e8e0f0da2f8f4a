/*
 * Scans script text into tokens for the generated grammar. ScanBuffer makes a text with two
 * trailing NULs the current buffer. Each NextToken call returns one token, and DeleteScanBuffer
 * releases the buffer. State is global: the current buffer, the line counter raised at each
 * newline consumed, and g_tokenValue, which holds the value of the last constant or identifier.
 * Identifiers are interned into g_idTable and string constants are added to g_strTable; without
 * those tables the value is -1. A return of 0 means the end of the text or no buffer.
 */
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/FileInfo.h"
#include "Grammar.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

// Holds an integer, a float's bits, a table index or a bool's 0 or 1, depending on the token just
// returned.
int32_t g_tokenValue = 0;
// Starts at 1 and is not reset by ScanBuffer.
int32_t g_scriptLine = 1;

struct tScanBuffer {
    const char* text;
    int length;  // input bytes, the two NULs not counted
    int pos;
};

namespace {

// NextToken reads only this buffer, the one ScanBuffer made last.
tScanBuffer* g_scanCurrent = nullptr;

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c)
{
    if (IsDigit(c))
        return c - '0';
    // Called only after IsHexDigit. The OR with 0x20 lowers A to F, so 'B' gives 11.
    return (c | 0x20) - 'a' + 10;
}

int KeywordToken(std::string_view word)
{
    // A word that is not a keyword gives 0, and NextToken then interns it as an identifier. true
    // and false never get here.
    static const std::unordered_map<std::string_view, int> keywords = {
        {"based", TK_BASED},       {"bool", TK_BOOL},         {"break", TK_BREAK},
        {"case", TK_CASE},         {"class", TK_CLASS},       {"continue", TK_CONTINUE},
        {"atoi", TK_ATOI},         {"atof", TK_ATOF},         {"alloc", TK_ALLOC},
        {"do", TK_DO},             {"else", TK_ELSE},         {"for", TK_FOR},
        {"float", TK_FLOAT},       {"mid", TK_MID},           {"max", TK_MAX},
        {"rand", TK_RAND},         {"right", TK_RIGHT},       {"default", TK_DEFAULT},
        {"function", TK_FUNCTION}, {"if", TK_IF},             {"int", TK_INT},
        {"or", TK_OR},             {"return", TK_RETURN},     {"managed", TK_MANAGED},
        {"latent", TK_LATENT},     {"setstate", TK_SETSTATE}, {"instance", TK_INSTANCE},
        {"state", TK_STATE},       {"string", TK_STRING},     {"switch", TK_SWITCH},
        {"trace", TK_TRACE},       {"getidx", TK_GETIDX},     {"setidx", TK_SETIDX},
        {"settarget", TK_SETTARGET}, {"while", TK_WHILE},     {"isvalid", TK_ISVALID},
        {"include", TK_INCLUDE},   {"invalidate", TK_INVALIDATE}, {"native", TK_NATIVE},
        {"abs", TK_ABS},           {"atan", TK_ATAN},         {"caps", TK_CAPS},
        {"clamp", TK_CLAMP},       {"cos", TK_COS},           {"exp", TK_EXP},
        {"log", TK_LOG},           {"len", TK_LEN},           {"left", TK_LEFT},
        {"min", TK_MIN},           {"sin", TK_SIN},           {"sqrt", TK_SQRT},
        {"strin", TK_STRIN},       {"tan", TK_TAN},           {"void", TK_VOID},
        {"sprintf", TK_SPRINTF},   {"breakpoint", TK_BREAKPOINT},
    };
    auto it = keywords.find(word);
    return it == keywords.end() ? 0 : it->second;
}

// Float constants are read in the "C" locale whatever the program's locale is.
float ParseFloat(const std::string& text)
{
    // The locale is made once. If newlocale fails, strtod falls back to the program's current
    // locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    double d = cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
    // Out of float range is infinity, not undefined behaviour.
    if (d > FLT_MAX)
        return HUGE_VALF;
    if (d < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(d);
}

int Intern(const std::string& name)
{
    if (!g_idTable)
        return -1;
    // Searching first gives a repeated name the same index every time.
    int idx = g_idTable->Search(name.c_str());
    return idx >= 0 ? idx : g_idTable->Add(name.c_str());
}

// Two-character operators, then three-character ones, by their first character.
int OperatorToken(const char* p, const char* end, int* length)
{
    // Reads past end give 0, so a one-character rest never reads beyond the text.
    auto at = [&](int i) -> char { return p + i < end ? p[i] : 0; };
    char c0 = at(0), c1 = at(1), c2 = at(2);
    // "<<=" and ">>=" are tested before the pairs, which would otherwise match "<<" or ">>" and
    // leave the "=".
    if ((c0 == '<' || c0 == '>') && c1 == c0 && c2 == '=') {
        *length = 3;
        return c0 == '<' ? TK_SHL_ASN : TK_SHR_ASN;
    }
    static const struct {
        char a, b;
        int token;
    } pairs[] = {
        {'=', '=', TK_EQ},      {'~', '=', TK_APE},     {'!', '=', TK_NE},      {'>', '=', TK_GE},
        {'<', '=', TK_LE},      {'&', '&', TK_LAND},    {'|', '|', TK_LOR},     {':', ':', TK_SCOPE},
        {'-', '-', TK_DEC},     {'+', '+', TK_INC},     {'<', '<', TK_SHL},     {'>', '>', TK_SHR},
        {'+', '=', TK_ADD_ASN}, {'-', '=', TK_SUB_ASN}, {'*', '=', TK_MUL_ASN}, {'/', '=', TK_DIV_ASN},
        {'%', '=', TK_MOD_ASN}, {'&', '=', TK_AND_ASN}, {'^', '=', TK_XOR_ASN}, {'|', '=', TK_OR_ASN},
    };
    for (const auto& op : pairs)
        if (op.a == c0 && op.b == c1) {
            *length = 2;
            return op.token;
        }
    // A single-character token is the character's own code. The c0 test is needed because strchr
    // would also match the terminating NUL.
    if (c0 && std::strchr("?[]()+-*/%<>.!:;{},&|^~=", c0)) {
        *length = 1;
        return static_cast<unsigned char>(c0);
    }
    return 0;
}

}  // namespace

tScanBuffer* ScanBuffer(char* text, int size)
{
    // The two NULs must lie inside size. For example, "ab" with size 4 gives a length of 2.
    if (!text || size < 2 || text[size - 2] != 0 || text[size - 1] != 0)
        return nullptr;
    tScanBuffer* b = new (std::nothrow) tScanBuffer;
    if (!b) {
        std::fputs("out of dynamic memory in ScanBuffer()\n", stderr);
        // A failed allocation ends the process with status 2.
        std::exit(2);
    }
    b->text = text;
    b->length = size - 2;
    b->pos = 0;
    g_scanCurrent = b;
    return b;
}

void DeleteScanBuffer(tScanBuffer* handle)
{
    if (!handle)
        return;
    // Once the current buffer is cleared, NextToken returns 0 instead of reading the deleted one.
    if (handle == g_scanCurrent)
        g_scanCurrent = nullptr;
    delete handle;
}

int NextToken()
{
    tScanBuffer* b = g_scanCurrent;
    if (!b)
        return 0;
    const char* const text = b->text;
    const int n = b->length;
    // i refers to pos, so the position persists between calls.
    int& i = b->pos;

    while (i < n) {
        const unsigned char c = text[i];

        // Blanks, line ends and comments.
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            ++g_scriptLine;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // Does not nest; an open comment runs to the end of the text.
            i += 2;
            while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    ++g_scriptLine;
                ++i;
            }
            i = i < n ? i + 2 : n;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // The newline is left unconsumed, so the newline branch counts the line.
            while (i < n && text[i] != '\r' && text[i] != '\n')
                ++i;
            continue;
        }

        // String constant: never spans a line; only \" is translated.
        if (c == '"') {
            std::string content;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                char d = text[j];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash before a quote gives the quote. Any other escaped character keeps
                // its backslash, so \n stays two characters. A backslash at the end or before a
                // newline leaves the string unclosed.
                if (d == '\\') {
                    if (j + 1 >= n || text[j + 1] == '\n')
                        break;
                    if (text[j + 1] != '"')
                        content += '\\';
                    content += text[j + 1];
                    j += 2;
                    continue;
                }
                if (d == '\r' || d == '\n')
                    break;
                content += d;
                ++j;
            }
            if (closed) {
                i = j + 1;
                g_tokenValue = g_strTable ? g_strTable->Add(content.c_str()) : -1;
                return TK_STRING_CONST;
            }
            // For an unclosed string only the quote is consumed. The rest of the line is scanned
            // as ordinary tokens by later calls.
            ++i;
            return TK_OTHER_CHAR;
        }

        // Character constant: scripts get the character's code as an integer,
        // since nothing after the parser handles a character node.
        if (c == '\'' && i + 2 < n && text[i + 1] != '\n' && text[i + 2] == '\'') {
            // For example, 'A' gives 65.
            g_tokenValue = static_cast<unsigned char>(text[i + 1]);
            i += 3;
            return TK_INT_CONST;
        }

        if (IsLetter(c)) {
            int j = i + 1;
            while (j < n && (IsLetter(text[j]) || IsDigit(text[j])))
                ++j;
            std::string_view word(text + i, j - i);
            // "switch$" gives the string-switch token and consumes the $; a plain "switch" becomes
            // the keyword.
            if (word == "switch" && j < n && text[j] == '$') {
                i = j + 1;
                return TK_SWITCH_STR;
            }
            i = j;
            if (word == "true" || word == "false") {
                g_tokenValue = word == "true" ? 1 : 0;
                return TK_BOOL_CONST;
            }
            if (int kw = KeywordToken(word))
                return kw;
            g_tokenValue = Intern(std::string(word));
            return TK_IDENT;
        }

        if (IsDigit(c)) {
            // Constants too large for 32 bits keep their low 32 bits.
            if (c == '0' && i + 2 < n && (text[i + 1] | 0x20) == 'x' && IsHexDigit(text[i + 2])) {
                uint32_t v = 0;
                int j = i + 2;
                while (j < n && IsHexDigit(text[j]))
                    v = (v << 4) | static_cast<uint32_t>(HexValue(text[j++]));
                i = j;
                g_tokenValue = static_cast<int32_t>(v);
                return TK_INT_CONST;
            }
            int j = i;
            while (j < n && IsDigit(text[j]))
                ++j;
            bool isFloat = false;
            // A point counts only when a digit follows it, so "1." gives 1 and then '.'. An
            // exponent needs digits, so "2e" gives 2 and then identifier e.
            if (j + 1 < n && text[j] == '.' && IsDigit(text[j + 1])) {
                isFloat = true;
                j += 2;
                while (j < n && IsDigit(text[j]))
                    ++j;
            }
            if (j < n && (text[j] | 0x20) == 'e') {
                int k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < n && IsDigit(text[k])) {
                    isFloat = true;
                    while (k < n && IsDigit(text[k]))
                        ++k;
                    j = k;
                }
            }
            std::string digits(text + i, j - i);
            i = j;
            if (isFloat) {
                float f = ParseFloat(digits);
                std::memcpy(&g_tokenValue, &f, sizeof f);
                return TK_FLOAT_CONST;
            }
            uint32_t v = 0;
            // The value wraps modulo 2^32. For example, 4294967297 gives 1.
            for (char d : digits)
                v = v * 10u + static_cast<uint32_t>(d - '0');
            g_tokenValue = static_cast<int32_t>(v);
            return TK_INT_CONST;
        }

        int length = 0;
        if (int op = OperatorToken(text + i, text + n, &length)) {
            i += length;
            return op;
        }

        // Anything else, NUL and bytes above 127 included: the parser rejects it.
        ++i;
        return TK_OTHER_CHAR;
    }
    // At the end of the text pos stays at n, so every later call also returns 0.
    return 0;
}
