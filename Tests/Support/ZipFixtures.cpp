/*
 * Generates test inputs and ZIP archives byte by byte. TextLike and BinaryLike make repeatable
 * data from a seeded xorshift. Shrink, Reduce and Implode are encoded here on top of cBitWriter
 * and the greedy cMatcher, while Deflate and Inflate go through raw zlib streams. BuildZip lays
 * out local headers, data, optional descriptors and a central directory, with tZipEntry fields
 * that can override sizes, CRCs and headers to make damaged archives. cZipStreamWriter instead
 * writes members as they arrive and puts their sizes and CRC in trailing descriptors.
 */
#include "ZipFixtures.h"

#include "Core/ZipArchive.h"
#include "Core/ZipDecoder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <zlib.h>

namespace {

// Deterministic xorshift; tests never draw from the C library.
struct tRng {
    uint32_t s;
    // A zero state would stay zero under xorshift, so seed 0 is replaced by a fixed nonzero value.
    explicit tRng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // n must be nonzero.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

class cBitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        // Bits go out least significant first, filling each byte from its low bit. Put(5,3) then
        // Put(1,1) produce the low bits 1,0,1,1, which is 0x0D once the byte is flushed.
        for (int i = 0; i < bits; i++) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    tBytes Finish()
    {
        // A partial last byte is flushed with its high bits zero.
        if (count)
            out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        count = 0;
        return out;
    }

private:
    tBytes out;
    uint32_t acc = 0;
    int count = 0;
};

// Greedy LZ77 over hash chains: the longest match within the limits.
struct tMatch {
    uint32_t length = 0;
    uint32_t distance = 0;
};

class cMatcher {
public:
    cMatcher(const tBytes& data, uint32_t maxDistance, uint32_t maxLength)
        : data(data), maxDistance(maxDistance), maxLength(maxLength), head(1 << 16, -1), prev(data.size(), -1)
    {
    }
    tMatch Find(size_t pos, const std::function<bool(uint32_t, uint32_t)>& allowed)
    {
        tMatch best;
        // Fewer than three bytes left cannot be hashed, so no match is found.
        if (pos + 3 > data.size())
            return best;
        int cand = head[Hash(pos)];
        // Walks at most 256 candidates, newest first. Positions only grow along a chain, so the
        // first candidate beyond maxDistance ends the walk.
        for (int tries = 0; cand >= 0 && tries < 256; tries++, cand = prev[cand]) {
            uint32_t dist = static_cast<uint32_t>(pos - cand);
            if (dist > maxDistance)
                break;
            uint32_t len = 0;
            // A match may run past pos into bytes it is copying, as in any LZ77 overlap.
            uint32_t limit = static_cast<uint32_t>(std::min<size_t>(maxLength, data.size() - pos));
            while (len < limit && data[cand + len] == data[pos + len])
                len++;
            // allowed lets the caller veto a length or distance. Only a strictly longer match
            // replaces best, so ties keep the nearer candidate.
            if (len > best.length && allowed(len, dist)) {
                best.length = len;
                best.distance = dist;
            }
        }
        return best;
    }
    void Insert(size_t pos)
    {
        // Positions must be inserted in increasing order to keep the chains newest-first. Find
        // never inserts.
        if (pos + 3 > data.size())
            return;
        uint32_t h = Hash(pos);
        prev[pos] = head[h];
        head[h] = static_cast<int>(pos);
    }

private:
    uint32_t Hash(size_t p) const { return (data[p] * 2654435761u ^ data[p + 1] * 40503u ^ data[p + 2]) & 0xFFFF; }
    const tBytes& data;
    uint32_t maxDistance;
    uint32_t maxLength;
    std::vector<int> head;
    std::vector<int> prev;
};

// Huffman code lengths for every symbol (each counted at least once), at most maxLen bits.
std::vector<int> CodeLengths(std::vector<uint32_t> freq, int maxLen)
{
    const int n = static_cast<int>(freq.size());
    for (;;) {
        // Leaves take slots 0..n-1 and merged nodes take slots from n upward.
        std::vector<int> parent(2 * n, -1);
        typedef std::pair<uint64_t, int> tNode;
        std::priority_queue<tNode, std::vector<tNode>, std::greater<tNode>> q;
        for (int i = 0; i < n; i++)
            q.push(tNode(std::max<uint32_t>(freq[i], 1), i));
        int next = n;
        // Repeatedly merges the two lightest nodes, with ties going to the lower index. A leaf's
        // depth becomes its length, and a lone symbol gets length 1.
        while (q.size() > 1) {
            tNode a = q.top();
            q.pop();
            tNode b = q.top();
            q.pop();
            parent[a.second] = parent[b.second] = next;
            q.push(tNode(a.first + b.first, next++));
        }
        std::vector<int> lens(n);
        int worst = 0;
        for (int i = 0; i < n; i++) {
            int d = 0;
            for (int p = parent[i]; p >= 0; p = parent[p])
                d++;
            lens[i] = std::max(d, 1);
            worst = std::max(worst, lens[i]);
        }
        if (worst <= maxLen)
            return lens;
        // If any length exceeds maxLen, each count becomes f/2+1, which narrows the spread while
        // keeping it at least 1: 1000 and 1 become 501 and 1. The tree is then rebuilt.
        for (uint32_t& f : freq)
            f = f / 2 + 1;
    }
}

// An Implode tree: its description bytes and each value's code, assigned as the decoder does.
struct tSFTree {
    tBytes description;
    std::vector<uint16_t> code;   // bit-reversed, sent least significant bit first
    std::vector<int> len;
};

tSFTree MakeTree(const std::vector<uint32_t>& freq)
{
    tSFTree t;
    // Lengths are limited to 16. The description is the run count minus one, then one byte per run
    // with (run−1) in the high nibble and (length−1) in the low. For example, lengths 2,2,2,3 give
    // 01 21 02.
    t.len = CodeLengths(freq, 16);
    const int n = static_cast<int>(freq.size());
    tBytes runs;
    for (int i = 0; i < n;) {
        int j = i;
        // A run covers at most 16 equal lengths, because its count must fit in a nibble.
        while (j < n && t.len[j] == t.len[i] && j - i < 16)
            j++;
        runs.push_back(static_cast<uint8_t>(((j - i - 1) << 4) | (t.len[i] - 1)));
        i = j;
    }
    t.description.push_back(static_cast<uint8_t>(runs.size() - 1));
    t.description.insert(t.description.end(), runs.begin(), runs.end());
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    // Symbols are ordered by length, then by value, and codes are assigned walking this order
    // backwards, from the longest to the shortest.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return t.len[a] != t.len[b] ? t.len[a] < t.len[b] : a < b; });
    t.code.assign(n, 0);
    uint32_t code = 0, step = 0;
    // code is left-aligned in 16 bits, and each step adds the previous symbol's 2^(16−len).
    // Reversing all 16 bits moves the top len bits into the low bits in sending order. For lengths
    // 1,1, symbol 1 gets 0 and symbol 0 gets 1.
    for (int k = n - 1; k >= 0; k--) {
        code += step;
        step = 1u << (16 - t.len[order[k]]);
        uint32_t r = 0, c = code & 0xFFFF;
        for (int b = 0; b < 16; b++, c >>= 1)
            r = (r << 1) | (c & 1);
        t.code[order[k]] = static_cast<uint16_t>(r);
    }
    return t;
}

void Put16(tBytes& b, uint32_t v)
{
    // Low byte first.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(tBytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutCentral(tBytes& central, uint16_t flags, uint16_t method, uint32_t crc, uint32_t compressedSize,
                uint32_t uncompressedSize, const std::string& name, uint32_t localOffset)
{
    Put32(central, cZipArchive::SIG_CENTRAL);
    // Version 20 as both made-by and needed. Time, date, extra, comment, disk, internal and
    // external attributes are all zero.
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, flags);
    Put16(central, method);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, crc);
    Put32(central, compressedSize);
    Put32(central, uncompressedSize);
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, localOffset);
    central.insert(central.end(), name.begin(), name.end());
}

