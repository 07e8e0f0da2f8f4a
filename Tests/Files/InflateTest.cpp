/*
 * Tests for cZipDecoder, which decodes one archive member of a given method (0 stored, 1 Shrink, 2
 * to 5 Reduce, 6 Implode, 8 Deflate) from a cZipMemSource into a caller's block, plus ZipCrc32.
 * DecodeMember runs every decode into a block followed by guard bytes, so each test also checks
 * that the decoder writes neither the byte after the output nor anything past it. Deflate input
 * comes from zlib or is written bit by bit with cFixedWriter and Pack for streams zlib never
 * produces; the other methods use fixture encoders. Results are 1 for a complete exact decode, 0
 * for damaged, cut or oversized data, and -1 for a method with no decoder.
 */
#include "Core/ZipDecoder.h"
#include "Support/ZipFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The decoder's return value, how many bytes it reported producing, and the output trimmed to the
// declared size.
struct tDecoded {
    int result = 0;
    uint32_t produced = 0;
    tBytes out;
};

// Fill for the 64 bytes past the output; any change means the decoder wrote past its block.
const uint8_t kGuard = 0xA5;

// Decodes into a block of size + 1 followed by guard bytes that must survive.
tDecoded DecodeMember(const tBytes& comp, int method, int flags, size_t size, size_t compressedSize = SIZE_MAX)
{
    // Layout: size output bytes, one byte that must stay 0, then 64 guard bytes.
    tDecoded d;
    tBytes block(size + 1 + 64, kGuard);
    std::fill(block.begin(), block.begin() + size + 1, 0);
    cZipMemSource src(comp.data(), comp.size());
    cZipDecoder dec;
    // compressedSize defaults to the whole input; a smaller value makes the decoder see a shorter
    // member than the bytes it is given.
    d.result = dec.Decode(&src, static_cast<uint32_t>(std::min(compressedSize, comp.size())), method, flags,
                          block.data(), static_cast<uint32_t>(size));
    d.produced = dec.Produced();
    EXPECT_EQ(block[size], 0) << "the terminating byte was written";
    for (size_t i = size + 1; i < block.size(); i++)
        EXPECT_EQ(block[i], kGuard) << "overrun at " << i - size - 1;
    block.resize(size);
    d.out = block;
    return d;
}

