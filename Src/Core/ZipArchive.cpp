/*
 * Lists and unpacks the members of ZIP-layout archives and of a variant with scrambled local
 * headers, using the inherited record list and decoders. SetHome opens the file, walks the local
 * headers in order through SeekFirst and SeekNext, records each member's header offset and closes
 * the file. Open reaches ExtractFile, which reopens the file by archivePath and rereads the
 * header. It checks sizes against the data descriptor and, for streamed members, the central
 * directory, then decodes into a zeroed block and checks its CRC. The central directory is read at
 * most once per SetHome into centralSizes.
 */
#include "Core/ZipArchive.h"
#include "Core/Exceptions.h"
#include "Core/FileManager.h"
#include "Core/Log.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Little-endian reads, the order all ZIP fields use; Put16 and Put32 write the same order.
uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads a 32-bit value; 0 when fewer than 4 bytes come back.
int Read32(cFile* f, uint32_t* value)
{
    unsigned char b[4];
    if (f->Read(b, 4) != 4)
        return 0;
    *value = Get32(b);
    return 1;
}

// Feeds the decoders from the archive file.
class cFileSource : public cZipSource {
public:
    explicit cFileSource(cFile* file) : file(file) {}
    // Passes the decoder's reads straight to the archive file at its current position, so
    // ExtractFile must leave the file at the member data first.
    int Read(void* buffer, int count) override { return file->Read(buffer, count); }

private:
    cFile* file;
};

// The most any method can expand one byte of its input (a 13-bit Shrink code
// naming a string of up to 8 KiB); a header claiming more is not believed.
const uint64_t MAX_RATIO = 8192;

cArchive* MakeZip()
{
    return new cZipArchive;
}

cArchive* MakeTVA()
{
    return new cTVAArchive;
}

// Its constructor runs when this file's statics are initialised and hands both factories to the
// file manager; nothing else here calls MakeZip or MakeTVA.
struct tRegister {
    tRegister()
    {
        cFileManager::SetArchiveFactory(cFileManager::FIRST_KIND, &MakeZip);
        cFileManager::SetArchiveFactory(cFileManager::SECOND_KIND, &MakeTVA);
    }
} s_register;

}   // namespace

// b points just past the signature and must hold 26 bytes; the offsets match Write.
void tZipLocalHeader::Parse(const unsigned char* b)
{
    version = Get16(b);
    flags = Get16(b + 2);
    method = Get16(b + 4);
    time = Get16(b + 6);
    date = Get16(b + 8);
    crc = Get32(b + 10);
    compressedSize = Get32(b + 14);
    uncompressedSize = Get32(b + 18);
    nameLength = Get16(b + 22);
    extraLength = Get16(b + 24);
}

void tZipLocalHeader::Write(unsigned char* b) const
{
    Put16(b, version);
    Put16(b + 2, flags);
    Put16(b + 4, method);
    Put16(b + 6, time);
    Put16(b + 8, date);
    Put32(b + 10, crc);
    Put32(b + 14, compressedSize);
    Put32(b + 18, uncompressedSize);
    Put16(b + 22, nameLength);
    Put16(b + 24, extraLength);
}

cZipArchive::cZipArchive() : archiveFile(nullptr)
{
    TRACE_BEGIN("cZipArchive::cZipArchive");
    TRACE_END;
}

cZipArchive::~cZipArchive()
{
    TRACE_BEGIN("cZipArchive::~cZipArchive");
    Release();
    TRACE_END;
}

void cZipArchive::CloseArchiveFile()
{
    TRACE_BEGIN("cZipArchive::CloseArchiveFile");
    delete archiveFile;
    archiveFile = nullptr;
    TRACE_END;
}

void cZipArchive::Release()
{
    TRACE_BEGIN("cZipArchive::Release");
    // The central-directory cache belongs to this archive file, so it is dropped along with the
    // path, and a later SetHome reads it again.
    cArchive::Release();
    CloseArchiveFile();
    ResetState();
    homePath[0] = 0;
    archivePath.clear();
    centralSizes.clear();
    centralRead = false;
    TRACE_END;
}

