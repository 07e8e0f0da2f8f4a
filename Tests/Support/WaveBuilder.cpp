/*
 * Builds little-endian RIFF WAVE byte strings for test fixtures. Le16 and Le32 encode integers.
 * Chunk wraps a body with its id and size, and FmtBody and ExtensibleFmtBody produce format
 * bodies. Riff and PcmWave assemble whole files, and Ramp makes the sample bytes.
 */
#include "Support/WaveBuilder.h"

std::string Le16(uint16_t v)
{
    return std::string{(char)(v & 0xFF), (char)(v >> 8)};
}

std::string Le32(uint32_t v)
{
    return Le16((uint16_t)(v & 0xFFFF)) + Le16((uint16_t)(v >> 16));
}

std::string Chunk(const char* id, const std::string& body, bool pad)
{
    // The size field holds the unpadded body length. For example, a 3-byte body gives 4+4+3 bytes
    // plus one pad byte, 12 in all.
    std::string c = std::string(id, 4) + Le32((uint32_t)body.size()) + body;
    if (pad && (body.size() & 1))
        c += '\0';
    return c;
}

std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& extra)
{
    // Block align is channels*bits/8 and the byte rate is rate*align. Two channels of 16 bits at
    // 44100 give align 4 and a byte rate of 176400.
    uint16_t align = (uint16_t)(channels * bits / 8);
    std::string b = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
    // Tag 1 omits the extra-size field, so a PCM body stays 16 bytes.
    if (tag != 1)
        b += Le16((uint16_t)extra.size()) + extra;
    return b;
}

std::string ExtensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits, bool standard)
{
    std::string guid("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // Only byte 13 changes when standard is false.
    if (!standard)
        guid[13] = 0x72;
    return FmtBody(0xFFFE, channels, rate, bits, Le16(bits) + Le32(channels == 1 ? 4 : 3) + Le16(subTag) + guid);
}

std::string Riff(const std::string& chunks)
{
    // The size counts "WAVE" and the chunks, but not the first eight bytes.
    return "RIFF" + Le32((uint32_t)(4 + chunks.size())) + "WAVE" + chunks;
}

std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data)
{
    return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

std::string Ramp(size_t size, uint8_t start)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = (char)(2 + (start + i) % 251);
    return s;
}