// Writes Deflate fixed-code blocks by hand, for streams zlib never makes.
class cFixedWriter {
public:
    // Writes BFINAL then block type 1, the fixed-code block, least significant bit first as
    // Deflate stores header fields.
    void Header(bool final) { Bits(final ? 1 : 0, 1), Bits(1, 2); }
    void Literal(int c)
    {
        // Literals below 144 use 8-bit codes from 0x30, the rest 9-bit codes from 0x190.
        if (c < 144)
            Code(0x30 + c, 8);
        else
            Code(0x190 + c - 144, 9);
    }
    void Match(int len, int dist)
    {
        static const int lb[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int le[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int db[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const int de[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        // Picks the largest length base not above len; for 258 that is index 28, symbol 285, sent
        // as the 8-bit code 0xC0 + 5 with no extra bits.
        int s = 28;
        while (lb[s] > len)
            s--;
        int sym = 257 + s;
        // Symbols 257 to 279 have 7-bit codes, 280 and above 8-bit ones.
        if (sym < 280)
            Code(sym - 256, 7);
        else
            Code(0xC0 + sym - 280, 8);
        // The rest of the length goes in the extra bits, e.g. length 12 uses base 11 and one extra
        // bit holding 1.
        Bits(len - lb[s], le[s]);
        // Same search for the distance: 32768 picks base 24577 and sends 8191 in 13 extra bits
        // after the 5-bit distance code.
        int d = 29;
        while (db[d] > dist)
            d--;
        Code(d, 5);
        Bits(dist - db[d], de[d]);
    }
    void End() { Code(0, 7); }
    tBytes Finish()
    {
        if (n)
            out.push_back(static_cast<uint8_t>(acc));
        return out;
    }

private:
    // Appends bits least significant first into acc, flushing a byte each time 8 are collected.
    void Bits(uint32_t v, int count)
    {
        for (int i = 0; i < count; i++) {
            acc |= ((v >> i) & 1) << n;
            if (++n == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = n = 0;
            }
        }
    }
    void Code(uint32_t code, int len)   // Huffman codes go most significant bit first
    {
        for (int i = len - 1; i >= 0; i--)
            Bits((code >> i) & 1, 1);
    }
    // Finished bytes; acc holds the n bits of a partly filled byte until Finish pads it with
    // zeros.
    tBytes out;
    uint32_t acc = 0;
    int n = 0;
};

// Packs (value, bit count) pairs least significant bit first.
tBytes Pack(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    // Same packing as cFixedWriter::Bits, for hand-built headers such as dynamic-block code
    // lengths.
    tBytes out;
    uint32_t acc = 0;
    int n = 0;
    for (auto& f : fields)
        for (int i = 0; i < f.second; i++) {
            acc |= ((f.first >> i) & 1) << n;
            if (++n == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = n = 0;
            }
        }
    if (n)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

}   // namespace

TEST(Inflate, MatchesZlibAtEveryLevelAndSize)
{
    // Sizes around 32768 cross the 32 KB window, and 0 checks an empty stream.
    const size_t sizes[] = {0, 1, 32767, 32768, 40000, 200000};
    const int levels[] = {0, 1, 9};
    for (int kind = 0; kind < 2; kind++) {
        for (size_t size : sizes) {
            // kind 0 is text-like data, kind 1 binary-like, both from seed 7.
            tBytes data = kind ? BinaryLike(size, 7) : TextLike(size, 7);
            for (int level : levels) {
                tBytes comp = ZlibDeflate(data, level);
                tDecoded d = DecodeMember(comp, 8, 0, size);
                EXPECT_EQ(d.result, 1) << "kind " << kind << " size " << size << " level " << level;
                EXPECT_TRUE(d.out == data) << "kind " << kind << " size " << size << " level " << level;
            }
        }
    }
}

TEST(Inflate, StoredBlocksMixedWithCodedBlocks)
{
    tBytes a = TextLike(5000, 3), b = BinaryLike(7000, 4);
    tBytes data = a;
    data.insert(data.end(), b.begin(), b.end());
    // Level changes end the current block without padding, so the stored block starts mid-byte.
    for (int order = 0; order < 2; order++) {
        z_stream z;
        memset(&z, 0, sizeof z);
        // Raw Deflate (window bits -15) so the output carries no zlib header; order 0 starts
        // stored then switches to level 9, order 1 does the reverse.
        ASSERT_EQ(deflateInit2(&z, order ? 9 : 0, Z_DEFLATED, -15, 8, order ? Z_DEFAULT_STRATEGY : Z_FIXED), Z_OK);
        tBytes comp(40000);
        z.next_out = comp.data();
        z.avail_out = static_cast<uInt>(comp.size());
        z.next_in = a.data();
        z.avail_in = static_cast<uInt>(a.size());
        ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
        // Changing parameters here forces zlib to close the block holding a and start a new kind
        // for b.
        ASSERT_EQ(deflateParams(&z, order ? 0 : 9, order ? Z_DEFAULT_STRATEGY : Z_FIXED), Z_OK);
        z.next_in = b.data();
        z.avail_in = static_cast<uInt>(b.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        comp.resize(z.total_out);
        deflateEnd(&z);
        tDecoded d = DecodeMember(comp, 8, 0, data.size());
        EXPECT_EQ(d.result, 1) << order;
        EXPECT_TRUE(d.out == data) << order;
    }
}

TEST(Inflate, DistanceOfFullWindowAfterMoreThanAWindow)
{
    tBytes data = BinaryLike(33000, 9);
    cFixedWriter w;
    w.Header(true);
    for (uint8_t c : data)
        w.Literal(c);
    // Each match copies 258 bytes from exactly 32768 back, the farthest distance a fixed block can
    // name, once more than a window of output exists.
    for (int k = 0; k < 4; k++) {
        w.Match(258, 32768);
        // The expected data is extended byte by byte the same way the decoder copies.
        for (int i = 0; i < 258; i++)
            data.push_back(data[data.size() - 32768]);
    }
    w.End();
    tDecoded d = DecodeMember(w.Finish(), 8, 0, data.size());
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.out == data);
}

TEST(Inflate, ReferenceBeforeTheStartReadsZeros)
{
    cFixedWriter w;
    w.Header(true);
    w.Literal('x');
    w.Match(4, 3);
    w.End();
    // Output 'x', then four bytes copied from 3 back: positions 1 and 2 read before the start and
    // get 0, position 3 copies 'x' and position 4 copies the 0 at position 1.
    tDecoded d = DecodeMember(w.Finish(), 8, 0, 5);
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.out == (tBytes{'x', 0, 0, 'x', 0}));
}

TEST(Inflate, TruncatedStreamEndsWithItsPrefix)
{
    tBytes data = TextLike(200000, 5);
    tBytes comp = ZlibDeflate(data, 9);
    // Cuts include no input at all, one and two bytes, a third, and all but the last byte.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), comp.size() / 3, comp.size() - 1}) {
        tBytes part(comp.begin(), comp.begin() + cut);
        tDecoded d = DecodeMember(part, 8, 0, data.size());
        EXPECT_EQ(d.result, 0) << cut;
        EXPECT_LE(d.produced, data.size());   // the last byte may hold only the end code
        EXPECT_TRUE(std::equal(d.out.begin(), d.out.begin() + d.produced, data.begin())) << cut;
        // Everything after the produced part must still be the zeros DecodeMember put there.
        EXPECT_TRUE(std::all_of(d.out.begin() + d.produced, d.out.end(), [](uint8_t c) { return c == 0; }));
    }
    // The compressed size, not the file, bounds the input: a short count is a cut too.
    EXPECT_EQ(DecodeMember(comp, 8, 0, data.size(), comp.size() - 10).result, 0);
}

TEST(Inflate, OutputBeyondTheDeclaredSizeNeverOverruns)
{
    tBytes data = TextLike(50000, 6);
    for (int level : {0, 1, 9}) {
        tBytes comp = ZlibDeflate(data, level);
        // Every declared size is smaller than the data, so the decoder must stop at the block's
        // end and return 0.
        for (size_t size : {size_t(0), size_t(1), size_t(1000), data.size() - 1}) {
            tDecoded d = DecodeMember(comp, 8, 0, size);   // guards checked inside
            EXPECT_EQ(d.result, 0) << level << " " << size;
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
        }
    }
}

TEST(Inflate, InvalidStreamsFail)
{
    tBytes data = TextLike(3000, 2);
    tBytes stored = ZlibDeflate(data, 0);
    // Dynamic block whose 19 code-length codes are all 1 bit long.
    tBytes overSubscribed = Pack({{1, 1}, {2, 2}, {0, 5}, {0, 5}, {15, 4}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3},
                                  {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3},
                                  {1, 3}, {1, 3}, {1, 3}, {1, 3}, {0, 16}});
    // A copy of the level-0 stream with one bit flipped in the stored block's length check.
    tBytes badNlen = stored;
    badNlen[3] ^= 1;   // NLEN is no longer the complement of LEN
    struct {
        const char* what;
        tBytes comp;
    } cases[] = {
        {"block type 3", {0x07, 0x00}},
        {"over-subscribed code lengths", overSubscribed},
        {"repeat with no length before it", Pack({{1, 1}, {2, 2}, {0, 5}, {0, 5}, {0, 4}, {1, 3}, {0, 3}, {0, 3},
                                                  {0, 3}, {0, 1}, {0, 2}, {0, 16}})},
        {"stored length mismatch", badNlen},
        {"empty input", {}},
    };
    // All must fail without overrunning, which DecodeMember checks on every call.
    for (auto& c : cases)
        EXPECT_EQ(DecodeMember(c.comp, 8, 0, data.size()).result, 0) << c.what;
}

TEST(Inflate, StoredMemberCopiesExactly)
{
    tBytes data = BinaryLike(40000, 1);
    // Method 0 copies the input as it is.
    tDecoded d = DecodeMember(data, 0, 0, data.size());
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.out == data);
    // With a declared size one byte short the copy is refused, as is a compressed size of 100 that
    // covers only part of the data.
    EXPECT_EQ(DecodeMember(data, 0, 0, data.size() - 1).result, 0);   // more data than declared
    EXPECT_EQ(DecodeMember(data, 0, 0, data.size(), 100).result, 0);   // less
}