void cZipArchive::Decript(char*, int)
{
    TRACE_BEGIN("cZipArchive::Decript");
    TRACE_END;
}

uint32_t cZipArchive::GetSignature()
{
    TRACE_BEGIN("cZipArchive::GetSignature");
    return SIG_LOCAL;
    TRACE_END;
}

int cZipArchive::SetHome(const char* path)
{
    TRACE_BEGIN("cZipArchive::SetHome");
    // Returns 1 even when the walk stops early at a bad header; the members before it stay listed.
    if (!path)
        return 0;
    cArchive::SetHome(path);
    archivePath = path;
    CloseArchiveFile();
    archiveFile = new cDiskFile;
    if (!archiveFile->Open(archivePath.c_str(), -1)) {
        CloseArchiveFile();
        return 0;
    }
    centralSizes.clear();
    centralRead = false;
    char name[257];
    int offset = 0;
    // Each record keeps only the header offset; names of up to 256 characters fit the 257-byte
    // buffer with its terminator.
    for (int ok = SeekFirst(name, &offset); ok; ok = SeekNext(name, &offset))
        AddRecord(name, nullptr, offset, std::string());
    // The file is not held between calls; ExtractFile reopens it from archivePath.
    CloseArchiveFile();
    return 1;
    TRACE_END;
}

int cZipArchive::SeekFirst(char* nameBuffer, int* offset)
{
    TRACE_BEGIN("cZipArchive::SeekFirst");
    if (!archiveFile || archiveFile->Seek(0, 0) != 0)
        return 0;
    return SeekNext(nameBuffer, offset);
    TRACE_END;
}

int cZipArchive::ReadDescriptor(uint32_t dataEnd, uint32_t* crc, uint32_t* compressedSize, uint32_t* uncompressedSize)
{
    TRACE_BEGIN("cZipArchive::ReadDescriptor");
    // Up to 20 bytes are read: a 16-byte descriptor with its signature, plus the first 4 bytes
    // after it, which the boundary test looks at.
    const uint32_t fileSize = static_cast<uint32_t>(archiveFile->GetSize());
    unsigned char b[20];
    // Fewer than 12 bytes left after the data means no descriptor fits, for example when dataEnd
    // is at or past the end of the file.
    uint32_t avail = fileSize > dataEnd ? fileSize - dataEnd : 0;
    uint32_t n = avail < 20 ? avail : 20;
    if (n < 12 || archiveFile->Seek(static_cast<int>(dataEnd), 0) != 0 ||
        archiveFile->Read(b, static_cast<int>(n)) != static_cast<int>(n))
        return 0;
    // The descriptor's own signature is optional. A CRC that happens to equal it
    // is told apart by what follows: a header, or the end of the file.
    auto boundary = [&](uint32_t at) {
        if (at == avail)
            return true;
        if (at + 4 > n)
            return false;
        uint32_t s = Get32(b + at);
        return s == GetSignature() || s == SIG_CENTRAL || s == SIG_END || s == SIG_LOCAL;
    };
    int len = 12;
    // Example: with 40 bytes left, a signature-like first word, a central-directory signature at
    // offset 12 and none at 16 mean a 12-byte descriptor whose CRC equals the signature, so len
    // stays 12. With exactly 16 bytes left, boundary(16) holds and len is 16.
    if (Get32(b) == SIG_DESCRIPTOR && n >= 16 && !(boundary(12) && !boundary(16)))
        len = 16;
    // Skips the signature when there is one.
    const unsigned char* d = b + (len - 12);
    *crc = Get32(d);
    *compressedSize = Get32(d + 4);
    *uncompressedSize = Get32(d + 8);
    return len;
    TRACE_END;
}

