// Mesh and animation files written byte by byte, independently of the engine's writer, for the
// reader's tests and the fuzz corpus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cFile;

class cMeshBytes {
public:
    std::vector<uint8_t> bytes;

    cMeshBytes& Raw(const void* p, size_t n);
    cMeshBytes& I32(int32_t v);
    cMeshBytes& U16(uint16_t v);
    cMeshBytes& F32(float v);
    cMeshBytes& Text(const std::string& s) { return Raw(s.data(), s.size()); }
    // int32 count including zero padding to four, then the bytes; "" writes count 0.
    cMeshBytes& Padded(const std::string& s);
    // "ZDME" or "ZDMO", the version and the reserved word.
    cMeshBytes& Header(const char* magic = "ZDME", const char* version = "0004");

    // Opens a chunk (or level sub-chunk with second 'L'): its size is patched by End.
    cMeshBytes& Begin(int32_t kind, char second = 'M');
    cMeshBytes& End();
    // A chunk header with the given size, not patched.
    cMeshBytes& FixedHeader(int32_t kind, int32_t size, char second = 'M');

    // One unlit (kind 2) node: shader name (may be empty), positions of the vertices (normal 0,0,1,
    // uv 0), and the indices.
    cMeshBytes& UnlitNode(const std::string& shader, const std::vector<float>& xyz, const std::vector<uint16_t>& idx);
    // A base dummy record without its kind word and without tracks.
    cMeshBytes& DummyBase(const std::string& name, float x, float y, float z, uint32_t flags = 0);

    size_t Size() const { return bytes.size(); }
    // A new memory stream over a copy of the bytes (the caller deletes it).
    cFile* Stream() const;

private:
    std::vector<size_t> open;
};

// A unit cube's corners as BOUND wants them: 0 the maximum, 6 the minimum.
void CubeCorners(cMeshBytes& b, float half);