// The central directory and the end record after it.
void PutDirectory(tBytes& out, const tBytes& central, size_t count)
{
    // The directory starts where the output ends now. Offsets and sizes are written as 32-bit
    // values.
    uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // End record: disk numbers 0, the member count twice, the directory size and offset, then an
    // empty comment.
    Put32(out, cZipArchive::SIG_END);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(count));
    Put16(out, static_cast<uint32_t>(count));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
}

}   // namespace

tBytes Bytes(const std::string& s)
{
    return tBytes(s.begin(), s.end());
}

tBytes TextLike(size_t size, uint32_t seed)
{
    // Emits words, or about one time in eleven a number below 100000. col adds 6 per word whatever
    // its length, so after 12 words (col 72), or by a 1-in-40 chance, the line ends with "." (1 in
    // 3) or "," and a newline.
    static const char* const words[] = {
        "the",     "ship",   "drifts", "past",   "a",      "field",  "of",     "broken", "asteroids", "while",
        "engines", "hum",    "and",    "pilots", "watch",  "their",  "radar",  "for",    "hostile",   "signals",
        "cargo",   "hold",   "shield", "laser",  "turret", "rocket", "beacon", "sector", "command",   "station"};
    tRng r(seed);
    tBytes out;
    out.reserve(size + 16);
    int col = 0;
    while (out.size() < size) {
        const char* w = words[r.Below(30)];
        if (r.Below(11) == 0) {
            char num[16];
            snprintf(num, sizeof num, "%u", r.Below(100000));
            w = num;
            for (const char* p = w; *p; p++)
                out.push_back(static_cast<uint8_t>(*p));
        } else {
            for (const char* p = w; *p; p++)
                out.push_back(static_cast<uint8_t>(*p));
        }
        col += 6;
        if (col > 70 || r.Below(40) == 0) {
            out.push_back(r.Below(3) == 0 ? '.' : ',');
            out.push_back('\n');
            col = 0;
        } else {
            out.push_back(' ');
        }
    }
    // Trimmed to exactly size bytes, which may fall mid-word.
    out.resize(size);
    return out;
}

