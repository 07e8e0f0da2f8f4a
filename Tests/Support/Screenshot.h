// Writes a read-back frame (ARGB words, top row first) as a PNG, for looking at.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void WriteScreenshot(const std::string& path, const std::vector<uint32_t>& argb, int width, int height);