TEST(Shrink, DecodesLongInputsWith13BitCodesAndPartialClears)
{
    tBytes text = TextLike(300000, 11);
    tBytes bin = BinaryLike(200000, 12);
    struct {
        const char* what;
        const tBytes* data;
        int clearEvery;
        int widest;
    } cases[] = {{"text, table fills", &text, 0, 13},
                 {"text, partial clears", &text, 6000, 13},
                 {"binary, frequent clears", &bin, 700, 11},
                 {"binary, partial clears", &bin, 5000, 13}};
    for (auto& c : cases) {
        tShrinkStats stats;
        // clearEvery 0 lets the code table fill with no clears; the stats report the widest code
        // used and how many clears were sent.
        tBytes comp = ShrinkEncode(*c.data, c.clearEvery, &stats);
        EXPECT_EQ(stats.widest, c.widest) << c.what;
        // When clears are asked for, at least two must actually occur, so decoding after a clear
        // is exercised more than once.
        EXPECT_GE(stats.clears, c.clearEvery ? 2 : 0) << c.what;
        tDecoded d = DecodeMember(comp, 1, 0, c.data->size());
        EXPECT_EQ(d.result, 1) << c.what;
        EXPECT_TRUE(d.out == *c.data) << c.what;
    }
}

TEST(Shrink, CodeDefinedByItsOwnUse)
{
    // Runs of one byte make the encoder send each new code before the decoder has it.
    for (const char* s : {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "abababababababab", "x"}) {
        tBytes data = Bytes(s);
        // Each of these strings makes the encoder use a code in the same step that defines it.
        tDecoded d = DecodeMember(ShrinkEncode(data), 1, 0, data.size());
        EXPECT_EQ(d.result, 1) << s;
        EXPECT_TRUE(d.out == data) << s;
    }
}