int cZipArchive::SeekNext(char* nameBuffer, int* offset)
{
    TRACE_BEGIN("cZipArchive::SeekNext");
    if (!archiveFile || !nameBuffer || !offset)
        return 0;
    // The offset reported is that of the signature, which ReadLocal later seeks back to.
    int pos = archiveFile->GetPos();
    if (pos < 0)
        return 0;
    *offset = pos;
    uint32_t sig;
    if (!Read32(archiveFile, &sig) || sig != GetSignature())
        return 0;
    char raw[tZipLocalHeader::SIZE];
    if (archiveFile->Read(raw, tZipLocalHeader::SIZE) != tZipLocalHeader::SIZE)
        return 0;
    Decript(raw, tZipLocalHeader::SIZE);
    tZipLocalHeader h;
    h.Parse(reinterpret_cast<unsigned char*>(raw));
    // A longer name is cut to 256 characters, but the positions below still use the full
    // nameLength.
    int keep = h.nameLength < 256 ? h.nameLength : 256;
    if (archiveFile->Read(nameBuffer, keep) != keep)
        return 0;
    nameBuffer[keep] = 0;

    // Sizes are unsigned and must fit what is left of the file.
    const uint64_t fileSize = static_cast<uint32_t>(archiveFile->GetSize());
    // 30 is the 4-byte signature plus the 26-byte header.
    const uint64_t dataStart = uint64_t(pos) + 30 + h.nameLength + h.extraLength;
    const uint64_t dataEnd = dataStart + h.compressedSize;
    if (dataEnd > fileSize) {
        g_log.Print(LOG_FILEOP, "Archive %s: member %s at %d runs past the end of the file\n", homePath, nameBuffer,
                    pos);
        return 0;
    }
    uint64_t next = dataEnd;
    if (h.flags & FLAG_DESCRIPTOR) {
        // Only a streamed member needs the central directory; otherwise the local compressedSize
        // already marks where the descriptor starts.
        const tZipSizes* central = Streamed(h) ? CentralSizes(static_cast<uint32_t>(pos)) : nullptr;
        if (central && dataStart + central->compressedSize > fileSize) {
            g_log.Print(LOG_FILEOP, "Archive %s: member %s at %d runs past the end of the file\n", homePath,
                        nameBuffer, pos);
            return 0;
        }
        const uint64_t end = central ? dataStart + central->compressedSize : dataEnd;
        uint32_t crc, csize, usize;
        int len = ReadDescriptor(static_cast<uint32_t>(end), &crc, &csize, &usize);
        // A streamed member missing from the central directory is accepted only when its
        // descriptor reads as empty (both sizes 0); otherwise nothing tells where its data ends,
        // and the walk has to stop.
        if (Streamed(h) && !central && !(len && csize == 0 && usize == 0)) {
            g_log.Print(LOG_FILEOP,
                        "Archive %s: member %s has no sizes in its local header and the central directory does not "
                        "list it; it and the members after it cannot be listed\n",
                        homePath, nameBuffer);
            return 0;
        }
        if (!len) {
            g_log.Print(LOG_FILEOP, "Archive %s: member %s lacks its data descriptor\n", homePath, nameBuffer);
            return 0;
        }
        next = end + static_cast<uint32_t>(len);
    }
    // Seek takes an int, so a next member past INT_MAX ends the listing there.
    if (next > INT_MAX || archiveFile->Seek(static_cast<int>(next), 0) != 0)
        return 0;
    return 1;
    TRACE_END;
}

bool cZipArchive::Streamed(const tZipLocalHeader& h)
{
    return (h.flags & FLAG_DESCRIPTOR) && h.compressedSize == 0 && h.uncompressedSize == 0;
}

const tZipSizes* cZipArchive::CentralSizes(uint32_t offset)
{
    TRACE_BEGIN("cZipArchive::CentralSizes");
    // Reading the directory moves the file, so the position SeekNext stands at is restored; a
    // failed restore returns null even when the member is listed.
    if (!centralRead) {
        const int pos = archiveFile->GetPos();
        ReadCentralDirectory();
        centralRead = true;
        if (pos < 0 || archiveFile->Seek(pos, 0) != 0)
            return nullptr;
    }
    auto it = centralSizes.find(offset);
    return it == centralSizes.end() ? nullptr : &it->second;
    TRACE_END;
}

