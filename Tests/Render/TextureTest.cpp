// Textures loaded through the file manager onto the recording device, and the DDS reader.
#include "RenderFixture.h"

#include "Engine/Services.h"
#include "Platform/Gfx/GfxImage.h"
#include "Render/RenderDX/TextureDX.h"
#include "Support/DataTree.h"
#include "Support/ImageBuilder.h"
#include "Support/LogCapture.h"

namespace {

// One red 4x4 DXT1 block.
std::string RedBlock()
{
    return std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8);
}

// Each test saves TBPP and restores it, and unmounts the data tree only if the test mounted it.
class Textures : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        // TBPP is saved here because cases set it before each load.
        tbpp = TBPP;
    }
    void TearDown() override
    {
        TBPP = tbpp;
        if (mounted)
            DoneFileSystem();
        RenderFixture::TearDown();
    }
    void Mount()
    {
        // Every test adds its files to data before calling Mount.
        InitFileSystem(data.Path().c_str());
        mounted = true;
    }
    cDataTree data{"textures"};
    bool mounted = false;
    int tbpp = 32;
};

TEST_F(Textures, FixtureTable)
{
    std::vector<uint32_t> argb = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF};
    data.File("tiny.dds", DdsFile(GFXFMT_DXT1, 4, 4, 1, RedBlock()));
    data.File("upper.DDS", DdsFile(GFXFMT_DXT1, 4, 4, 1, RedBlock()));
    data.File("a.b.dds", DdsFile(GFXFMT_DXT1, 4, 4, 1, RedBlock()));
    data.File("alpha.tga", TgaFile(2, 2, argb));
    data.File("plain.png", PngFile(2, 2, argb));
    // An 8x8 header with only one 4x4 block of data, too little for its first level, so its load
    // fails.
    data.File("cut.dds", DdsFile(GFXFMT_DXT1, 8, 8, 1, RedBlock()));
    // A TGA with no extension, which still loads as a 2-wide A8R8G8B8 texture.
    data.File("noext", TgaFile(2, 2, argb));
    Mount();
    struct {
        const char* name;
        int tbpp;
        int result;
        uint32_t format;
        int width;
        const char* log;
    } cases[] = {
        {"tiny.dds", 32, 1, GFXFMT_DXT1, 4, "Loading texture: 'tiny.dds'\n"},
        {"upper.DDS", 32, 1, GFXFMT_A8R8G8B8, 4, "Loading texture: 'upper.DDS'\n"},
        {"a.b.dds", 16, 1, GFXFMT_A4R4G4B4, 4, "Loading texture: 'a.b.dds'\n"},
        {"alpha.tga", 32, 1, GFXFMT_A8R8G8B8, 2, "Loading texture: 'alpha.tga'\n"},
        {"plain.png", 16, 1, GFXFMT_A4R4G4B4, 2, "Loading texture: 'plain.png'\n"},
        {"noext", 32, 1, GFXFMT_A8R8G8B8, 2, "Loading texture: 'noext'\n"},
        {"cut.dds", 32, 0, 0, 0, "Unable to load texture ! \n"},
        {"missing.tga", 32, 0, 0, 0, "Texture not found: 'missing.tga'\n"},
    };
    for (const auto& c : cases) {
        // At a TBPP of 16 the uncompressed results come out A4R4G4B4; at 32 they come out
        // A8R8G8B8.
        TBPP = c.tbpp;
        cLogCapture log;
        std::unique_ptr<cTexture> t(render->CreateTexture(c.name));
        // No load may log a warning, and a failed load leaves the device texture null and logs its
        // reason.
        EXPECT_EQ(t->LoadTexture(c.name), c.result) << c.name;
        cGfxTexture* gt = static_cast<cTextureDX*>(t.get())->texture;
        std::string text = log.FileText();
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << c.name;
        if (!c.result) {
            EXPECT_EQ(gt, nullptr) << c.name;
            EXPECT_NE(text.find(c.log), std::string::npos) << c.name << ": " << text;
            continue;
        }
        ASSERT_NE(gt, nullptr) << c.name;
        tGfxSurfaceDesc d;
        gt->GetLevelDesc(0, &d);
        EXPECT_EQ(d.format, c.format) << c.name;
        EXPECT_EQ(t->width, c.width) << c.name;
        // Expected levels: a 4x4 DXT1 keeps the file's single level, other 4-wide textures get 4,
        // 2 and 1, that is 3, and 2-wide ones get 2 and 1, that is 2.
        EXPECT_EQ(gt->GetLevelCount(), c.width == 4 && c.format == GFXFMT_DXT1 ? 1u : (c.width == 4 ? 3u : 2u))
            << c.name << ": a full mip chain for what the file does not carry";
        EXPECT_NE(text.find(c.log), std::string::npos) << c.name << ": " << text;
    }
    // A texture created with no name keeps a null name, and LoadTexture on it returns 0.
    std::unique_ptr<cTexture> nameless(render->CreateTexture(nullptr));
    EXPECT_EQ(nameless->name, nullptr);
    EXPECT_EQ(nameless->LoadTexture(nameless->name), 0);
}