tBytes BinaryLike(size_t size, uint32_t seed)
{
    tRng r(seed);
    tBytes out;
    out.reserve(size + 64);
    while (out.size() < size) {
        // Appends blocks chosen evenly among four shapes: 32 bytes of small ints, 24 bytes of
        // words sharing a high part, a run of 8 to 63 bytes (0xFF one time in four, else 0), or 16
        // noise bytes.
        switch (r.Below(4)) {
        case 0: {   // a record of small integers
            for (int i = 0; i < 8; i++)
                Put32(out, r.Below(300));
            break;
        }
        case 1: {   // float-ish vertices
            uint32_t base = 0x3F800000u + (r.Below(64) << 16);
            for (int i = 0; i < 6; i++)
                Put32(out, base + r.Below(4096));
            break;
        }
        case 2: {   // a run
            uint8_t v = static_cast<uint8_t>(r.Below(4) == 0 ? 0xFF : 0);
            out.insert(out.end(), 8 + r.Below(56), v);
            break;
        }
        default: {   // noise
            for (int i = 0; i < 16; i++)
                out.push_back(static_cast<uint8_t>(r.Next()));
            break;
        }
        }
    }
    // The last block is cut so the result is exactly size bytes.
    out.resize(size);
    return out;
}

tBytes ZlibDeflate(const tBytes& data, int level)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    // Negative window bits give a raw deflate stream with no zlib header, as ZIP method 8 stores
    // it.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    tBytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call into a buffer sized by deflateBound, so any result other than Z_STREAM_END
    // is an error.
    int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

tBytes ZlibInflate(const tBytes& stream, size_t size)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return tBytes();
    tBytes out(size);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Returns empty on failure, or when the stream does not inflate to exactly size bytes. A
    // longer stream stops at size without Z_STREAM_END and fails.
    if (rc != Z_STREAM_END || z.total_out != size)
        return tBytes();
    return out;
}

