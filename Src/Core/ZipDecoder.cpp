/*
 * Decodes ZIP member data for Stored, Shrink, Reduce, Implode and Deflate into a block of known
 * size, and computes the ZIP CRC-32. Decode resets state, sets the source, the compressed-byte
 * budget and the output block, then runs one method. Every method pulls input through FillInput,
 * which asks the source for no more than the budget left. Bits come least significant first from a
 * 64-bit buffer that the readers share. Deflate decodes through two-level lookup tables that
 * IBuildTree builds from code lengths.
 */
#include "Core/ZipDecoder.h"
#include "Core/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Size of inBuf, and so the largest single read FillInput asks the source for.
enum { IN_BUFFER = 16384 };

// Deflate table entries: value (bits 0-15), code length or sub-table bits
// (16-19), extra bits (20-23), kind (24-31).
enum { K_LIT = 0, K_BASE = 1, K_END = 2, K_LINK = 3, K_BAD = 4 };
// Root table bits for each tree. With these roots, LIT_CAP is 1024 + 288 × 32 = 10240 entries and
// DIST_CAP is 256 + 32 × 128 = 4352.
enum { LIT_ROOT = 10, DIST_ROOT = 8, CLEN_ROOT = 7 };
// Each sub-table holds at most 2^(15 - root) entries and serves at least one code.
enum { LIT_CAP = (1 << LIT_ROOT) + 288 * (1 << (15 - LIT_ROOT)),
       DIST_CAP = (1 << DIST_ROOT) + 32 * (1 << (15 - DIST_ROOT)),
       CLEN_CAP = 1 << CLEN_ROOT };

// Each field is 4 bits wide, so code lengths, sub-table bits and extra-bit counts must stay below
// 16.
inline uint32_t Entry(uint32_t value, uint32_t len, uint32_t extra, uint32_t kind)
{
    return value | (len << 16) | (extra << 20) | (kind << 24);
}
inline uint32_t EVal(uint32_t e) { return e & 0xFFFF; }
inline uint32_t ELen(uint32_t e) { return (e >> 16) & 15; }
inline uint32_t EExtra(uint32_t e) { return (e >> 20) & 15; }
inline uint32_t EKind(uint32_t e) { return e >> 24; }

// Base values and extra-bit counts for Deflate length symbols 257 to 285 and distance symbols 0 to
// 29; a match value is the base plus that many extra bits.
const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header lists the code-length code lengths.
const uint8_t kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Holds one entry per symbol without its code length, which IBuildTree ORs in. Literal/length
// symbols 286 and 287 and distance symbols 30 and 31 are K_BAD, so a stream that uses them stops
// decoding.
struct tPayloads {
    uint32_t lit[288];
    uint32_t dist[32];
    uint32_t clen[19];
    tPayloads()
    {
        for (int i = 0; i < 288; i++) {
            if (i < 256)
                lit[i] = Entry(i, 0, 0, K_LIT);
            else if (i == 256)
                lit[i] = Entry(0, 0, 0, K_END);
            else if (i < 286)
                lit[i] = Entry(kLenBase[i - 257], 0, kLenExtra[i - 257], K_BASE);
            else
                lit[i] = Entry(0, 0, 0, K_BAD);
        }
        for (int i = 0; i < 32; i++)
            dist[i] = i < 30 ? Entry(kDistBase[i], 0, kDistExtra[i], K_BASE) : Entry(0, 0, 0, K_BAD);
        for (int i = 0; i < 19; i++)
            clen[i] = Entry(i, 0, 0, K_LIT);
    }
};
const tPayloads g_payloads;

