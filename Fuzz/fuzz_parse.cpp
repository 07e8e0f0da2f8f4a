// Scanner and parser on arbitrary source text: every input ends in a tree or a
// refusal, never a crash, a read past the text or a leak.
#include "FuzzCommon.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::vector<char> text = fuzz::Text(data, size);
    fuzz::cTables tables;

    // The scanner alone first, then the parser over the same text.
    g_scriptLine = 1;
    tScanBuffer* b = ScanBuffer(text.data(), static_cast<int>(text.size()));
    while (NextToken()) {
    }
    DeleteScanBuffer(b);

    fuzz::ParseText(text);
    fuzz::FreeTree(g_parseRoot);
    return 0;
}