TEST(Shrink, DamagedCodesFail)
{
    // 9-bit codes: 'a', then code 300 which is free and not the next one to be defined.
    uint32_t bits = 'a' | (300u << 9);
    // The first two 9-bit codes fill 18 bits, stored little-endian across three bytes.
    tBytes comp = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16)};
    EXPECT_EQ(DecodeMember(comp, 1, 0, 10).result, 0);
    // A first code that is not a byte.
    bits = 257;
    comp = {uint8_t(bits), uint8_t(bits >> 8)};
    EXPECT_EQ(DecodeMember(comp, 1, 0, 10).result, 0);
    // Unknown control subcode.
    uint64_t b = 'a' | (256ull << 9) | (7ull << 18);
    // 'a', then the control code 256, then subcode 7, as 27 bits in four bytes.
    comp = {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
    EXPECT_EQ(DecodeMember(comp, 1, 0, 10).result, 0);
}

TEST(Reduce, EachFactorWithEscapesAndLongMatches)
{
    tBytes data = TextLike(60000, 21);
    // Literal 0x90 bytes and a long run that needs the extra length byte.
    data.insert(data.begin() + 100, {0x90, 0x90, 0x00, 0x90});
    data.insert(data.begin() + 5000, 600, 'z');
    tBytes bin = BinaryLike(30000, 22);
    data.insert(data.end(), bin.begin(), bin.end());
    for (int f = 1; f <= 4; f++) {
        tBytes comp = ReduceEncode(data, f);
        // Factors 1 to 4 are methods 2 to 5.
        tDecoded d = DecodeMember(comp, 1 + f, 0, data.size());
        EXPECT_EQ(d.result, 1) << "factor " << f;
        EXPECT_TRUE(d.out == data) << "factor " << f;
        // Each factor must also actually shrink the data.
        EXPECT_LT(comp.size(), data.size()) << "factor " << f;
    }
}