tBytes ShrinkEncode(const tBytes& data, int clearEvery, tShrinkStats* stats)
{
    tShrinkStats local;
    if (!stats)
        stats = &local;
    // LZW with codes of 9 bits up to 13 bits (8192 codes). Code 256 starts a control pair: 256,1
    // widens codes and 256,2 frees dictionary leaves. A clearEvery of 0 never clears, and empty
    // input yields no bytes.
    enum { MAX_CODE = 8192, FREE = -1 };
    cBitWriter bw;
    if (data.empty())
        return bw.Finish();
    std::vector<int> parent(MAX_CODE, FREE);
    std::vector<uint8_t> chr(MAX_CODE, 0);
    // The key packs the prefix code above the appended byte.
    std::unordered_map<uint32_t, int> dict;   // (parent << 8 | byte) -> code
    int width = 9;
    int freeCode = 257;
    int sinceClear = 0;
    auto emit = [&](int code) {
        // Widening happens only when a code needs it, just before sending. Code 512 at width 9
        // first sends 256,1 in 9 bits, then 512 in 10 bits.
        while (code >= (1 << width)) {
            bw.Put(256, width);
            bw.Put(1, width);
            width++;
            stats->widest = width;
        }
        bw.Put(static_cast<uint32_t>(code), width);
    };
    auto nextFree = [&](int from) {
        // Codes freed by a partial clear are reused lowest first, so free codes need not be
        // contiguous.
        while (from < MAX_CODE && parent[from] != FREE)
            from++;
        return from;
    };
    int w = data[0];
    // w is the code of the longest known prefix. A hit extends it; a miss sends w, adds w+c and
    // restarts from c.
    for (size_t i = 1; i < data.size(); i++) {
        uint8_t c = data[i];
        auto it = dict.find((uint32_t(w) << 8) | c);
        if (it != dict.end()) {
            w = it->second;
            continue;
        }
        emit(w);
        sinceClear++;
        // sinceClear counts codes sent since the last clear.
        bool due = clearEvery > 0 && sinceClear >= clearEvery;
        std::vector<uint8_t> isParent(due ? MAX_CODE : 0, 0);
        if (due) {
            // A code is a parent if any live entry hangs from it. Only leaves are freed.
            for (int k = 257; k < MAX_CODE; k++)
                if (parent[k] != FREE)
                    isParent[parent[k]] = 1;
        }
        // The entry about to be made hangs from w, so w must survive the clearing.
        if (due && (w < 257 || isParent[w])) {
            bw.Put(256, width);
            bw.Put(2, width);
            for (int k = 257; k < MAX_CODE; k++) {
                // Leaves are dropped from both parent and dict, so lookups cannot reach them.
                if (parent[k] != FREE && !isParent[k]) {
                    dict.erase((uint32_t(parent[k]) << 8) | chr[k]);
                    parent[k] = FREE;
                }
            }
            freeCode = nextFree(257);
            sinceClear = 0;
            stats->clears++;
        }
        // Once every code is used the dictionary stops growing, but encoding goes on.
        if (freeCode < MAX_CODE) {
            parent[freeCode] = w;
            chr[freeCode] = c;
            dict[(uint32_t(w) << 8) | c] = freeCode;
            freeCode = nextFree(freeCode + 1);
        }
        w = c;
    }
    // Sends the prefix still pending at the end of the data.
    emit(w);
    return bw.Finish();
}

