/*
 * Checks the scanner by loading text into a cScanFixture and calling NextToken until it returns 0,
 * rendering each token as one word so that a whole scan compares as a single string. Valued tokens
 * are read from the globals g_tokenValue and g_scriptLine right after each NextToken call, before
 * the next call overwrites them. Identifier and string values are indices, turned back into text
 * through the fixture's ids and strs tables. Further tests cover line counting, interning across
 * loads, the closing-NUL rule of ScanBuffer, and float parsing under a decimal-comma locale.
 */
#include "ScanFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One word per token: the number, or for valued tokens a tag and the value.
std::string Describe(int token, const cScanFixture& f, bool withLine)
{
    // Only the float case formats into buf; 64 bytes holds any %g rendering of a float with its
    // tag.
    char buf[64];
    std::string s;
    switch (token) {
    case 317:
        s = "int:" + std::to_string(g_tokenValue);
        break;
    case 318:
        s = "bool:" + std::to_string(g_tokenValue);
        break;
    case 319: {
        // An index the table does not know prints as ? for identifiers and as an empty text for
        // strings.
        const char* t = f.ids.Text(g_tokenValue);
        s = std::string("id:") + (t ? t : "?");
        break;
    }
    case 320: {
        const char* t = f.strs.Text(g_tokenValue);
        s = std::string("str:") + (t ? t : "");
        break;
    }
    case 321: {
        float v;
        // The float token's bits travel in the int g_tokenValue; memcpy reinterprets them without
        // a cast, so a scanned 2.75 reads back as exactly 2.75f.
        std::memcpy(&v, &g_tokenValue, sizeof v);
        std::snprintf(buf, sizeof buf, "flt:%g", v);
        s = buf;
        break;
    }
    default:
        s = std::to_string(token);
    }
    if (withLine)
        s += "@" + std::to_string(g_scriptLine);
    return s;
}

std::string ScanAll(cScanFixture& f, bool withLine = false)
{
    std::string out;
    // The guard caps a scan at 10000 tokens, so a scanner that keeps returning tokens ends the
    // loop instead of hanging; a longer source would be cut short.
    for (int guard = 0; guard < 10000; ++guard) {
        int token = NextToken();
        // Zero is the end of input.
        if (!token)
            break;
        if (!out.empty())
            out += ' ';
        out += Describe(token, f, withLine);
    }
    return out;
}

// Both ends are inclusive: Range(259, 261) gives "259 260 261", and from greater than to gives an
// empty string.
std::string Range(int from, int to)
{
    std::string s;
    for (int t = from; t <= to; ++t)
        s += (s.empty() ? "" : " ") + std::to_string(t);
    return s;
}

struct tLexCase {
    std::string source;
    std::string tokens;
};

}  // namespace

TEST(Lexer, TokensAndValues)
{
    const std::string keywords =
        "based bool break case class continue atoi atof alloc do else for float mid max rand right default "
        "function if int or return managed latent setstate instance state string switch switch$ trace getidx "
        "setidx settarget while isvalid include invalidate native abs atan caps clamp cos exp log len left min "
        "sin sqrt strin tan void sprintf breakpoint";
    // Each source maps to the space-separated rendering ScanAll must produce; characters no rule
    // takes come back as 258.
    const tLexCase cases[] = {
        // Keywords and identifiers.
        {keywords, Range(259, 315)},
        {"switch$", "289"},
        {"switch $", "288 258"},
        {"switch$x", "289 id:x"},
        {"true false", "bool:1 bool:0"},
        {"integer true1 falsey Int TRUE _a9", "id:integer id:true1 id:falsey id:Int id:TRUE id:_a9"},
        // Operators: the longest match wins.
        {"== ~= != >= <= && || :: -- ++ << >> += -= *= /= %= &= ^= |= <<= >>=", Range(322, 343)},
        {"? [ ] ( ) + - * / % < > . ! : ; { } , & | ^ ~ =",
         "63 91 93 40 41 43 45 42 47 37 60 62 46 33 58 59 123 125 44 38 124 94 126 61"},
        {"<<<", "332 60"},
        {"!==", "324 61"},
        {">>>=", "333 325"},
        {"a~b", "id:a 126 id:b"},
        {"a/=b", "id:a 337 id:b"},
        // Numbers.
        {"9abc", "int:9 id:abc"},
        {"0x", "int:0 id:x"},
        {"0x1G", "int:1 id:G"},
        {"0XfF 0xFFFFFFFF", "int:255 int:-1"},
        {"012", "int:12"},
        {"2147483647 4294967296", "int:2147483647 int:0"},
        {"12.34.56", "flt:12.34 46 int:56"},
        {"1e5 1E-5 2.5e+2", "flt:100000 flt:1e-05 flt:250"},
        {"1e", "int:1 id:e"},
        {"1e+", "int:1 id:e 43"},
        {"1.", "int:1 46"},
        {".5", "46 int:5"},
        {"1.5f", "flt:1.5 id:f"},
        {"1.e5", "int:1 46 id:e5"},
        {"1e39 1e-50", "flt:inf flt:0"},
        // Strings: only \" is translated, and a string never spans a line.
        {R"("a\"b")", R"(str:a"b)"},
        {R"("a\\")", R"(str:a\\)"},
        {R"("a\nb")", R"(str:a\nb)"},
        {"\"\"", "str:"},
        {"\"ab\ncd\"", "258 id:ab id:cd 258"},
        {"\"ab\rcd\"", "258 id:ab id:cd 258"},
        {"\"a\\\r\"", "str:a\\\r"},
        {"\"abc", "258 id:abc"},
        // Character constants give the character's code.
        {"'A' '''", "int:65 int:39"},
        {"'AB'", "258 id:AB 258"},
        // Comments.
        {"a/*x\ny*/b", "id:a id:b"},
        {"a// c */ d\nb", "id:a id:b"},
        {"a/* open", "id:a"},
        {"/* a /* b */ c */", "id:c 42 47"},
        {"a/*/b*/c", "id:a id:c"},
        // Characters no rule takes.
        {"$ @ # \\ `", "258 258 258 258 258"},
        {std::string("a\0b", 3), "id:a 258 id:b"},
        {"\x01\xC3\xA9", "258 258 258"},
        // Nothing but blanks and comments.
        {"", ""},
        {" \t\v\f\r\n// c", ""},
        {"/* only */", ""},
    };
    // Each case loads its source into a new fixture and prints the source on any failure.
    for (const tLexCase& c : cases) {
        cScanFixture f;
        f.Load(c.source);
        ASSERT_NE(f.handle, nullptr);
        EXPECT_EQ(ScanAll(f), c.tokens) << "source: " << c.source;
        // One more call after the end must still give 0, so a scanner that restarts or reads past
        // the closing NULs fails here.
        EXPECT_EQ(NextToken(), 0) << "end stays the end: " << c.source;
    }
}

