// Byte builders for archive tests: ZIP and GETF archives, Deflate streams made
// by zlib, test-only encoders for Shrink, Reduce and Implode, and sample data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> tBytes;

// Sample data with the statistics of text (words and lines) or of binary
// files (small integers, tables, runs); the same seed gives the same bytes.
tBytes TextLike(size_t size, uint32_t seed = 1);
tBytes BinaryLike(size_t size, uint32_t seed = 1);
tBytes Bytes(const std::string& s);

// A raw Deflate stream (no zlib header) made by zlib at the given level.
tBytes ZlibDeflate(const tBytes& data, int level);
// zlib's inflate of a raw stream into exactly size bytes; empty on failure.
tBytes ZlibInflate(const tBytes& stream, size_t size);

// Shrink with 9- to 13-bit codes; clearEvery > 0 issues a partial clearing
// after about that many codes (at points where the previous code survives it).
struct tShrinkStats {
    int widest = 9;   // the widest code sent
    int clears = 0;   // partial clearings sent
};
tBytes ShrinkEncode(const tBytes& data, int clearEvery = 0, tShrinkStats* stats = nullptr);
// Reduce with factor 1 to 4: matches with 0x90 escapes, then follower sets.
tBytes ReduceEncode(const tBytes& data, int factor);
// Implode; flags bit 1 for the 8 KiB dictionary, bit 2 for the literal tree.
tBytes ImplodeEncode(const tBytes& data, int flags);
// The member data of a method (0 stored, 1 shrunk, 2-5 reduced, 6 imploded,
// 8 deflated at level 6); flags carry the Implode options.
tBytes CompressMember(const tBytes& data, int method, int flags);

// One member of a built archive.
struct tZipEntry {
    std::string name;
    tBytes data;                  // the plain bytes
    int method = 0;
    uint16_t flags = 0;
    bool compressedSet = false;   // use `compressed` as is instead of encoding `data`
    tBytes compressed;
    bool descriptor = false;      // set flag bit 3 and write a data descriptor
    bool descriptorSignature = true;
    bool streamed = false;        // with the descriptor: zero sizes and CRC in the local header
    bool crcInHeader = true;      // with the descriptor: keep the CRC in the local header too
    uint32_t crcXor = 0;          // damages the stored CRC
    int64_t declaredSize = -1;    // overrides the uncompressed size
    tBytes extra;
};

tZipEntry Member(const std::string& name, const tBytes& data, int method = 0, uint16_t flags = 0);

// Local headers, data and descriptors in order; with centralDirectory the
// central directory and end record follow. tva writes the GETF kind: its own
// signature and every local header scrambled.
tBytes BuildZip(const std::vector<tZipEntry>& entries, bool centralDirectory = false, bool tva = false);
// Writes as an archiver that streams its output does, appending only: each
// local header with flag bit 3 and no CRC or sizes, the data as it is encoded
// (method 0 or 8, `chunk` bytes at a time), a data descriptor with signature,
// and at the end the central directory with the real sizes and CRCs.
class cZipStreamWriter {
public:
    void Add(const std::string& name, const tBytes& data, int method, size_t chunk = 4096);
    tBytes Finish();

private:
    tBytes out;
    tBytes central;
    size_t count = 0;
};

// The GETF packer: BuildZip of the scrambled kind.
tBytes BuildGet(const std::vector<tZipEntry>& entries);
// The bytes as a string, for cDataTree::File.
inline std::string AsString(const tBytes& b)
{
    return std::string(b.begin(), b.end());
}