void cZipArchive::ReadCentralDirectory()
{
    TRACE_BEGIN("cZipArchive::ReadCentralDirectory");
    centralSizes.clear();
    // The end record closes the file, followed only by its comment (65535 bytes at most).
    const uint64_t fileSize = static_cast<uint32_t>(archiveFile->GetSize());
    const uint32_t END_SIZE = 22, CENTRAL_SIZE = 46;
    // Example: a 1000-byte file is read whole (tailStart 0) and the scan starts at 978, the last
    // offset where a 22-byte end record fits; a 100000-byte file is read from 100000 − 65557 =
    // 34443.
    const uint64_t tailSize = fileSize < END_SIZE + 65535 ? fileSize : END_SIZE + 65535;
    const uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < END_SIZE || archiveFile->Seek(static_cast<int>(tailStart), 0) != 0 ||
        archiveFile->Read(tail.data(), static_cast<int>(tailSize)) != static_cast<int>(tailSize))
        return;
    const unsigned char* end = nullptr;
    // Scanning from the end picks the record nearest the end of the file whose comment, with its
    // length at offset 20, ends inside the tail.
    for (uint64_t i = tailSize - END_SIZE + 1; i-- > 0;)
        if (Get32(&tail[i]) == SIG_END && i + END_SIZE + Get16(&tail[i + 20]) <= tailSize) {
            end = &tail[i];
            break;
        }
    if (!end) {
        g_log.Print(LOG_FILEOP, "Archive %s: no central directory\n", homePath);
        return;
    }
    const uint64_t endPos = tailStart + (end - tail.data());
    // Offsets 4 and 6 hold the disk numbers, 10 the total entry count, 12 the directory size and
    // 16 its start.
    const uint32_t count = Get16(end + 10), cdSize = Get32(end + 12), cdOffset = Get32(end + 16);
    // One disk only; the directory lies before its end record.
    if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || uint64_t(cdOffset) + cdSize > endPos) {
        g_log.Print(LOG_FILEOP, "Archive %s: its central directory is damaged\n", homePath);
        return;
    }
    const uint64_t cdEnd = uint64_t(cdOffset) + cdSize;
    uint64_t p = cdOffset;
    for (uint32_t i = 0; i < count; i++) {
        unsigned char b[CENTRAL_SIZE];
        uint64_t next = p + CENTRAL_SIZE;
        // Each entry is 46 bytes plus its name, extra and comment lengths (offsets 28, 30, 32).
        // next grows inside the condition, and the whole entry must end within the directory.
        if (next > cdEnd || archiveFile->Seek(static_cast<int>(p), 0) != 0 ||
            archiveFile->Read(b, CENTRAL_SIZE) != static_cast<int>(CENTRAL_SIZE) || Get32(b) != SIG_CENTRAL ||
            (next += uint64_t(Get16(b + 28)) + Get16(b + 30) + Get16(b + 32)) > cdEnd) {
            g_log.Print(LOG_FILEOP, "Archive %s: its central directory is damaged at entry %u\n", homePath, i);
            return;
        }
        // Keyed by the local-header offset at 42, so a repeated offset keeps the last entry's CRC
        // and sizes.
        tZipSizes& s = centralSizes[Get32(b + 42)];
        s.crc = Get32(b + 16);
        s.compressedSize = Get32(b + 20);
        s.uncompressedSize = Get32(b + 24);
        p = next;
    }
    TRACE_END;
}

