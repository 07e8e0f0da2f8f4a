// Archive files in the ZIP layout: ".zip" files, and ".get" files whose local
// headers are scrambled and carry their own signature. Only the local headers
// are walked; a member is decompressed whole into a memory file when opened.
// The central directory is read only for members written while streaming,
// whose local headers carry no sizes.
#pragma once
#include "Core/Archive.h"
#include "Core/ZipDecoder.h"

#include <cstdint>
#include <map>

// The fields of a 26-byte local header (after the signature).
struct tZipLocalHeader {
    uint16_t version = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    enum { SIZE = 26 };
    void Parse(const unsigned char* bytes);
    void Write(unsigned char* bytes) const;
};

// What the central directory says of a member.
struct tZipSizes {
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
};

class cZipArchive : public cArchive, protected cZipDecoder {
public:
    static constexpr uint32_t SIG_LOCAL = 0x04034b50;        // 50 4B 03 04
    static constexpr uint32_t SIG_DESCRIPTOR = 0x08074b50;   // 50 4B 07 08
    static constexpr uint32_t SIG_CENTRAL = 0x02014b50;
    static constexpr uint32_t SIG_END = 0x06054b50;

    cZipArchive();
    ~cZipArchive() override;

    cFile* Open(const char* name) override;
    int SetHome(const char* path) override;
    void Release() override;

    // A new malloc'd block of the member's uncompressed size plus a 0 byte,
    // or null when the member cannot be opened. The size goes to *size.
    virtual char* ExtractFile(int offset, int* size);
    // Turns the stored local header into a plain one; nothing for the ZIP kind.
    virtual void Decript(char* header, int length);
    virtual uint32_t GetSignature();
    // Reads the member at the current position: its offset and name (257
    // characters); 1 while members last, 0 at the end or on a bad header.
    virtual int SeekNext(char* nameBuffer, int* offset);
    virtual int SeekFirst(char* nameBuffer, int* offset);

protected:
    // Reads the data descriptor after a member's data; its length (12 or 16) or 0.
    int ReadDescriptor(uint32_t dataEnd, uint32_t* crc, uint32_t* compressedSize, uint32_t* uncompressedSize);
    // Reads signature and header at offset and leaves the file at the member data.
    int ReadLocal(int offset, tZipLocalHeader* header, char* nameBuffer);
    void CloseArchiveFile();
    // A local header with flag bit 3 and no sizes: the member was streamed.
    static bool Streamed(const tZipLocalHeader& h);
    // The central directory's sizes of the member whose local header is at the
    // offset; the directory is read on first use. Null when it does not list it.
    const tZipSizes* CentralSizes(uint32_t offset);
    void ReadCentralDirectory();

    cDiskFile* archiveFile;
    // The whole path of the archive file: the home path keeps only 255 characters.
    std::string archivePath;
    // Keyed by local-header offset; filled once per mounting.
    std::map<uint32_t, tZipSizes> centralSizes;
    bool centralRead = false;
};

// The system's own archive kind: signature "GETF", local headers scrambled.
class cTVAArchive : public cZipArchive {
public:
    ~cTVAArchive() override;
    void Decript(char* header, int length) override;
    uint32_t GetSignature() override;

    static constexpr uint32_t SIG_TVA = 0x46544547;   // 47 45 54 46
    // The inverse of Decript, for the tools that write such archives.
    static void Encript(char* header, int length);
};
