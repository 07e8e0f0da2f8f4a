// The script scanner: turns one source text in memory into the parser's tokens.
#pragma once
#include <cstdint>

struct tScanBuffer;

// Value of the last valued token: identifier index, integer, float bits,
// string-constant index, or 0/1 for false/true.
extern int32_t g_tokenValue;
// Current line, from 1; raised at every LF consumed.
extern int32_t g_scriptLine;
// Identifiers are interned in g_idTable and string constants added to g_strTable
// (StrTable.h); the compiler driver sets both before a scan.

// Makes text the current input. size counts the two NUL bytes that must end it;
// null (and nothing changed) when they are missing. The text stays the caller's.
tScanBuffer* ScanBuffer(char* text, int size);
// Releases the handle (not the text); when it was the current input there is none.
void DeleteScanBuffer(tScanBuffer* handle);
// The next token's number, 0 at the end of the input. Never reports an error:
// what it cannot match comes back as OTHER_CHAR for the parser to reject.
int NextToken();