int cZipArchive::ReadLocal(int offset, tZipLocalHeader* h, char* nameBuffer)
{
    TRACE_BEGIN("cZipArchive::ReadLocal");
    uint32_t sig;
    char raw[tZipLocalHeader::SIZE];
    if (archiveFile->Seek(offset, 0) != 0 || !Read32(archiveFile, &sig) || sig != GetSignature() ||
        archiveFile->Read(raw, tZipLocalHeader::SIZE) != tZipLocalHeader::SIZE)
        return 0;
    Decript(raw, tZipLocalHeader::SIZE);
    h->Parse(reinterpret_cast<unsigned char*>(raw));
    int keep = h->nameLength < 256 ? h->nameLength : 256;
    if (archiveFile->Read(nameBuffer, keep) != keep)
        return 0;
    nameBuffer[keep] = 0;
    const uint64_t dataStart = uint64_t(offset) + 30 + h->nameLength + h->extraLength;
    // Only the local compressedSize is checked here; ExtractFile checks the central sizes of a
    // streamed member itself.
    if (dataStart + h->compressedSize > static_cast<uint32_t>(archiveFile->GetSize()))
        return 0;
    return archiveFile->Seek(static_cast<int>(dataStart), 0) == 0;
    TRACE_END;
}

char* cZipArchive::ExtractFile(int offset, int* size)
{
    TRACE_BEGIN("cZipArchive::ExtractFile");
    if (size)
        *size = 0;
    // Each extraction reopens the file and every path out closes it, so no handle is held between
    // calls.
    CloseArchiveFile();
    archiveFile = new cDiskFile;
    if (!archiveFile->Open(archivePath.c_str(), -1)) {
        CloseArchiveFile();
        return nullptr;
    }
    tZipLocalHeader h;
    char name[257];
    if (!ReadLocal(offset, &h, name)) {
        g_log.Print(LOG_FILEOP, "Archive %s: no member header at %d\n", homePath, offset);
        CloseArchiveFile();
        return nullptr;
    }
    // Encrypted members and methods the decoder lacks are refused without a log line.
    if ((h.flags & FLAG_ENCRYPTED) || !HasMethod(h.method)) {
        CloseArchiveFile();
        return nullptr;
    }
    const uint32_t dataStart = static_cast<uint32_t>(archiveFile->GetPos());
    uint32_t expectedCrc = h.crc;
    if (h.flags & FLAG_DESCRIPTOR) {
        // The local header may leave the CRC to the descriptor, and a streamed
        // member its sizes to the central directory.
        const tZipSizes* central = Streamed(h) ? CentralSizes(static_cast<uint32_t>(offset)) : nullptr;
        if (central) {
            h.compressedSize = central->compressedSize;
            h.uncompressedSize = central->uncompressedSize;
        }
        uint32_t crc = 0, csize = 0, usize = 0;
        // For a member with sizes in its local header, this only checks that the descriptor agrees
        // with them. The CRC is compared with the central directory only when the directory
        // supplied the sizes.
        int len = uint64_t(dataStart) + h.compressedSize <= static_cast<uint32_t>(archiveFile->GetSize())
                      ? ReadDescriptor(dataStart + h.compressedSize, &crc, &csize, &usize)
                      : 0;
        if (!len || csize != h.compressedSize || usize != h.uncompressedSize || (central && crc != central->crc) ||
            archiveFile->Seek(static_cast<int>(dataStart), 0) != 0) {
            g_log.Print(LOG_FILEOP, "Archive %s: member %s disagrees with its data descriptor\n", homePath, name);
            CloseArchiveFile();
            return nullptr;
        }
        expectedCrc = crc;
    }
    const uint64_t usize = h.uncompressedSize;
    // Example: 100 compressed bytes may expand to at most 100 × 8192 + 64 = 819264 bytes; a stored
    // member must keep its size exactly.
    const bool plausible = h.method == M_STORED ? usize == h.compressedSize
                                                : usize <= uint64_t(h.compressedSize) * MAX_RATIO + 64;
    // Keeping usize below INT_MAX keeps usize + 1 and the int size result in range.
    if (usize >= INT_MAX || !plausible) {
        g_log.Print(LOG_FILEOP, "Archive %s: member %s claims an impossible size %u\n", homePath, name,
                    h.uncompressedSize);
        CloseArchiveFile();
        return nullptr;
    }
    // calloc zeroes the block, so the extra byte after the data ends it as a string.
    char* block = static_cast<char*>(calloc(usize + 1, 1));
    if (!block) {
        CloseArchiveFile();
        return nullptr;
    }
    cFileSource source(archiveFile);
    // Decode returns 1 only when exactly uncompressedSize bytes came out. The file is closed
    // first, so both failure paths below free only the block.
    int result = Decode(&source, h.compressedSize, h.method, h.flags, reinterpret_cast<uint8_t*>(block),
                        h.uncompressedSize);
    CloseArchiveFile();
    if (result != 1) {
        g_log.Print(LOG_FILEOP, "Archive %s: member %s is damaged (method %d)\n", homePath, name, h.method);
        free(block);
        return nullptr;
    }
    if (ZipCrc32(0, block, usize) != expectedCrc) {
        g_log.Print(LOG_FILEOP, "Archive %s: member %s fails its CRC check\n", homePath, name);
        free(block);
        return nullptr;
    }
    if (size)
        *size = static_cast<int>(usize);
    return block;
    TRACE_END;
}