TEST(Lexer, LinesEndAtLineFeedOnly)
{
    // Only a line feed advances the line: \r\n counts once, a lone \r not at all, and line feeds
    // inside a comment or a broken string still count.
    const tLexCase cases[] = {
        {"a\nb\r\nc\rd /*\n\n*/ e // x\r\nf", "id:a@1 id:b@2 id:c@3 id:d@3 id:e@5 id:f@6"},
        {"a\r\nb\r\nc", "id:a@1 id:b@2 id:c@3"},
        {"a\rb\rc", "id:a@1 id:b@1 id:c@1"},
        {"\"x\ny\"", "258@1 id:x@1 id:y@2 258@2"},
    };
    for (const tLexCase& c : cases) {
        cScanFixture f;
        f.Load(c.source);
        EXPECT_EQ(ScanAll(f, true), c.tokens) << c.source;
    }
}

TEST(Lexer, IdentifiersAreInternedStringsAreNot)
{
    cScanFixture f;
    f.Load("foo bar foo \"s\" \"s\"");
    // The first two identifiers get distinct indices, and the repeated foo gets foo's index back.
    ASSERT_EQ(NextToken(), 319);
    int foo = g_tokenValue;
    ASSERT_EQ(NextToken(), 319);
    int bar = g_tokenValue;
    ASSERT_EQ(NextToken(), 319);
    EXPECT_EQ(g_tokenValue, foo);
    EXPECT_NE(foo, bar);
    // Two equal string constants get two indices, so strs ends with 2 entries, while the three
    // identifiers leave ids with 2.
    ASSERT_EQ(NextToken(), 320);
    int s1 = g_tokenValue;
    ASSERT_EQ(NextToken(), 320);
    EXPECT_NE(g_tokenValue, s1);
    EXPECT_EQ(f.ids.Count(), 2);
    EXPECT_EQ(f.strs.Count(), 2);

    // The tables span every file of a compile.
    f.Load("bar foo");
    // After a second Load on the same fixture, bar and foo map to their earlier indices and ids
    // gains no entry.
    ASSERT_EQ(NextToken(), 319);
    EXPECT_EQ(g_tokenValue, bar);
    ASSERT_EQ(NextToken(), 319);
    EXPECT_EQ(g_tokenValue, foo);
    EXPECT_EQ(f.ids.Count(), 2);
}

TEST(Lexer, ScanBufferNeedsTwoClosingNuls)
{
    cScanFixture f;
    f.Load("kept");
    char one[1] = {0};
    char noNul[4] = {'a', 'b', 0, 'c'};
    char oneNul[3] = {'a', 'b', 0};
    // Each refusal returns nullptr: a one-byte buffer, buffers whose last two bytes are not both
    // NUL, and a null pointer.
    EXPECT_EQ(ScanBuffer(one, 1), nullptr);
    EXPECT_EQ(ScanBuffer(noNul, 4), nullptr);
    EXPECT_EQ(ScanBuffer(oneNul, 3), nullptr);
    EXPECT_EQ(ScanBuffer(nullptr, 2), nullptr);
    // The current input is untouched by the refusals.
    ASSERT_EQ(NextToken(), 319);
    EXPECT_STREQ(f.ids.Text(g_tokenValue), "kept");

    // Two NULs alone are an empty text; the scanner never writes into it.
    char empty[2] = {0, 0};
    tScanBuffer* h = ScanBuffer(empty, 2);
    ASSERT_NE(h, nullptr);
    // A text of two NULs yields 0 at once.
    EXPECT_EQ(NextToken(), 0);
    DeleteScanBuffer(h);

    // Deleting the current input leaves none.
    f.Load("a b");
    DeleteScanBuffer(f.handle);
    f.handle = nullptr;
    // With its buffer deleted, NextToken returns 0.
    EXPECT_EQ(NextToken(), 0);
}

TEST(Lexer, FloatsIgnoreTheLocale)
{
    // Tried in order; the first name setlocale accepts is kept.
    const char* decimalComma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    // The current name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool set = false;
    for (const char* name : decimalComma)
        if (std::setlocale(LC_NUMERIC, name)) {
            set = true;
            break;
        }
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    cScanFixture f;
    f.Load("2.75");
    int token = NextToken();
    // The locale is restored before any assertion, since a failing ASSERT returns from the test
    // and would leave the comma locale set for later tests.
    std::setlocale(LC_NUMERIC, old.c_str());
    ASSERT_EQ(token, 321);
    float v;
    std::memcpy(&v, &g_tokenValue, sizeof v);
    // 2.75 is exactly representable as a float, so exact equality is a valid check.
    EXPECT_EQ(v, 2.75f);
}