tBytes ReduceEncode(const tBytes& data, int factor)
{
    const int f = factor;
    // factor is 1 to 4 (methods 2 to 5). mask holds the length part of V. With f=2: mask 0x3F,
    // maxDist 1024, maxLen 321.
    const uint32_t mask = 0xFFu >> f;
    const uint32_t maxDist = (1u << f) * 256;
    const uint32_t maxLen = mask + 255 + 3;
    // Matches and literals as intermediate bytes with the 0x90 escape.
    tBytes mid;
    cMatcher m(data, maxDist, maxLen);
    for (size_t i = 0; i < data.size();) {
        tMatch best = m.Find(i, [&](uint32_t len, uint32_t dist) {
            // A 3-byte match within 256 bytes would encode as V = 0, which means a literal 0x90.
            return len >= 3 && !(len == 3 && dist <= 256);
        });
        if (best.length >= 3) {
            uint32_t lenPart = best.length - 3;
            uint32_t d = best.distance - 1;
            // V puts the high distance bits above the length part, which is capped at mask. For
            // f=2, length 10 and distance 300: lenPart 7, d 299, V 0x47, giving bytes 90 47 2B.
            uint32_t v = ((d >> 8) << (8 - f)) | std::min(lenPart, mask);
            mid.push_back(0x90);
            mid.push_back(static_cast<uint8_t>(v));
            // A length part equal to mask still adds an extra byte, 0.
            if (lenPart >= mask)
                mid.push_back(static_cast<uint8_t>(lenPart - mask));
            mid.push_back(static_cast<uint8_t>(d & 0xFF));
            // Every matched position is inserted, so later matches can start inside this one.
            for (uint32_t k = 0; k < best.length; k++)
                m.Insert(i + k);
            i += best.length;
        } else {
            mid.push_back(data[i]);
            // A literal 0x90 is sent as 90 00.
            if (data[i] == 0x90)
                mid.push_back(0);
            m.Insert(i);
            i++;
        }
    }
    // Follower sets: the most frequent successors of each byte, up to 32.
    std::vector<std::vector<uint32_t>> pairs(256, std::vector<uint32_t>(256, 0));
    // Transitions start from a previous byte of 0, as the encoding loop below does.
    int last = 0;
    for (uint8_t c : mid) {
        pairs[last][c]++;
        last = c;
    }
    std::vector<std::vector<uint8_t>> sets(256);
    for (int s = 0; s < 256; s++) {
        std::vector<int> order;
        for (int c = 0; c < 256; c++)
            if (pairs[s][c] > 1)
                order.push_back(c);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pairs[s][a] > pairs[s][b]; });
        if (order.size() > 32)
            order.resize(32);
        for (int c : order)
            sets[s].push_back(static_cast<uint8_t>(c));
    }
    cBitWriter bw;
    // Sets are written from byte 255 down to 0, each as a 6-bit count followed by 8-bit members.
    for (int s = 255; s >= 0; s--) {
        bw.Put(static_cast<uint32_t>(sets[s].size()), 6);
        for (uint8_t c : sets[s])
            bw.Put(c, 8);
    }
    last = 0;
    for (uint8_t c : mid) {
        const std::vector<uint8_t>& set = sets[last];
        int n = static_cast<int>(set.size());
        // An empty set sends the byte as 8 bits with no flag. Otherwise a byte outside the set
        // gets a 1 flag and 8 bits, and one inside gets a 0 flag and its index in the fewest bits
        // for n entries: n 5 takes 3 bits.
        if (n == 0) {
            bw.Put(c, 8);
        } else {
            auto it = std::find(set.begin(), set.end(), c);
            if (it == set.end()) {
                bw.Put(1, 1);
                bw.Put(c, 8);
            } else {
                int bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 8 ? 3 : n <= 16 ? 4 : 5;
                bw.Put(0, 1);
                bw.Put(static_cast<uint32_t>(it - set.begin()), bits);
            }
        }
        last = c;
    }
    return bw.Finish();
}

