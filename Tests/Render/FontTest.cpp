// Fonts from ".zdf" files made by the byte builder and by fontgen, queued into the recording
// device's glyph buffers.
#include "RenderFixture.h"

#include <cstdio>

#include "Engine/Services.h"
#include "Render/Font.h"
#include "Support/DataTree.h"
#include "Support/ImageBuilder.h"

namespace {

// One glyph vertex is 28 bytes: screen position with rhw, colour and texture coordinates; each
// character is a quad of six vertices.
struct tGlyphVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

class Fonts : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        AddShader("zero");
        AddShader("glyphs");
        // Advances run 5 to 11 by code modulo 7, with 4 for a space, and each glyph's u0 takes
        // column i modulo 16 in a 16-wide grid.
        float u0[128] = {}, u1[128] = {};
        for (int i = 0; i < 128; ++i) {
            advance[i] = 5.0f + (float)(i % 7);
            u0[i] = (float)(i % 16) / 16.0f;
            u1[i] = u0[i] + 0.03f;
        }
        advance[' '] = 4.0f;
        // One good grid font and one proportional font, then bad files: a header cut to 30 bytes,
        // an unknown kind 2, a table of 100 zero bytes and a 40-character shader name.
        data.File("Fonts/grid.zdf", ZdfHeader("glyphs", 0));
        data.File("Fonts/prop.zdf", ZdfHeader("glyphs", 1) + ZdfTables(0.01f, 0.1f, u0, u1, advance, 12.0f));
        data.File("Fonts/short.zdf", ZdfHeader("glyphs", 1).substr(0, 30));
        data.File("Fonts/kind2.zdf", ZdfHeader("glyphs", 2));
        data.File("Fonts/cut.zdf", ZdfHeader("glyphs", 1) + std::string(100, '\0'));
        data.File("Fonts/unknown.zdf", ZdfHeader(std::string(40, 'x'), 0));
        InitFileSystem(data.Path().c_str());
    }
    void TearDown() override
    {
        DoneFileSystem();
        RenderFixture::TearDown();
    }
    // The quads' left edges of the last draw of the glyph buffer.
    std::vector<float> Lefts(const tRecordedDraw& draw)
    {
        // Every sixth vertex is a quad's top-left, so this lists one left edge per drawn
        // character.
        std::vector<float> lefts;
        const tGlyphVertex* v = reinterpret_cast<const tGlyphVertex*>(draw.vertices.data());
        for (size_t i = 0; i < draw.vertices.size() / sizeof(tGlyphVertex); i += 6)
            lefts.push_back(v[i].x);
        return lefts;
    }
    float advance[128] = {};
    cDataTree data{"fonts"};
};

