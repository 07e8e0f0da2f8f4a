// Info-node files made by code: a count, then per node its counted name, next index,
// position, angles (10, 20, 30), a reserved word (7) and speed.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct tNodeSpec {
    std::string name;
    int32_t next;
    float x, y, z;
    float speed;
};

inline void PutWord(std::string& out, const void* v)
{
    uint32_t w;
    std::memcpy(&w, v, 4);
    for (int i = 0; i < 4; ++i)
        out += char((w >> (8 * i)) & 0xFF);
}

inline std::string NodeFile(const std::vector<tNodeSpec>& nodes, int32_t count = -1)
{
    std::string out;
    int32_t n = count >= 0 ? count : int32_t(nodes.size());
    PutWord(out, &n);
    for (const tNodeSpec& s : nodes) {
        int32_t len = int32_t(s.name.size()), reserved = 7;
        PutWord(out, &len);
        out += s.name;
        PutWord(out, &s.next);
        const float f[] = {s.x, s.y, s.z, 10.0f, 20.0f, 30.0f};
        for (float v : f)
            PutWord(out, &v);
        PutWord(out, &reserved);
        PutWord(out, &s.speed);
    }
    return out;
}

