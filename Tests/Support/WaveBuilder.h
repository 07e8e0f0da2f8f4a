// Byte builders for RIFF WAVE fixtures: chunks, format records, whole files.
#pragma once
#include <cstdint>
#include <string>

std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
// id, size, body and, after an odd body, the pad byte (unless pad is false).
std::string Chunk(const char* id, const std::string& body, bool pad = true);
// A "fmt " chunk body: 16 bytes for PCM; other tags get the extra size and the extra bytes.
std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& extra = "");
// A "fmt " chunk body with the extensible tag: valid bits, channel mask and the sub-format (a plain
// tag in the standard GUID; standard false breaks the GUID).
std::string ExtensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits, bool standard = true);
// "RIFF", the size of what follows, "WAVE", then the chunks.
std::string Riff(const std::string& chunks);
// A PCM wave: fmt then data.
std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data);
// Sample bytes 2 to 252 with a period of 251, so a gap or a repeat shows.
std::string Ramp(size_t size, uint8_t start = 1);
