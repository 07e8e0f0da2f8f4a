// Fresh identifier and string tables and a script text installed in the scanner,
// the way the compiler driver sets them up for one compile.
#pragma once
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/Lexer.h"

#include <string>

class cScanFixture {
public:
    cScanFixture()
    {
        ids.AddHash();
        g_idTable = &ids;
        g_strTable = &strs;
        g_scriptLine = 1;
    }
    ~cScanFixture()
    {
        DeleteScanBuffer(handle);
        g_idTable = nullptr;
        g_strTable = nullptr;
    }
    cScanFixture(const cScanFixture&) = delete;
    cScanFixture& operator=(const cScanFixture&) = delete;

    // Installs text (the two closing NULs added here) as the current input.
    void Load(const std::string& source)
    {
        DeleteScanBuffer(handle);
        text = source;
        text.append(2, '\0');
        handle = ScanBuffer(&text[0], static_cast<int>(text.size()));
    }

    cStrTable ids;
    cStrTable strs;
    std::string text;
    tScanBuffer* handle = nullptr;
};
