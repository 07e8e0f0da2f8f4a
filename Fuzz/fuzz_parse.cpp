// Scanner and parser on arbitrary source text: every input ends in a tree or a
// refusal, never a crash, a read past the text or a leak.
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/StrTable.h"
#include "Script/Compiler/TreeNod.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::vector<char> text(size + 2, 0);
    if (size)
        std::memcpy(text.data(), data, size);

    cStrTable ids;
    cStrTable strs;
    ids.AddHash();
    g_idTable = &ids;
    g_strTable = &strs;

    // The scanner alone first, then the parser over the same text.
    g_scriptLine = 1;
    tScanBuffer* b = ScanBuffer(text.data(), static_cast<int>(text.size()));
    while (NextToken()) {
    }
    DeleteScanBuffer(b);

    g_scriptLine = 1;
    g_parseRoot = nullptr;
    g_syntaxError = 0;
    b = ScanBuffer(text.data(), static_cast<int>(text.size()));
    Parser();
    DeleteScanBuffer(b);
    if (g_parseRoot) {
        g_parseRoot->Release();
        delete g_parseRoot;
        g_parseRoot = nullptr;
    }
    g_idTable = nullptr;
    g_strTable = nullptr;
    return 0;
}
