// The driver's listings: its intermediate list and its final code.
#include "Script/Compiler/CodeGen.h"
#include "Script/Compiler/DiskScaner.h"

void cDiskScaner::OutputIntCod(const char* path) { ::OutputIntCod(intCod, path); }

void cDiskScaner::OutputCod(const char* path) { ::OutputCod(code, codeCount, path); }