TEST(Reduce, FollowerCountAboveTheFormatFails)
{
    tBytes comp = {63, 0xFF, 0xFF, 0xFF};   // set 255 claims 63 followers
    EXPECT_EQ(DecodeMember(comp, 2, 0, 10).result, 0);
}

TEST(Implode, EachOptionDecodesExactly)
{
    tBytes data = TextLike(50000, 31);
    tBytes bin = BinaryLike(30000, 32);
    data.insert(data.end(), bin.begin(), bin.end());
    data.insert(data.end(), 700, 'q');   // a length of 63 and more
    for (int flags : {0, 2, 4, 6}) {
        tBytes comp = ImplodeEncode(data, flags);
        // Only with flag 4 does the member open with a literal tree description; its first byte
        // plus 1 is the number of description bytes.
        if (flags & 4) {
            // The literal tree's description has runs of 9 codes or more: bytes of 128 and above.
            int n = comp[0] + 1;
            EXPECT_TRUE(std::any_of(comp.begin() + 1, comp.begin() + 1 + n, [](uint8_t c) { return c >= 128; }));
        }
        // Every flag combination 0, 2, 4 and 6 must decode to the same data.
        tDecoded d = DecodeMember(comp, 6, flags, data.size());
        EXPECT_EQ(d.result, 1) << "flags " << flags;
        EXPECT_TRUE(d.out == data) << "flags " << flags;
    }
}

TEST(Implode, TreeWithMoreCodesThanValuesFails)
{
    // Length tree: 5 description bytes of 16 codes each = 80 codes for 64 values.
    tBytes comp = {4, 0xF3, 0xF3, 0xF3, 0xF3, 0xF3};
    // The code counts exceed the values the tree can hold, so the decode must fail.
    EXPECT_EQ(DecodeMember(comp, 6, 0, 10).result, 0);
}

TEST(Decoders, GarbageNeverCrashesOrOverruns)
{
    uint32_t s = 12345;
    // A xorshift generator with a fixed seed, so every run feeds the same garbage.
    auto next = [&]() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    // Every method that has a decoder, including stored.
    for (int method : {0, 1, 2, 3, 4, 5, 6, 8}) {
        for (int round = 0; round < 60; round++) {
            tBytes comp(next() % 600);
            for (uint8_t& c : comp)
                c = static_cast<uint8_t>(next());
            // Flags are 0, 2, 4 or 6 and the declared size is under 5000; the result is ignored,
            // only the guard checks in DecodeMember matter.
            DecodeMember(comp, method, static_cast<int>(next() & 6), next() % 5000);
        }
    }
}

TEST(Decoders, UnknownMethodsHaveNoDecoder)
{
    // No decoder exists for these methods, so the answer is -1 rather than 0.
    for (int method : {7, 9, 12, 14, 99})
        EXPECT_EQ(DecodeMember(tBytes{1, 2, 3}, method, 0, 3).result, -1) << method;
}

TEST(Crc32, KnownValues)
{
    // No data with a start value of 0 gives 0.
    EXPECT_EQ(ZipCrc32(0, "", 0), 0u);
    // The usual CRC-32 check value for the nine digits.
    EXPECT_EQ(ZipCrc32(0, "123456789", 9), 0xCBF43926u);
    tBytes data = BinaryLike(10000, 3);
    // On larger input ZipCrc32 must agree with zlib's crc32.
    EXPECT_EQ(ZipCrc32(0, data.data(), data.size()), crc32(0, data.data(), static_cast<uInt>(data.size())));
}
