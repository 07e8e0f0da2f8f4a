// Setup the compiler fuzz targets share: the input as scanner text, the name tables, one parsed
// unit and its teardown. Header-only, as every Fuzz/*.cpp is its own target.
#pragma once

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

// The input with two NULs after it: the scanner reads up to the terminator.
inline std::vector<char> Text(const uint8_t* data, size_t size)
{
    std::vector<char> text(size + 2, 0);
    if (size)
        std::memcpy(text.data(), data, size);
    return text;
}

// Identifier and string tables, hooked into the globals for the input's lifetime.
class cTables {
public:
    cTables()
    {
        ids.AddHash();
        g_idTable = &ids;
        g_strTable = &strs;
    }
    ~cTables()
    {
        g_idTable = nullptr;
        g_strTable = nullptr;
    }
    cTables(const cTables&) = delete;
    cTables& operator=(const cTables&) = delete;

    cStrTable ids;
    cStrTable strs;
};

// Scans and parses the text from line 1 with a fresh root; the parser's result.
inline int ParseText(std::vector<char>& text)
{
    g_scriptLine = 1;
    g_parseRoot = nullptr;
    g_syntaxError = 0;
    tScanBuffer* b = ScanBuffer(text.data(), static_cast<int>(text.size()));
    int parsed = Parser();
    DeleteScanBuffer(b);
    return parsed;
}

inline void FreeTree(cTreeNod* root)
{
    if (root) {
        root->Release();
        delete root;
        g_parseRoot = nullptr;
    }
}

// One unit for the tree passes over a fresh class table; the natives are imported before it.
// The destructor frees the tree, the class and import tables and the unit.
class cUnit {
public:
    cUnit() : units(1, 1)
    {
        cTreeNod::ResetClassTable();
        unit = new cFileInfo;
        unit->unit = 0;
        units.Append(unit);
    }
    ~cUnit()
    {
        FreeTree(root);
        cTreeNod::DeleteClassTable();
        DeleteImpTable();
        delete unit;
        units.Clear();
    }
    cUnit(const cUnit&) = delete;
    cUnit& operator=(const cUnit&) = delete;

    // Parses the text as unit 0; true when it parsed cleanly into a tree.
    bool Parse(std::vector<char>& text)
    {
        g_unitCount = 0;
        int parsed = ParseText(text);
        root = g_parseRoot;
        return root && parsed == 0 && !g_syntaxError;
    }

    // Definitions, inheritance, checks and sizes, stopping at the first error.
    bool Passes()
    {
        return cTreeNod::GetDef(root, &units, 0) >= 0 && cTreeNod::GetInheritance(root, &units) >= 0 &&
               cTreeNod::Check(root, &units) >= 0 && cTreeNod::Sizes(&units) >= 0;
    }

    cFileInfo* unit;
    tUnits units;
    cTreeNod* root = nullptr;
};

}  // namespace fuzz
