// The whole compiler on arbitrary source text: parsing, the tree passes, code generation, the
// optimiser, the final code and the memory unit writers. Every input ends in a compiled unit or a
// failed compile, never a crash or a leak.
#include "Core/File.h"
#include "FuzzCommon.h"
#include "Script/Compiler/MemScaner.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/Instructions.h"
#include "Script/ScriptTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct tBytes {
    std::vector<unsigned char> b;
    void I(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(uint32_t(v) >> (8 * i)));
    }
    void Name(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
    void Fnc(const char* name, int32_t ret, int32_t baseId, int32_t index, std::vector<int32_t> params)
    {
        I(int32_t(params.size()));
        I(ret);
        I(int32_t(std::strlen(name)));
        I(baseId);
        I(index);
        I(0);
        Name(name);
        for (int32_t p : params)
            I(p);
    }
};

// The root class with three base functions, a derived class, a global function and variable.
std::vector<unsigned char> Declarations()
{
    tBytes d;
    d.I(1);
    d.I(3), d.I(0), d.I(10), d.I(48), d.I(-1), d.Name("cBaseClass");
    d.Fnc("Update", TYPE_VOID, 0, 0, {});
    d.Fnc("Draw", TYPE_VOID, 1, 1, {});
    d.Fnc("Init", TYPE_VOID, 2, 2, {});
    d.I(1), d.I(1), d.I(11), d.I(200), d.I(0), d.Name("cBaseEntity");
    d.I(TYPE_INT), d.I(8), d.I(48), d.I(0), d.Name("m_health");
    d.Fnc("SetPos", TYPE_VOID, -1, 0, {TYPE_FLOAT, TYPE_FLOAT, TYPE_FLOAT});
    d.I(1), d.I(1);
    d.I(TYPE_INT), d.I(8), d.I(0), d.I(0), d.Name("g_detail");
    d.Fnc("Print", TYPE_VOID, -1, 0, {TYPE_STRING});
    return d.b;
}

// Compiles the text as a one-unit project and writes its unit into memory.
class cFuzzScaner : public cMemScaner {
public:
    int Project(char* text, int length)
    {
        Reset();
        g_idTable = &ids;
        g_strTable = &strs;
        g_unitCount = 0;
        g_parseRoot = nullptr;
        cFileInfo* info = NewUnit("fuzz.prs");
        int ok = BufferScan(text, length) && !g_syntaxError;
        cTreeNod* chain = g_parseRoot;
        g_parseRoot = nullptr;
        if (!ok) {
            if (chain) {
                chain->Release();
                delete chain;
            }
            return 0;
        }
        info->tree = chain;
        info->strCount = strs.Count() - info->strStart;
        ChainTree(chain);
        return Linker() && Save(nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    static std::vector<unsigned char> decl = Declarations();
    cFuzzScaner scaner;
    char* block = static_cast<char*>(std::malloc(decl.size()));
    std::memcpy(block, decl.data(), decl.size());
    cMemFile stream;
    stream.Open(block, int(decl.size()));
    if (!scaner.ImportInf(&stream))
        std::abort();

    std::vector<char> text = fuzz::Text(data, size);
    int count = 0;
    tInstruction* code = nullptr;
    cStrTable* strings = nullptr;
    if (scaner.CompileBuffer(text.data(), int(text.size()), &count, &code, &strings)) {
        // The text's code begins with the prologue.
        if (count < 4 || code[0].code != OP_NPP || code[3].code != OP_PPSA)
            std::abort();
        std::free(code);
    }
    delete strings;

    std::memcpy(text.data(), data, size);
    text[size] = text[size + 1] = 0;
    scaner.Project(text.data(), int(text.size()));
    return 0;
}