cFile* cZipArchive::Open(const char* name)
{
    TRACE_BEGIN("cZipArchive::Open");
    // A negative index means no record; otherwise the record's offset is that of the member's
    // local header.
    int i = FindOnDrive(name);
    if (i < 0)
        return nullptr;
    int size = 0;
    char* block = ExtractFile(records[i]->offset, &size);
    if (!block)
        return nullptr;
    cMemFile* f = new cMemFile;
    // On failure the block is freed here; on success it goes to the memory file.
    if (!f->Open(block, size)) {
        free(block);
        delete f;
        return nullptr;
    }
    return f;
    TRACE_END;
}

// ---------------------------------------------------------------- cTVAArchive

namespace {
// Position-keyed byte mask and a chain through the previous stored byte, so a
// run of equal plain bytes never shows as a run.
inline unsigned char TvaKey(int i)
{
    return static_cast<unsigned char>(0x3D + i * 0x61);
}
// Rotr3 undoes Rotl3: each rotates one byte by three bits, in opposite directions.
inline unsigned char Rotl3(unsigned char v)
{
    return static_cast<unsigned char>((v << 3) | (v >> 5));
}
inline unsigned char Rotr3(unsigned char v)
{
    return static_cast<unsigned char>((v >> 3) | (v << 5));
}
}   // namespace

cTVAArchive::~cTVAArchive()
{
    TRACE_BEGIN("cTVAArchive::~cTVAArchive");
    TRACE_END;
}

uint32_t cTVAArchive::GetSignature()
{
    TRACE_BEGIN("cTVAArchive::GetSignature");
    return SIG_TVA;
    TRACE_END;
}

void cTVAArchive::Decript(char* header, int length)
{
    TRACE_BEGIN("cTVAArchive::Decript");
    // Undoes Encript's steps in reverse order for each byte: rotate right, subtract the previous
    // stored byte, then apply the position key. prev tracks the stored byte, not the result, so
    // each byte depends only on the stored bytes before it.
    unsigned char prev = 0x5A;
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(header[i]);
        header[i] = static_cast<char>(static_cast<unsigned char>(Rotr3(c) - prev) ^ TvaKey(i));
        prev = c;
    }
    TRACE_END;
}

void cTVAArchive::Encript(char* header, int length)
{
    TRACE_BEGIN("cTVAArchive::Encript");
    unsigned char prev = 0x5A;
    for (int i = 0; i < length; i++) {
        unsigned char p = static_cast<unsigned char>(header[i]);
        // The chain uses the stored byte just written, which is what Decript reads back as prev.
        unsigned char c = Rotl3(static_cast<unsigned char>((p ^ TvaKey(i)) + prev));
        header[i] = static_cast<char>(c);
        prev = c;
    }
    TRACE_END;
}
