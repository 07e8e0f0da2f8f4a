// Diagnostics of the compiler's passes on the SCRIPTER channel.
#pragma once
#include "Core/PtrArray.h"

class cFileInfo;

// Logs the line for code (unit's output name, line, the identifier's text or the given text) and
// returns code. A null units array uses the one of the last call that passed one.
int ScrError(cPtrArray<cFileInfo>* units, int unitIndex, int code, const char* text, int line,
             int identifierIndex, const char* fileName, int fileLine);

// A driver that deletes its units array calls this, so a later call without one cannot reach it.
void ScrErrorForget(cPtrArray<cFileInfo>* units);