// Canonical codes count upward from the most significant bit, but the stream yields bits least
// significant first, so tables are indexed by reversed codes; Reverse(0b110, 3) is 0b011.
inline uint32_t Reverse(uint32_t code, int len)
{
    uint32_t r = 0;
    for (int i = 0; i < len; i++, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

}   // namespace

// Builds a two-level lookup table from code lengths. 0 for an over-subscribed
// set; incomplete sets leave K_BAD entries where no code lands.
int cZipDecoder::IBuildTree(const uint8_t* lens, const uint32_t* payload, int n, int root, uint32_t* table, int capacity)
{
    TRACE_BEGIN("cZipArchive::IBuildTree");
    // lens holds values 0 to 15; count[0] is zeroed next because unused symbols take no code
    // space.
    int count[16] = {0};
    for (int i = 0; i < n; i++)
        count[lens[i]]++;
    count[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; len++) {
        // left counts the code slots still free at each length. Example: three codes of length 1
        // give left = 2 − 3 = −1, which is over-subscribed.
        left = (left << 1) - count[len];
        if (left < 0)
            return 0;
    }
    uint32_t next[16];
    uint32_t code = 0;
    for (int len = 1; len < 16; len++) {
        // The first canonical code of each length is the previous length's first code plus its
        // count, doubled.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const int size = 1 << root;
    // Sized for the largest root in use, LIT_ROOT.
    uint8_t subBits[1 << LIT_ROOT] = {0};
    uint16_t rev[288];
    // Slots that no code fills stay K_BAD, which is how an incomplete set marks codes no symbol
    // owns.
    for (int i = 0; i < size; i++)
        table[i] = Entry(0, 1, 0, K_BAD);
    for (int s = 0; s < n; s++) {
        int len = lens[s];
        if (!len)
            continue;
        rev[s] = static_cast<uint16_t>(Reverse(next[len]++, len));
        // A sub-table must be wide enough for the longest code that shares its root prefix.
        if (len > root) {
            int p = rev[s] & (size - 1);
            subBits[p] = static_cast<uint8_t>(std::max<int>(subBits[p], len - root));
        }
    }
    int used = size;
    for (int p = 0; p < size; p++) {
        if (!subBits[p])
            continue;
        int subSize = 1 << subBits[p];
        // capacity bounds the sub-tables too; a set that needs more space is refused.
        if (used + subSize > capacity)
            return 0;
        table[p] = Entry(used, subBits[p], 0, K_LINK);
        for (int i = 0; i < subSize; i++)
            table[used + i] = Entry(0, 1, 0, K_BAD);
        used += subSize;
    }
    for (int s = 0; s < n; s++) {
        int len = lens[s];
        if (!len)
            continue;
        if (len <= root) {
            // A short code owns every root slot whose low len bits match it. Example: length 3
            // with root 10 fills 1024 / 8 = 128 slots, 8 apart.
            for (int i = rev[s]; i < size; i += 1 << len)
                table[i] = payload[s] | (uint32_t(len) << 16);
        } else {
            int p = rev[s] & (size - 1);
            uint32_t sub = EVal(table[p]);
            int sb = subBits[p];
            int l2 = len - root;
            // Inside a sub-table, the index is the code bits past the root, again filled every
            // 2^l2 slots.
            for (int i = rev[s] >> root; i < (1 << sb); i += 1 << l2)
                table[sub + i] = payload[s] | (uint32_t(l2) << 16);
        }
    }
    return 1;
    TRACE_END;
}

namespace {

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;   // little-endian host
}

struct tCrcTable {
    uint32_t t[256];
    // The reflected CRC-32 table used by ZIP.
    tCrcTable()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
    }
};
const tCrcTable g_crcTable;

}   // namespace

// Working tables for one Deflate stream, allocated per EInflate call because they are large;
// fixedBuilt lets several fixed blocks in one stream share one build.
struct tInflateWork {
    uint32_t lit[LIT_CAP];
    uint32_t dist[DIST_CAP];
    uint32_t fixedLit[LIT_CAP];
    uint32_t fixedDist[DIST_CAP];
    int fixedBuilt = 0;
};