tBytes ImplodeEncode(const tBytes& data, int flags)
{
    // Flag value 4 adds a literal tree and raises the minimum match to 3. Value 2 uses 7 low
    // distance bits instead of 6, giving an 8192- or 4096-byte window.
    const bool litTree = (flags & 4) != 0;
    const int lowBits = (flags & 2) ? 7 : 6;
    const uint32_t minLen = litTree ? 3 : 2;
    const uint32_t maxDist = 1u << (lowBits + 6);
    const uint32_t maxLen = 63 + 255 + minLen;
    struct tTok {
        uint32_t len, dist;
        uint8_t lit;
    };
    std::vector<tTok> toks;
    cMatcher m(data, maxDist, maxLen);
    for (size_t i = 0; i < data.size();) {
        tMatch best = m.Find(i, [&](uint32_t len, uint32_t) { return len >= minLen; });
        if (best.length >= minLen) {
            toks.push_back(tTok{best.length, best.distance, 0});
            for (uint32_t k = 0; k < best.length; k++)
                m.Insert(i + k);
            i += best.length;
        } else {
            toks.push_back(tTok{0, 0, data[i]});
            m.Insert(i);
            i++;
        }
    }
    std::vector<uint32_t> litF(256, 0), lenF(64, 0), distF(64, 0);
    for (const tTok& t : toks) {
        if (!t.len) {
            // Counts are scaled by 4 before the trees are built. Symbols never seen still get
            // codes, because CodeLengths treats zero counts as 1.
            litF[t.lit] += 4;
        } else {
            // Lengths of minLen+63 and up share symbol 63 and carry an extra byte.
            lenF[std::min<uint32_t>(t.len - minLen, 63)] += 4;
            distF[(t.dist - 1) >> lowBits] += 4;
        }
    }
    tSFTree lit = MakeTree(litF), len = MakeTree(lenF), dist = MakeTree(distF);
    tBytes out;
    // The tree descriptions come first, the literal tree only when enabled, then the bit stream.
    if (litTree)
        out.insert(out.end(), lit.description.begin(), lit.description.end());
    out.insert(out.end(), len.description.begin(), len.description.end());
    out.insert(out.end(), dist.description.begin(), dist.description.end());
    cBitWriter bw;
    for (const tTok& t : toks) {
        if (!t.len) {
            // Flag 1 marks a literal and flag 0 a match. A match sends the low distance bits raw,
            // then the high bits through the distance tree. With 6 low bits, distance 100 gives d
            // 99: 35 raw, then 1 through the tree.
            bw.Put(1, 1);
            if (litTree)
                bw.Put(lit.code[t.lit], lit.len[t.lit]);
            else
                bw.Put(t.lit, 8);
            continue;
        }
        uint32_t d = t.dist - 1;
        uint32_t ls = std::min<uint32_t>(t.len - minLen, 63);
        bw.Put(0, 1);
        bw.Put(d & ((1u << lowBits) - 1), lowBits);
        uint32_t hi = d >> lowBits;
        bw.Put(dist.code[hi], dist.len[hi]);
        bw.Put(len.code[ls], len.len[ls]);
        if (ls == 63)
            bw.Put(t.len - minLen - 63, 8);
    }
    tBytes bits = bw.Finish();
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

tBytes CompressMember(const tBytes& data, int method, int flags)
{
    switch (method) {
    // Methods 2 to 5 map to Reduce factors 1 to 4. Method 0 and unknown methods store the data
    // unchanged.
    case 0: return data;
    case 1: return ShrinkEncode(data, 0);
    case 2:
    case 3:
    case 4:
    case 5: return ReduceEncode(data, method - 1);
    case 6: return ImplodeEncode(data, flags);
    case 8: return ZlibDeflate(data, 6);
    default: return data;
    }
}

tZipEntry Member(const std::string& name, const tBytes& data, int method, uint16_t flags)
{
    tZipEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    e.flags = flags;
    return e;
}

tBytes BuildZip(const std::vector<tZipEntry>& entries, bool centralDirectory, bool tva)
{
    tBytes out;
    tBytes central;
    for (const tZipEntry& e : entries) {
        // compressedSet supplies member bytes as they are; the CRC and the size still come from
        // data.
        tBytes comp = e.compressedSet ? e.compressed : CompressMember(e.data, e.method, e.flags);
        // A nonzero crcXor makes every recorded CRC differ from the data's CRC.
        uint32_t crc = ZipCrc32(0, e.data.data(), e.data.size()) ^ e.crcXor;
        // A negative declaredSize means the real size is used.
        uint32_t usize = e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize) : static_cast<uint32_t>(e.data.size());
        uint32_t offset = static_cast<uint32_t>(out.size());
        tZipLocalHeader h;
        h.version = 20;
        h.flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 8 : 0));
        h.method = static_cast<uint16_t>(e.method);
        // With a descriptor, the header CRC is 0 when streamed or when crcInHeader is false, and
        // the header sizes are 0 only when streamed. The descriptor and the central record carry
        // the CRC after crcXor and the real compressed size.
        h.crc = (e.descriptor && (e.streamed || !e.crcInHeader)) ? 0 : crc;
        h.compressedSize = e.descriptor && e.streamed ? 0 : static_cast<uint32_t>(comp.size());
        h.uncompressedSize = e.descriptor && e.streamed ? 0 : usize;
        h.nameLength = static_cast<uint16_t>(e.name.size());
        h.extraLength = static_cast<uint16_t>(e.extra.size());
        unsigned char raw[tZipLocalHeader::SIZE];
        h.Write(raw);
        if (tva)
            cTVAArchive::Encript(reinterpret_cast<char*>(raw), tZipLocalHeader::SIZE);
        // tva swaps the local signature and runs the header bytes through cTVAArchive::Encript;
        // the name and data are not encrypted.
        Put32(out, tva ? cTVAArchive::SIG_TVA : cZipArchive::SIG_LOCAL);
        out.insert(out.end(), raw, raw + tZipLocalHeader::SIZE);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        out.insert(out.end(), comp.begin(), comp.end());
        if (e.descriptor) {
            if (e.descriptorSignature)
                Put32(out, cZipArchive::SIG_DESCRIPTOR);
            Put32(out, crc);
            Put32(out, static_cast<uint32_t>(comp.size()));
            Put32(out, usize);
        }
        // The central record takes the header's flags, so flag value 8 marks descriptor members
        // there too. Its offset points at the member's signature.
        PutCentral(central, h.flags, h.method, crc, static_cast<uint32_t>(comp.size()), usize, e.name, offset);
    }
    // Without the directory, the output ends after the last member.
    if (centralDirectory)
        PutDirectory(out, central, entries.size());
    return out;
}

