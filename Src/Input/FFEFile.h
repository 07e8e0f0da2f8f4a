// Force-feedback effect files (".ffe"), a text format of our own; Data/FFE/README.md describes it.
#pragma once
#include "Platform/Input.h"

#include <cstddef>
#include <string>
#include <vector>

enum { FFE_MAX_SIZE = 65536, FFE_MAX_EFFECTS = 64, FFE_MAX_LINE = 256 };

// Parses a whole file. 1 and its effects in file order; 0, no effects and a message naming the line when
// anything in it is wrong: a file is taken whole or not at all.
int ParseFFE(const char* text, size_t size, std::vector<tInpEffect>& effects, std::string& error);

// Reads a file opened directly (named the system's way, '\' allowed). 1 on success; 0 when the file is
// missing (silently) or bad (logged on the INPUT channel).
int ReadFFE(const char* fileName, std::vector<tInpEffect>& effects);
