// Decoding state and decompressors of archive members: stored, Shrink, Reduce,
// Implode and Deflate. The member's output block is the decoder's window: every
// back-reference reads the bytes already written to it, so the only copy of the
// output is the block handed in. Input comes through a small source interface
// and is counted down from the member's compressed size; nothing past it is read.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a member's compressed bytes come from.
class cZipSource {
public:
    virtual ~cZipSource() {}
    // Copies up to count bytes; returns how many, 0 at the end.
    virtual int Read(void* buffer, int count) = 0;
};

// A source over bytes held in memory (tests, fuzzing, benchmarks).
class cZipMemSource : public cZipSource {
public:
    cZipMemSource(const void* data, size_t size) : data(static_cast<const uint8_t*>(data)), size(size) {}
    int Read(void* buffer, int count) override;

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320); pass 0 to start.
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t size);

struct tInflateWork;

class cZipDecoder {
public:
    enum { WINDOW_SIZE = 32768, COPY_CHUNK = 16384 };
    enum eMethod { M_STORED = 0, M_SHRUNK = 1, M_REDUCED1 = 2, M_REDUCED4 = 5, M_IMPLODED = 6, M_DEFLATED = 8 };
    enum { FLAG_ENCRYPTED = 1, FLAG_DICT8K = 2, FLAG_LITTREE = 4, FLAG_DESCRIPTOR = 8 };

    cZipDecoder();
    virtual ~cZipDecoder();

    // True when the method has a decompressor.
    static int HasMethod(int method);

    // Decodes one member into out (outSize bytes, zero-filled by the caller).
    // Returns 1 when the data ended cleanly having produced exactly outSize
    // bytes, 0 when it is damaged, cut short or too long (the block then holds
    // what was decoded), -1 when the method has no decompressor.
    int Decode(cZipSource* source, uint32_t compressedSize, int method, int flags, uint8_t* out, uint32_t outSize);

    // One Shannon-Fano code of an Implode tree.
    struct tSFEntry {
        uint8_t len;
        uint8_t val;
        uint16_t code;
    };

    // Bytes written into the block by the last Decode.
    uint32_t Produced() const { return outPos; }

protected:
    // Member decompressors; each returns 1 when its stream ended as the format
    // says and 0 on damaged data. Decode adds the size check.
    int EStored(uint32_t size);
    int EInflate();
    int EShrunk();
    int EExpand(int method);
    int EExplode(int flags);

    // Shared routines.
    inline void AddChar(int c);
    void CopyMatch(uint32_t distance, uint32_t length);
    int ECopy(uint32_t count);
    int GetByte();
    int LookCod(int n);
    int GetCode(int n);

    int ExLoadTree(tSFEntry* entries, int count);
    int ExRead(const tSFEntry* entries, int count);

    void ResetState();

private:
    // Deflate internals.
    int IStored();
    int IFixed(tInflateWork* w);
    int IDynamic(tInflateWork* w);
    static int IBuildTree(const uint8_t* lens, const uint32_t* payload, int n, int root, uint32_t* table,
                          int capacity);
    int ICodes(tInflateWork* w, const uint32_t* lit, int litBits, const uint32_t* dist, int distBits);
    int IBits(int n, uint32_t* value);   // n bits (up to 16) of a Deflate header; 0 when the input ran out
    int NextInputByte();   // -1 at the end of the member's data
    int FillInput();       // refills the input buffer; 0 when nothing is left
    int Refill();          // fills the bit buffer to at least 57 bits while input lasts

    cZipSource* source = nullptr;
    uint8_t* out = nullptr;      // the member's block, also the window
    uint32_t outSize = 0;        // declared uncompressed size
    uint32_t outPos = 0;         // bytes written so far
    int overflow = 0;            // output went past the declared size
    uint64_t remaining = 0;      // compressed bytes not yet read from the source
    uint8_t* inBuf = nullptr;    // read-ahead within the member's compressed data
    uint32_t inPos = 0;
    uint32_t inEnd = 0;
    uint64_t bitBuf = 0;         // buffered bits, least significant first
    int bitCount = 0;
};

inline void cZipDecoder::AddChar(int c)
{
    if (outPos < outSize)
        out[outPos++] = static_cast<uint8_t>(c);
    else
        overflow = 1;
}