uint32_t ZipCrc32(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Inverting on entry and exit lets a caller continue a CRC by passing the previous result:
    // ZipCrc32(ZipCrc32(0, a, n), b, m) equals the CRC of a followed by b.
    crc = ~crc;
    while (size--)
        crc = g_crcTable.t[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int cZipMemSource::Read(void* buffer, int count)
{
    // Hands out at most the bytes left between pos and size, and 0 once they are used up.
    if (count <= 0 || pos >= size)
        return 0;
    size_t n = std::min<size_t>(size - pos, static_cast<size_t>(count));
    memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<int>(n);
}

cZipDecoder::cZipDecoder()
{
    // The only heap buffer kept across calls; ResetState clears the indexes but leaves the buffer.
    inBuf = new uint8_t[IN_BUFFER];
}

cZipDecoder::~cZipDecoder()
{
    delete[] inBuf;
}

int cZipDecoder::HasMethod(int method)
{
    return method == M_STORED || (method >= M_SHRUNK && method <= M_IMPLODED) || method == M_DEFLATED;
}

void cZipDecoder::ResetState()
{
    // Runs before and after each member, so no bits or buffered input from one member leak into
    // the next.
    source = nullptr;
    out = nullptr;
    outSize = outPos = 0;
    overflow = 0;
    remaining = 0;
    inPos = inEnd = 0;
    bitBuf = 0;
    bitCount = 0;
}

int cZipDecoder::Decode(cZipSource* src, uint32_t compressedSize, int method, int flags, uint8_t* block,
                        uint32_t blockSize)
{
    TRACE_BEGIN("cZipArchive::Decode");
    ResetState();
    if (!HasMethod(method))
        return -1;
    if (compressedSize == 0 && blockSize == 0)
        return 1;   // an empty member, whatever its method
    source = src;
    remaining = compressedSize;
    out = block;
    outSize = blockSize;
    int ok = 0;
    switch (method) {
    case M_STORED: ok = EStored(compressedSize); break;
    case M_SHRUNK: ok = EShrunk(); break;
    case M_IMPLODED: ok = EExplode(flags); break;
    case M_DEFLATED: ok = EInflate(); break;
    // The methods between Shrink and Implode are the Reduce variants, and EExpand takes its factor
    // from the method number.
    default: ok = EExpand(method); break;
    }
    // Success needs the decoder to report success, no clipped output and exactly blockSize bytes.
    // outPos survives the reset, so the count produced stays readable.
    int result = ok && !overflow && outPos == outSize;
    uint32_t produced = outPos;
    ResetState();
    outPos = produced;
    return result;
    TRACE_END;
}

// ---- input and bits ----------------------------------------------------------

int cZipDecoder::FillInput()
{
    if (remaining == 0 || !source)
        return 0;
    // Never asks for more than the member's remaining compressed bytes, so a decoder cannot read
    // into the next member.
    int want = static_cast<int>(std::min<uint64_t>(remaining, IN_BUFFER));
    int got = source->Read(inBuf, want);
    // A short or impossible read zeroes remaining, so later calls report end of input at once.
    if (got <= 0 || got > want) {
        remaining = 0;   // the file ended before the member's data did
        return 0;
    }
    remaining -= got;
    inPos = 0;
    inEnd = static_cast<uint32_t>(got);
    return 1;
}

int cZipDecoder::NextInputByte()
{
    if (inPos == inEnd && !FillInput())
        return -1;
    return inBuf[inPos++];
}

int cZipDecoder::Refill()
{
    // Tops the bit buffer up to between 57 and 64 bits, or fewer at the end of input; from 50
    // bits, one byte brings it to 58.
    while (bitCount <= 56) {
        if (inPos < inEnd) {
            bitBuf |= uint64_t(inBuf[inPos++]) << bitCount;
            bitCount += 8;
        } else if (!FillInput()) {
            break;
        }
    }
    return bitCount;
}

int cZipDecoder::LookCod(int n)
{
    // At the end of input, returns -1 and keeps the bits already buffered.
    while (bitCount < n) {
        int b = NextInputByte();
        if (b < 0)
            return -1;
        bitBuf |= uint64_t(b) << bitCount;
        bitCount += 8;
    }
    return static_cast<int>(bitBuf & ((1u << n) - 1));
}

int cZipDecoder::GetCode(int n)
{
    // The bits are consumed only when all n of them were available.
    int v = LookCod(n);
    if (v >= 0) {
        bitBuf >>= n;
        bitCount -= n;
    }
    return v;
}

int cZipDecoder::GetByte()
{
    return GetCode(8);
}

// ---- output ------------------------------------------------------------------

void cZipDecoder::CopyMatch(uint32_t distance, uint32_t length)
{
    // Bytes before the start of the member read as zeros, as from a fresh window.
    while (length && distance > outPos) {
        AddChar(0);
        length--;
        if (overflow)
            return;
    }
    // A match longer than the room left is cut to fit and marked as overflow.
    if (length > outSize - outPos) {
        length = outSize - outPos;
        overflow = 1;
    }
    uint8_t* d = out + outPos;
    const uint8_t* s = d - distance;
    // Overlapping copies go byte by byte so earlier output repeats: distance 2, length 5 after
    // "ab" writes "ababa".
    if (distance >= length)
        memcpy(d, s, length);
    else
        for (uint32_t i = 0; i < length; i++)
            d[i] = s[i];
    outPos += length;
}

int cZipDecoder::ECopy(uint32_t count)
{
    TRACE_BEGIN("cZipArchive::ECopy");
    // Whole bytes still buffered as bits come first (stored Deflate blocks).
    while (count && bitCount >= 8) {
        AddChar(static_cast<int>(bitBuf & 0xFF));
        bitBuf >>= 8;
        bitCount -= 8;
        count--;
    }
    // Bits above bitCount can still hold copies of upcoming input bytes from ICodes' wide loads.
    // They are cleared once the buffer is empty, because the copy below moves inPos past those
    // bytes.
    if (bitCount == 0)
        bitBuf = 0;
    while (count) {
        if (inPos == inEnd && !FillInput())
            return 0;
        uint32_t n = std::min(count, inEnd - inPos);
        // When the data would run past the block, as much as fits is written and overflow is set.
        uint32_t room = outSize - outPos;
        if (n > room) {
            memcpy(out + outPos, inBuf + inPos, room);
            outPos += room;
            overflow = 1;
            return 0;
        }
        memcpy(out + outPos, inBuf + inPos, n);
        outPos += n;
        inPos += n;
        count -= n;
    }
    return 1;
    TRACE_END;
}

int cZipDecoder::EStored(uint32_t size)
{
    TRACE_BEGIN("cZipArchive::EStored");
    return ECopy(size);
    TRACE_END;
}

// ---- Deflate -----------------------------------------------------------------

namespace {
// One code through a two-level table into e; false when the bits ran out.
inline bool TakeCode(const uint32_t* table, int root, uint64_t& bb, int& bc, uint32_t* e)
{
    // A K_LINK entry has no bits of its own: the root bits are dropped, and the next ELen(v) bits
    // pick the sub-table slot.
    uint32_t v = table[bb & ((1u << root) - 1)];
    if (EKind(v) == K_LINK) {
        if (bc < root)
            return false;
        bb >>= root;
        bc -= root;
        v = table[EVal(v) + (bb & ((1u << ELen(v)) - 1))];
    }
    int n = static_cast<int>(ELen(v));
    if (n > bc)
        return false;
    bb >>= n;
    bc -= n;
    *e = v;
    return true;
}

// A length or distance: the entry's base plus its extra bits.
inline bool TakeExtra(uint32_t e, uint64_t& bb, int& bc, uint32_t* value)
{
    int x = static_cast<int>(EExtra(e));
    if (x > bc)
        return false;
    *value = EVal(e) + static_cast<uint32_t>(bb & ((1u << x) - 1));
    bb >>= x;
    bc -= x;
    return true;
}
}   // namespace

int cZipDecoder::EInflate()
{
    TRACE_BEGIN("cZipArchive::EInflate");
    // Allocated with nothrow so that a failed allocation fails the member instead of throwing.
    std::unique_ptr<tInflateWork> w(new (std::nothrow) tInflateWork);
    if (!w)
        return 0;
    for (;;) {
        uint32_t head;
        if (!IBits(3, &head))
            return 0;
        int final = static_cast<int>(head & 1);
        // Type 3 matches no branch and leaves ok at 0.
        int type = static_cast<int>(head >> 1);
        int ok = 0;
        if (type == 0) {
            ok = IStored();
        } else if (type == 1) {
            ok = IFixed(w.get());
        } else if (type == 2) {
            ok = IDynamic(w.get()) && ICodes(w.get(), w->lit, LIT_ROOT, w->dist, DIST_ROOT);
        }
        if (!ok)
            return 0;
        if (final)
            return 1;
    }
    TRACE_END;
}

int cZipDecoder::IFixed(tInflateWork* w)
{
    TRACE_BEGIN("cZipArchive::IFixed");
    if (!w->fixedBuilt) {
        uint8_t lens[288];
        // The fixed Deflate lengths: symbols 0-143 take 8 bits, 144-255 take 9, 256-279 take 7 and
        // 280-287 take 8, and all 32 distances take 5.
        memset(lens, 8, 144);
        memset(lens + 144, 9, 112);
        memset(lens + 256, 7, 24);
        memset(lens + 280, 8, 8);
        uint8_t dl[32];
        memset(dl, 5, 32);
        IBuildTree(lens, g_payloads.lit, 288, LIT_ROOT, w->fixedLit, LIT_CAP);
        IBuildTree(dl, g_payloads.dist, 32, DIST_ROOT, w->fixedDist, DIST_CAP);
        w->fixedBuilt = 1;
    }
    return ICodes(w, w->fixedLit, LIT_ROOT, w->fixedDist, DIST_ROOT);
    TRACE_END;
}

int cZipDecoder::IBits(int n, uint32_t* value)
{
    if (bitCount < n)
        Refill();
    if (bitCount < n)
        return 0;
    *value = static_cast<uint32_t>(bitBuf & ((1u << n) - 1));
    bitBuf >>= n;
    bitCount -= n;
    return 1;
}

int cZipDecoder::IStored()
{
    // A stored block starts at a byte boundary, so the partial byte is skipped.
    int drop = bitCount & 7;
    bitBuf >>= drop;
    bitCount -= drop;
    uint32_t len, nlen;
    if (!IBits(16, &len) || !IBits(16, &nlen))
        return 0;
    // nlen must be the ones' complement of len: len 5 needs nlen 0xFFFA.
    if ((len ^ 0xFFFF) != nlen)
        return 0;
    return ECopy(len) && !overflow;
}

int cZipDecoder::IDynamic(tInflateWork* w)
{
    TRACE_BEGIN("cZipArchive::IDynamic");
    uint32_t counts;
    if (!IBits(14, &counts))
        return 0;
    // The 14 bits are 5 for the literal/length count − 257, 5 for the distance count − 1 and 4 for
    // the code-length count − 4.
    int nlit = static_cast<int>(counts & 31) + 257;
    int ndist = static_cast<int>((counts >> 5) & 31) + 1;
    int nclen = static_cast<int>((counts >> 10) & 15) + 4;
    if (nlit > 286 || ndist > 30)
        return 0;
    uint8_t clens[19] = {0};
    for (int i = 0; i < nclen; i++) {
        uint32_t len;
        if (!IBits(3, &len))
            return 0;
        clens[kClenOrder[i]] = static_cast<uint8_t>(len);
    }
    uint32_t clenTable[CLEN_CAP];
    if (!IBuildTree(clens, g_payloads.clen, 19, CLEN_ROOT, clenTable, CLEN_CAP))
        return 0;
    uint8_t lens[288 + 32] = {0};
    int total = nlit + ndist;
    int i = 0;
    while (i < total) {
        // 14 bits cover the longest code-length code (7) plus its longest extra field (7).
        if (bitCount < 14)
            Refill();
        uint32_t e;
        if (!TakeCode(clenTable, CLEN_ROOT, bitBuf, bitCount, &e) || EKind(e) == K_BAD)
            return 0;
        int sym = static_cast<int>(EVal(e));
        if (sym < 16) {
            lens[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint32_t extra;
        // 16 repeats the previous length 3-6 times, 17 writes zeros 3-10 times and 18 writes zeros
        // 11-138 times.
        if (!IBits(sym == 16 ? 2 : sym == 17 ? 3 : 7, &extra))
            return 0;
        int rep = static_cast<int>(extra);
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0)
                return 0;
            value = lens[i - 1];
            rep += 3;
        } else {
            rep += sym == 17 ? 3 : 11;
        }
        // lens is one array for both alphabets, so a run may cross from literal lengths into
        // distance lengths, but not past the end.
        if (i + rep > total)
            return 0;
        memset(lens + i, value, rep);
        i += rep;
    }
    if (lens[256] == 0)
        return 0;   // no end-of-block code: the block could never end
    return IBuildTree(lens, g_payloads.lit, nlit, LIT_ROOT, w->lit, LIT_CAP) &&
           IBuildTree(lens + nlit, g_payloads.dist, ndist, DIST_ROOT, w->dist, DIST_CAP);
    TRACE_END;
}


int cZipDecoder::ICodes(tInflateWork*, const uint32_t* lit, int litBits, const uint32_t* dist, int distBits)
{
    TRACE_BEGIN("cZipArchive::ICodes");
    // The hot loop keeps the bit reader and output in locals.
    uint64_t bb = bitBuf;
    int bc = bitCount;
    uint8_t* o = out;
    uint32_t op = outPos;
    const uint32_t osz = outSize;
    int result = 0;

    for (;;) {
        if (inEnd - inPos >= 8) {
            bb |= Load64(inBuf + inPos) << bc;
            // Wide refill: eight bytes are ORed in at bc, but inPos moves only by the whole bytes
            // that fit under 64 bits. Example: bc 10 takes 6 bytes, and bc becomes 10 | 56 = 58.
            // Bits above bc already hold the next bytes, and the next load writes the same bytes
            // at the same place.
            inPos += (63 - bc) >> 3;
            bc |= 56;
        } else {
            bitBuf = bb;
            bitCount = bc;
            Refill();
            bb = bitBuf;
            bc = bitCount;
        }
        uint32_t e;
        if (!TakeCode(lit, litBits, bb, bc, &e))
            break;
        uint32_t kind = EKind(e);
        if (kind == K_LIT) {
            // A literal with no room left sets overflow and ends the block as a failure.
            if (op >= osz) {
                overflow = 1;
                break;
            }
            o[op++] = static_cast<uint8_t>(e);
            continue;
        }
        if (kind == K_END) {
            result = 1;
            break;
        }
        uint32_t length, distance;
        // A K_BAD literal/length or distance symbol leaves result at 0.
        if (kind != K_BASE || !TakeExtra(e, bb, bc, &length) || !TakeCode(dist, distBits, bb, bc, &e) ||
            EKind(e) != K_BASE || !TakeExtra(e, bb, bc, &distance))
            break;

        // The fast path below needs the whole match inside the block and its source after the
        // start.
        if (length > osz - op || distance > op) {
            // Past the declared size the rest is dropped; before the start it reads zeros.
            outPos = op;
            CopyMatch(distance, length);
            op = outPos;
            if (overflow)
                break;
            continue;
        }
        uint8_t* d = o + op;
        const uint8_t* s = d - distance;
        if (distance >= length) {
            memcpy(d, s, length);
        } else if (distance == 1) {
            memset(d, *s, length);
        } else {
            for (uint32_t i = 0; i < length; i++)
                d[i] = s[i];
        }
        op += length;
    }
    bitBuf = bb;
    bitCount = bc;
    outPos = op;
    return result;
    TRACE_END;
}

// ---- Shrink ------------------------------------------------------------------

int cZipDecoder::EShrunk()
{
    TRACE_BEGIN("cZipArchive::EShrunk");
    // Shrink is LZW with codes of 9 to 13 bits. Code 256 escapes to a subcode: 1 widens the codes,
    // and 2 frees every code from 257 up that is no other code's parent. New codes take the lowest
    // free slot from 257 up.
    enum { CODES = 8193, FREE = 0xFFFF, MAX_CODE = 8192 };
    std::unique_ptr<uint16_t[]> parent(new (std::nothrow) uint16_t[CODES]);
    std::unique_ptr<uint8_t[]> chr(new (std::nothrow) uint8_t[CODES]);
    std::unique_ptr<uint8_t[]> stack(new (std::nothrow) uint8_t[CODES + 1]);
    std::unique_ptr<uint8_t[]> isParent(new (std::nothrow) uint8_t[CODES]);
    if (!parent || !chr || !stack || !isParent)
        return 0;
    for (int i = 0; i < CODES; i++) {
        // parent FREE marks an unused code; literals 0-255 are always in use.
        parent[i] = i < 256 ? 0 : FREE;
        chr[i] = static_cast<uint8_t>(i);
    }
    int width = 9;
    int freeCode = 257;
    int prev = GetCode(9);
    // An empty stream is not an error here; Decode still requires the full size.
    if (prev < 0)
        return 1;   // no data at all
    if (prev > 255)
        return 0;
    AddChar(prev);
    int firstCh = prev;
    while (outPos < outSize) {
        int code = GetCode(width);
        if (code < 0)
            return 1;
        if (code == 256) {
            int sub = GetCode(width);
            if (sub < 0)
                return 0;
            if (sub == 1) {
                if (width < 13)
                    width++;
            } else if (sub == 2) {
                memset(isParent.get(), 0, CODES);
                for (int c = 257; c < MAX_CODE; c++)
                    if (parent[c] != FREE)
                        isParent[parent[c]] = 1;
                for (int c = 257; c < MAX_CODE; c++)
                    if (parent[c] != FREE && !isParent[c])
                        parent[c] = FREE;
                freeCode = 257;
                while (freeCode < MAX_CODE && parent[freeCode] != FREE)
                    freeCode++;
            } else {
                return 0;   // no such subcode
            }
            continue;
        }
        // Rebuild the string back to front through the parents.
        int sp = CODES + 1;
        int cur = code;
        if (code > 256 && parent[code] == FREE) {
            if (code != freeCode)
                return 0;
            stack[--sp] = static_cast<uint8_t>(firstCh);   // KwKwK: previous string and its own first byte
            cur = prev;
        }
        while (cur > 256) {
            // sp reaching 1 means more steps than there are codes, which only a cycle in the
            // parent links can cause.
            if (parent[cur] == FREE || sp == 1)
                return 0;   // chain through a free entry, or a loop
            stack[--sp] = chr[cur];
            cur = parent[cur];
        }
        if (cur == 256)
            return 0;
        stack[--sp] = static_cast<uint8_t>(cur);
        int first = cur;
        // Output is cut at outSize rather than flagged as overflow.
        for (int i = sp; i < CODES + 1 && outPos < outSize; i++)
            AddChar(stack[i]);
        if (freeCode < MAX_CODE) {
            // The new code is the previous string plus the first byte of this one.
            parent[freeCode] = static_cast<uint16_t>(prev);
            chr[freeCode] = static_cast<uint8_t>(first);
            do
                freeCode++;
            while (freeCode < MAX_CODE && parent[freeCode] != FREE);
        }
        prev = code;
        firstCh = first;
    }
    return 1;
    TRACE_END;
}

// ---- Reduce ------------------------------------------------------------------

int cZipDecoder::EExpand(int method)
{
    TRACE_BEGIN("cZipArchive::EExpand");
    // f is the Reduce factor, and mask keeps the low 8 − f bits of a match byte as its length.
    const int f = method - 1;
    const int mask = 0xFF >> f;
    uint8_t followers[256][32];
    uint8_t counts[256];
    // Follower sets arrive for bytes 255 down to 0, each as a 6-bit count (at most 32) followed by
    // that many bytes.
    for (int set = 255; set >= 0; set--) {
        int n = GetCode(6);
        if (n < 0)
            return outSize == 0;
        if (n > 32)
            return 0;
        counts[set] = static_cast<uint8_t>(n);
        for (int j = 0; j < n; j++) {
            int b = GetCode(8);
            if (b < 0)
                return 0;
            followers[set][j] = static_cast<uint8_t>(b);
        }
    }
    int last = 0;
    int state = 0;
    int v = 0;
    uint32_t len = 0;
    while (outPos < outSize) {
        int c;
        int n = counts[last];
        if (n == 0) {
            c = GetCode(8);
        } else {
            int bit = GetCode(1);
            if (bit < 0)
                break;
            if (bit) {
                c = GetCode(8);
            } else {
                // The index width is the number of bits needed for n − 1, and 1 when n is 1 or 2:
                // 5 followers take 3 bits.
                int bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 8 ? 3 : n <= 16 ? 4 : 5;
                int idx = GetCode(bits);
                if (idx < 0)
                    break;
                if (idx >= n)
                    return 0;
                c = followers[last][idx];
            }
        }
        if (c < 0)
            break;
        last = c;
        // After the escape byte 0x90, a 0 stands for a literal 0x90. Any other byte starts a match
        // whose length is its low bits, extended by the next byte when those bits are all ones; a
        // final byte completes the distance.
        switch (state) {
        case 0:
            if (c == 0x90)
                state = 1;
            else
                AddChar(c);
            break;
        case 1:
            if (c == 0) {
                AddChar(0x90);
                state = 0;
            } else {
                v = c;
                len = static_cast<uint32_t>(c & mask);
                state = static_cast<int>(len) == mask ? 2 : 3;
            }
            break;
        case 2:
            len += static_cast<uint32_t>(c);
            state = 3;
            break;
        default:
            // Example with f 1 (mask 0x7F): v 0x85 gives length 5 + 3 = 8, and then c 0x10 gives
            // distance 1 × 256 + 16 + 1 = 273.
            CopyMatch(static_cast<uint32_t>(((v >> (8 - f)) * 256) + c + 1), len + 3);
            state = 0;
            break;
        }
    }
    return 1;
    TRACE_END;
}

// ---- Implode -----------------------------------------------------------------

static bool ExCmp(const cZipDecoder::tSFEntry& a, const cZipDecoder::tSFEntry& b)
{
    // Shorter codes come first, then by value, so ExLoadTree can assign codes from the longest up.
    return a.len != b.len ? a.len < b.len : a.val < b.val;
}

int cZipDecoder::ExLoadTree(tSFEntry* entries, int count)
{
    TRACE_BEGIN("cZipArchive::ExLoadTree");
    // The first byte is the number of description bytes minus one. Each of those bytes holds a
    // count minus one in its high nibble and a length minus one in its low nibble, so 0x23 means 3
    // codes of 4 bits.
    int n = GetByte();
    if (n < 0)
        return 0;
    n++;
    int idx = 0;
    for (int i = 0; i < n; i++) {
        int b = GetByte();
        if (b < 0)
            return 0;
        int codes = (b >> 4) + 1;
        int len = (b & 15) + 1;
        if (idx + codes > count)
            return 0;   // more codes than the tree has values
        for (int k = 0; k < codes; k++, idx++) {
            entries[idx].len = static_cast<uint8_t>(len);
            entries[idx].val = static_cast<uint8_t>(idx);
            entries[idx].code = 0;
        }
    }
    // The lengths must describe exactly count values.
    if (idx != count)
        return 0;
    std::sort(entries, entries + count, ExCmp);
    uint32_t code = 0;
    uint32_t step = 0;
    // Codes are handed out from the longest entry up, each adding the previous entry's step of
    // 2^(16 − len). They are kept bit-reversed over 16 bits, so their low len bits match the order
    // in which ExRead takes bits.
    for (int i = count - 1; i >= 0; i--) {
        code += step;
        step = 1u << (16 - entries[i].len);
        entries[i].code = static_cast<uint16_t>(Reverse(code & 0xFFFF, 16));
    }
    return 1;
    TRACE_END;
}

// Takes one bit at a time and, at each length, compares the bits so far only against the entries
// of that length.
int cZipDecoder::ExRead(const tSFEntry* entries, int count)
{
    // Entries are sorted by length, so each length is one run.
    uint32_t bits = 0;
    int i = 0;
    for (int len = 1; len <= 16; len++) {
        int b = GetCode(1);
        if (b < 0)
            return -1;
        bits |= uint32_t(b) << (len - 1);
        uint32_t m = (1u << len) - 1;
        while (i < count && entries[i].len < len)
            i++;
        for (int j = i; j < count && entries[j].len == len; j++)
            if ((entries[j].code & m) == bits)
                return entries[j].val;
    }
    // -1 after 16 bits with no match, or at the end of input.
    return -1;
}

int cZipDecoder::EExplode(int flags)
{
    TRACE_BEGIN("cZipArchive::EExplode");
    const bool litTree = (flags & FLAG_LITTREE) != 0;
    // The 8K-dictionary flag gives 7 low distance bits instead of 6, and a literal tree raises the
    // shortest match from 2 to 3.
    const int lowBits = (flags & FLAG_DICT8K) ? 7 : 6;
    const uint32_t minLen = litTree ? 3 : 2;
    // One array holds the literal tree (256 entries), the length tree (64) and the distance tree
    // (64).
    tSFEntry trees[384] = {};
    tSFEntry* lit = trees;
    tSFEntry* lens = trees + 256;
    tSFEntry* dists = trees + 320;
    if (outSize == 0)
        return 1;
    if ((litTree && !ExLoadTree(lit, 256)) || !ExLoadTree(lens, 64) || !ExLoadTree(dists, 64))
        return 0;
    while (outPos < outSize && !overflow) {
        int bit = GetCode(1);
        if (bit < 0)
            break;
        if (bit) {
            int c = litTree ? ExRead(lit, 256) : GetCode(8);
            if (c < 0)
                break;
            AddChar(c);
            continue;
        }
        int low = GetCode(lowBits);
        if (low < 0)
            break;
        int high = ExRead(dists, 64);
        if (high < 0)
            break;
        int len = ExRead(lens, 64);
        if (len < 0)
            break;
        // Length symbol 63 takes one more byte and adds it to the length.
        if (len == 63) {
            int more = GetCode(8);
            if (more < 0)
                break;
            len += more;
        }
        // Example with 6 low bits: low 5 and high 2 give distance (2 << 6 | 5) + 1 = 134.
        CopyMatch(static_cast<uint32_t>((high << lowBits) | low) + 1, static_cast<uint32_t>(len) + minLen);
    }
    // End of input also returns 1; Decode then compares the bytes produced with the size.
    return 1;
    TRACE_END;
}
