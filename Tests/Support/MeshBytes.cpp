/*
 * Builds binary test files as little-endian bytes in a vector. The scalar writers append bytes,
 * and the record writers are built from them. Begin and End bracket a chunk: End patches the
 * chunk's size word once its contents are written. Stream gives a memory file over a copy of the
 * bytes.
 */
#include "Support/MeshBytes.h"

#include <cstdlib>
#include <cstring>

#include "Core/File.h"

cMeshBytes& cMeshBytes::Raw(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
}

cMeshBytes& cMeshBytes::I32(int32_t v)
{
    // The bytes are little-endian whatever the host: 0x01020304 is written as 04 03 02 01.
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return Raw(b, 4);
}

cMeshBytes& cMeshBytes::U16(uint16_t v)
{
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    return Raw(b, 2);
}

cMeshBytes& cMeshBytes::F32(float v)
{
    int32_t i;
    // The float's bit pattern is written as an int32, so it is little-endian too.
    std::memcpy(&i, &v, 4);
    return I32(i);
}

cMeshBytes& cMeshBytes::Padded(const std::string& s)
{
    if (s.empty())
        return I32(0);
    // Rounds up to a multiple of four: 5 characters give 8, and 8 stay 8.
    size_t padded = (s.size() + 3) & ~size_t(3);
    I32((int32_t)padded).Text(s);
    for (size_t i = s.size(); i < padded; ++i)
        bytes.push_back(0);
    return *this;
}

cMeshBytes& cMeshBytes::Header(const char* magic, const char* version)
{
    return Raw(magic, 4).Raw(version, 4).I32(0);
}

cMeshBytes& cMeshBytes::FixedHeader(int32_t kind, int32_t size, char second)
{
    uint8_t tag[4] = {'R', (uint8_t)second, 0, 0};
    return Raw(tag, 4).I32(kind).I32(1).I32(size);
}

cMeshBytes& cMeshBytes::Begin(int32_t kind, char second)
{
    // Records where the chunk header starts. Begin and End nest like brackets, because End takes
    // the most recent start.
    open.push_back(bytes.size());
    return FixedHeader(kind, 0, second);
}

cMeshBytes& cMeshBytes::End()
{
    size_t at = open.back();
    open.pop_back();
    // The size includes the 16-byte header. The size word sits 12 bytes in, after the tag, the
    // kind and the word 1.
    int32_t size = (int32_t)(bytes.size() - at);
    for (int i = 0; i < 4; ++i)
        bytes[at + 12 + i] = (uint8_t)(size >> (8 * i));
    return *this;
}

cMeshBytes& cMeshBytes::UnlitNode(const std::string& shader, const std::vector<float>& xyz,
                                  const std::vector<uint16_t>& idx)
{
    I32(2);
    if (shader.empty())
        I32(0);
    else
        I32((int32_t)shader.size() + 1).Text(shader).Raw("", 1);
    I32((int32_t)(xyz.size() / 3));
    // Any trailing incomplete triple is skipped. Each vertex is 8 floats: the position, the normal
    // 0,0,1 and the uv 0,0.
    for (size_t v = 0; v + 2 < xyz.size(); v += 3)
        F32(xyz[v]).F32(xyz[v + 1]).F32(xyz[v + 2]).F32(0).F32(0).F32(1).F32(0).F32(0);
    I32((int32_t)idx.size());
    for (uint16_t i : idx)
        U16(i);
    return *this;
}

cMeshBytes& cMeshBytes::DummyBase(const std::string& name, float x, float y, float z, uint32_t flags)
{
    Padded(name).F32(x).F32(y).F32(z);
    F32(0).F32(0).F32(1);  // Z axis
    F32(0).F32(1).F32(0);  // Y axis
    return I32(0).F32(0).I32((int32_t)flags);
}

cFile* cMeshBytes::Stream() const
{
    // At least one byte is allocated, so an empty stream still gets a block to open.
    char* block = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    cMemFile* f = new cMemFile;
    f->Open(block, (int)bytes.size());
    return f;
}

void CubeCorners(cMeshBytes& b, float h)
{
    const float c[8][3] = {{h, h, h},  {-h, h, h},  {-h, h, -h}, {h, h, -h},
                           {h, -h, h}, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}};
    for (auto& v : c)
        b.F32(v[0]).F32(v[1]).F32(v[2]);
}