TEST_F(Textures, UnloadedTexturesReloadOnTheirNextUse)
{
    data.File("t.tga", TgaFile(1, 1, {0xFFFFFFFF}));
    Mount();
    cShaderManager::BeginShader("s");
    cShaderManager::AddStage();
    cShaderManager::AddTexture("t.tga");
    // The built shader is held here before the current shader and stage globals are cleared.
    cShader* s = g_curShader;
    g_curShader = nullptr;
    g_curStage = nullptr;
    size_t mark = Mark();
    // Two SetShader calls create the device texture once: the second finds it already loaded.
    s->SetShader();
    s->SetShader();
    EXPECT_EQ(gfx->Since(mark, "CreateTexture"), "CreateTexture(1,1,1,0,21,1)") << "once";
    // UnloadTextures sets the device texture to null, and LoadTextures on the shader creates it
    // again with the same parameters.
    g_shaderManager->UnloadTextures();
    EXPECT_EQ(static_cast<cTextureDX*>(g_shaderManager->GetTexture(0))->texture, nullptr);
    mark = Mark();
    s->LoadTextures();
    EXPECT_EQ(gfx->Since(mark, "CreateTexture"), "CreateTexture(1,1,1,0,21,1)");
}

TEST_F(Textures, AFailingRenderTargetSwitchesTheScreenCopyOff)
{
    r_useRenderTarget = 1;
    // The recording device makes CreateTexture fail with GFXERR_OUTOFVIDEOMEMORY.
    gfx->Fail("CreateTexture", GFXERR_OUTOFVIDEOMEMORY);
    cLogCapture log;
    std::unique_ptr<cTexture> rt(render->CreateTexture("RT"));
    // A failed render target returns 0, switches r_useRenderTarget off and logs both the device
    // error and its own.
    EXPECT_EQ(rt->MakeRenderTarget(), 0);
    EXPECT_EQ(r_useRenderTarget, 0);
    EXPECT_NE(log.FileText().find("Error: Out Of video memory ! \n"), std::string::npos);
    EXPECT_NE(log.FileText().find("Unable to create render target ! \n"), std::string::npos);
}

TEST(DdsReader, RefusesHostileHeaders)
{
    // 8x8 DXT1 with four levels: 8x8 is four 8-byte blocks, 32 bytes, and 4x4, 2x2 and 1x1 are one
    // block each, 8 bytes apiece.
    const std::string good = DdsFile(GFXFMT_DXT1, 8, 8, 4, std::string(32 + 8 + 8 + 8, '\0'));
    tGfxDDSInfo info;
    const char* reason = "";
    ASSERT_EQ(GfxReadDDS(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &info, &reason), 1) << reason;
    EXPECT_EQ(info.levels, 4u);
    // Level 3 begins after the 128-byte header and levels 0 to 2: 128 + 32 + 8 + 8.
    EXPECT_EQ(info.offset[3], 128u + 32 + 8 + 8);

    // Copies the good file and writes v little-endian over the four bytes starting at offset at.
    auto with = [&good](size_t at, uint32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i)
            s[at + i] = (char)(v >> (8 * i));
        return s;
    };
    struct {
        std::string bytes;
        const char* what;
    } cases[] = {
        {good.substr(0, 100), "header cut short"},
        {good.substr(0, good.size() - 1), "last level cut short"},
        {with(4, 1000), "header size"},
        {with(12, 0), "zero height"},
        {with(16, 0x7FFFFFFF), "huge width"},
        {with(28, 40), "more levels than the size allows"},
        {with(28, 0xFFFFFFFF), "a level count that wraps"},
        {with(84, 0x31545845), "an unknown compression"},
        {with(80, 0), "no pixel format"},
        {with(112, 0x200), "a cube map"},
        {"DDX ", "not a DDS file"},
    };
    for (const auto& c : cases) {
        // reason is reset before each call, so every refusal must set its own non-empty text.
        reason = "";
        EXPECT_EQ(GfxReadDDS(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &info, &reason), 0)
            << c.what;
        EXPECT_STRNE(reason, "") << c.what;
    }
}

TEST(DdsReader, DecodesDxtBlocks)
{
    // Red and blue ends, the four indices 0, 1, 2, 3 along the first row.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint32_t out[16];
    // out[2] and out[3] lie a third and two thirds of the way from red to blue: red 0xAA with blue
    // 0x55, then red 0x55 with blue 0xAA.
    GfxDecodeDXT(GFXFMT_DXT1, dxt1, 4, 4, out);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0xFF0000FFu);
    EXPECT_EQ(out[2], 0xFFAA0055u);
    EXPECT_EQ(out[3], 0xFF5500AAu);
    // c0 <= c1: three colours and transparent black.
    const uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    GfxDecodeDXT(GFXFMT_DXT1, punch, 4, 4, out);
    // With c0 <= c1, index 2 is the midpoint, 0x7F red and blue, and index 3 is transparent black.
    EXPECT_EQ(out[2], 0xFF7F007Fu);
    EXPECT_EQ(out[3], 0x00000000u);
    // DXT5: alpha ends 255 and 0 with index 1 everywhere gives 0.
    uint8_t dxt5[16] = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // Decoded into a 2x2 image; the first pixel has alpha 0 over the red colour.
    GfxDecodeDXT(GFXFMT_DXT5, dxt5, 2, 2, out);
    EXPECT_EQ(out[0], 0x00FF0000u);
}

TEST(ImageHalving, OddSidesRoundDown)
{
    std::vector<uint32_t> out;
    // From a single row of three pixels the odd third column is dropped: black and 0xFF blue
    // average to 0x80.
    GfxHalveImage(std::vector<uint32_t>{0xFF000000, 0xFF0000FF, 0xFFFFFFFF}.data(), 3, 1, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0xFF000080u);
}

} // namespace