TEST_F(Fonts, GridFontMeasuresEightPerCharacter)
{
    std::unique_ptr<cFont> font(cFont::LoadZDFont("grid.zdf"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->shaderID, 1);
    EXPECT_EQ(font->GetStringDim("abc"), 24.0f);
    EXPECT_EQ(font->GetStringNDim("abc", 10), 24.0f);
    // GetStringNDim measures at most the given count of characters, so 2 of "abc" is 16.
    EXPECT_EQ(font->GetStringNDim("abc", 2), 16.0f);
    EXPECT_EQ(font->GetStringDim(nullptr), 0.0f);
    for (char c : {'a', ' ', '\x7f', '\xC8'})
        EXPECT_EQ(font->GetCharDim(c), 8.0f);
    // Returns the pen's end: 10 plus two characters of 8 at scale 2 is 42.
    EXPECT_EQ(font->DrawString(10, 20, "ab", 0xFFFFFFFF, 2.0f), 42.0f);
    size_t draws = gfx->draws.size();
    font->FlushBuffer();
    ASSERT_EQ(gfx->draws.size(), draws + 1);
    const tRecordedDraw& d = gfx->draws.back();
    ASSERT_EQ(d.vertices.size(), 12 * sizeof(tGlyphVertex));
    const tGlyphVertex* v = reinterpret_cast<const tGlyphVertex*>(d.vertices.data());
    // 'a' is 97: column 1, row 6. Top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
    EXPECT_FLOAT_EQ(v[0].u, 0.0625f);
    EXPECT_FLOAT_EQ(v[0].v, 0.75f);
    // The far corner lies 15/256 across and 31/256 down from the near one, one 256th short of a
    // 1/16 by 1/8 cell.
    EXPECT_FLOAT_EQ(v[5].u, 0.0625f + 0.05859375f);
    EXPECT_FLOAT_EQ(v[5].v, 0.75f + 0.12109375f);
    // At scale 2 a glyph is 16 wide and 32 high: the top-right x is 10 + 16 = 26, the bottom y 20
    // + 32 = 52, and the second glyph starts at 26.
    EXPECT_EQ(v[1].x, 26.0f);
    EXPECT_EQ(v[2].y, 52.0f);
    EXPECT_EQ(v[6].x, 26.0f);
    font->FlushBuffer();
    EXPECT_EQ(gfx->draws.size(), draws + 1) << "an empty buffer draws nothing";
}

TEST_F(Fonts, ProportionalAdvances)
{
    std::unique_ptr<cFont> font(cFont::LoadZDFont("prop.zdf"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->height, 12.0f);
    // Leading spaces advance by the font's own 4 and still queue quads, while the inner space
    // advances by the 10 given.
    EXPECT_EQ(font->DrawStringLn(0, 0, "  a b", 99, 10.0f, 0xFFFFFFFF, 1.0f),
              4 + 4 + advance['a'] + 10 + advance['b']);
    font->FlushBuffer();
    EXPECT_EQ(Lefts(gfx->draws.back()), (std::vector<float>{0, 4, 8, 8 + advance['a'], 18 + advance['a']}));
    EXPECT_EQ(font->DrawStringLn(0, 0, "ab", 1, 10.0f, 0xFFFFFFFF, 1.0f), advance['a']) << "the first count";

    // The bold font's spacing: a fifth of a space.
    font->SetSpacing(0.2f * font->GetCharDim(' '));
    EXPECT_FLOAT_EQ(font->GetCharDim('a'), advance['a'] + 0.8f);
    EXPECT_FLOAT_EQ(font->GetStringDim("ab"), advance['a'] + advance['b'] + 1.6f);
    // Codes from 128 stay inside the tables.
    EXPECT_FLOAT_EQ(font->GetCharDim('\xFF'), advance['?'] + 0.8f);
    font->DrawString(0, 0, "\x80\xFF", 0xFFFFFFFF, 1.0f);
    font->FlushBuffer();
}

TEST_F(Fonts, LongStringsFlushOrAreRefused)
{
    std::unique_ptr<cFont> font(cFont::LoadZDFont("grid.zdf"));
    ASSERT_NE(font, nullptr);
    std::string text(300, 'x');
    size_t draws = gfx->draws.size();
    // Two strings of 300 do not fit the glyph buffer together, so the second one draws the first
    // before queuing.
    font->DrawString(0, 0, text.c_str(), 0xFFFFFFFF, 1.0f);
    font->DrawString(0, 20, text.c_str(), 0xFFFFFFFF, 1.0f);
    EXPECT_EQ(gfx->draws.size(), draws + 1) << "the second string flushed the first";
    font->FlushBuffer();
    EXPECT_EQ(gfx->draws.size(), draws + 2);

    std::string tooLong(501, 'x');
    // A string over 500 characters is refused whole and the starting x, 7, comes back; 500 still
    // fits.
    EXPECT_EQ(font->DrawString(7, 0, tooLong.c_str(), 0xFFFFFFFF, 1.0f), 7.0f);
    font->FlushBuffer();
    EXPECT_EQ(gfx->draws.size(), draws + 2) << "501 characters draw nothing";
    std::string fits(500, 'x');
    font->DrawString(0, 0, fits.c_str(), 0xFFFFFFFF, 1.0f);
    font->FlushBuffer();
    EXPECT_EQ(gfx->draws.size(), draws + 3);
}

// Text goes over the 2D quads queued before it, even when a full glyph buffer draws mid-frame.
TEST_F(Fonts, AFullGlyphBufferDrawsTheQuadsQueuedBeforeItFirst)
{
    std::unique_ptr<cFont> font(cFont::LoadZDFont("grid.zdf"));
    ASSERT_NE(font, nullptr);
    std::string text(300, 'x');
    font->DrawString(0, 0, text.c_str(), 0xFFFFFFFF, 1.0f);
    const uint32_t green = 0xFF00FF00u;
    render->shader2D = AddShader("flat");
    g_render->DrawTriangle2D({0, 0}, {0, 0}, {50, 0}, {0, 0}, {0, 50}, {0, 0}, green, 0.0f);
    size_t draws = gfx->draws.size();
    font->DrawString(0, 20, text.c_str(), 0xFFFFFFFF, 1.0f);
    // The queued 2D triangle is drawn before the full glyph buffer, so the green quad comes first
    // and the white text after it.
    ASSERT_EQ(gfx->draws.size(), draws + 2) << "the quad, then the text before it";
    auto colour = [](const tRecordedDraw& d) { return reinterpret_cast<const tGlyphVertex*>(d.vertices.data())->colour; };
    EXPECT_EQ(colour(gfx->draws[draws]), green);
    EXPECT_EQ(colour(gfx->draws[draws + 1]), 0xFFFFFFFFu);
}

TEST_F(Fonts, BadFilesGiveNoFont)
{
    // A missing file, a short header and kind 2 give no font, as does a null name.
    for (const char* name : {"missing.zdf", "short.zdf", "kind2.zdf"})
        EXPECT_EQ(cFont::LoadZDFont(name), nullptr) << name;
    EXPECT_EQ(cFont::LoadZDFont(nullptr), nullptr);
    // A cut table still gives a font (its tables as read); an unknown or unterminated shader name shader 0.
    std::unique_ptr<cFont> cut(cFont::LoadZDFont("cut.zdf"));
    EXPECT_NE(cut, nullptr);
    std::unique_ptr<cFont> unknown(cFont::LoadZDFont("unknown.zdf"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->shaderID, 0);
    EXPECT_EQ(unknown->Init(5), 0) << "an ID past the shaders";
}

TEST_F(Fonts, FontgenFilesLoad)
{
    // The font generator's files are read from the build's data directory instead of the test
    // tree.
    DoneFileSystem();
    InitFileSystem(ZD_BINARY_DIR "/Data");
    std::unique_ptr<cFont> normal(cFont::LoadZDFont("NormalFont.zdf"));
    std::unique_ptr<cFont> bold(cFont::LoadZDFont("fontBld.zdf"));
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(dynamic_cast<cFontTTF*>(normal.get()), nullptr) << "a grid font";
    EXPECT_EQ(normal->GetStringDim("abc"), 24.0f);
    cFontTTF* b = dynamic_cast<cFontTTF*>(bold.get());
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->advance['W'], b->advance['i']);
    EXPECT_GT(b->height, 10.0f);
    // Glyphs keep texels and pixels one to one: every glyph's texture width per advance is the same.
    EXPECT_FLOAT_EQ((b->u1['A'] - b->u0['A']) / b->advance['A'], (b->u1['W'] - b->u0['W']) / b->advance['W']);
}

} // namespace