tBytes BuildGet(const std::vector<tZipEntry>& entries)
{
    // TVA signatures, encrypted local headers and no central directory.
    return BuildZip(entries, false, true);
}

void cZipStreamWriter::Add(const std::string& name, const tBytes& data, int method, size_t chunk)
{
    // Writes a local header with flag value 8, then the data in pieces of chunk bytes, then a
    // signed descriptor. The central record is kept for Finish. chunk must be nonzero unless data
    // is empty, or at never advances.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint16_t flags = 8;
    tZipLocalHeader h;
    h.version = 20;
    h.flags = flags;
    h.method = static_cast<uint16_t>(method);
    h.nameLength = static_cast<uint16_t>(name.size());
    unsigned char raw[tZipLocalHeader::SIZE];
    h.Write(raw);
    Put32(out, cZipArchive::SIG_LOCAL);
    out.insert(out.end(), raw, raw + tZipLocalHeader::SIZE);
    out.insert(out.end(), name.begin(), name.end());

    // The data goes out as it comes in, so its sizes and CRC are known only after it.
    const size_t dataStart = out.size();
    uint32_t crc = 0;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (method == 8 && deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Empty data runs the loop once with n 0 and last true, so deflate still writes its final
    // block.
    for (size_t at = 0;;) {
        const size_t n = std::min(chunk, data.size() - at);
        // The CRC is updated piece by piece and ends equal to that of the whole data.
        crc = ZipCrc32(crc, data.data() + at, n);
        const bool last = at + n == data.size();
        if (method == 8) {
            z.next_in = const_cast<Bytef*>(data.data() + at);
            z.avail_in = static_cast<uInt>(n);
            int rc;
            // Drains output through a 1 KiB buffer while deflate fills it. On the last piece it
            // keeps going until Z_STREAM_END.
            do {
                uint8_t buffer[1024];
                z.next_out = buffer;
                z.avail_out = sizeof buffer;
                rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
            } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        } else {
            out.insert(out.end(), data.begin() + at, data.begin() + at + n);
        }
        at += n;
        if (last)
            break;
    }
    if (method == 8)
        deflateEnd(&z);
    // Measured from dataStart, so the header and name are not counted.
    const uint32_t compressedSize = static_cast<uint32_t>(out.size() - dataStart);
    Put32(out, cZipArchive::SIG_DESCRIPTOR);
    Put32(out, crc);
    Put32(out, compressedSize);
    Put32(out, static_cast<uint32_t>(data.size()));
    PutCentral(central, flags, h.method, crc, compressedSize, static_cast<uint32_t>(data.size()), name, offset);
    count++;
}

tBytes cZipStreamWriter::Finish()
{
    // Appends the directory and end record for every member added so far, resets central and
    // count, and moves out to the caller.
    PutDirectory(out, central, count);
    central.clear();
    count = 0;
    return std::move(out);
}
