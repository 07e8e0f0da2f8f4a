// Code generation on whatever arbitrary source text parses and passes the checks into: every
// input ends in an instruction list or an error code, never a crash or a leak.
#include "Script/Compiler/CodeGen.h"
#include "FuzzCommon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The declaration file of a small native world, written the way the runtime writes it.
class cDecl {
public:
    // Writes little-endian whatever the host: 0x01020304 becomes bytes 04 03 02 01.
    void Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    // The length comes first, with no terminator after the characters.
    void Name(const char* s)
    {
        Int(int32_t(std::strlen(s)));
        bytes.insert(bytes.end(), s, s + std::strlen(s));
    }
    // Five counts, in order fncs, vars, name length, size and parent, and then the name bytes.
    void Class(const char* name, int fncs, int vars, int size, int parent)
    {
        Int(fncs);
        Int(vars);
        Int(int32_t(std::strlen(name)));
        Int(size);
        Int(parent);
        bytes.insert(bytes.end(), name, name + std::strlen(name));
    }
    // A count of values follows the index. MAX_SHIPS writes one value, 32.
    void Var(int type, const char* name, int index, std::vector<int32_t> values = {})
    {
        Int(type);
        Int(int32_t(std::strlen(name)));
        Int(index);
        Int(int32_t(values.size()));
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        for (int32_t v : values)
            Int(v);
    }
    // The parameter count leads, and the parameter types trail the name.
    void Fnc(int ret, const char* name, int baseId, int index, int latent, std::vector<int32_t> params = {})
    {
        Int(int32_t(params.size()));
        Int(ret);
        Int(int32_t(std::strlen(name)));
        Int(baseId);
        Int(index);
        Int(latent);
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        for (int32_t p : params)
            Int(p);
    }
    std::vector<uint8_t> bytes;
};

// Each class's function and variable counts match the entries written under it, and so do the
// global counts.
std::vector<uint8_t> NativeWorld()
{
    cDecl d;
    d.Int(1);
    d.Class("cBaseClass", 3, 1, 48, -1);
    d.Var(TYP_FLOAT, "m_lifeTime", 4);
    d.Fnc(TYP_VOID, "Update", 0, 0, 0);
    d.Fnc(TYP_VOID, "Draw", 1, 1, 0);
    d.Fnc(TYP_VOID, "Pause", 2, 2, 1, {TYP_FLOAT});
    d.Class("cBaseEntity", 1, 1, 200, 0);
    d.Var(TYP_INT, "m_health", 48);
    d.Fnc(TYP_VOID, "SetPos", -1, 0, 0, {TYP_FLOAT, TYP_FLOAT, TYP_FLOAT});
    d.Int(1);  // global functions
    d.Int(2);  // global variables and constants
    d.Var(TYP_INT, "g_detail", 0);
    d.Var(TYP_INT, "MAX_SHIPS", 1, {32});
    d.Fnc(TYP_INT, "Random", -1, 0, 0, {TYP_INT, TYP_INT});
    return d.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs larger than 64 KiB are skipped.
    if (size > 1 << 16)
        return 0;
    std::vector<char> text = fuzz::Text(data, size);
    fuzz::cTables tables;
    // The world is built once per process but imported for every input, because cUnit's destructor
    // calls DeleteImpTable.
    static const std::vector<uint8_t> world = NativeWorld();
    cImpReader::ImportInf(world.data(), world.size());
    // Declared after tables, the unit is destroyed first, so the name tables stay hooked while the
    // tree is freed.
    fuzz::cUnit unit;
    // Offsets run only after every pass succeeds, and compilation only after offsets succeed.
    if (unit.Parse(text) && unit.Passes() && cTreeNod::Offsets(unit.root, &unit.units) >= 0) {
        if (cTreeNod::Compile(unit.root, &unit.units) >= 0) {
            // On success the instruction list is freed and code generation reset; a failed compile
            // goes through CgDiscard instead.
            cIntCod::DeleteList(unit.root->m_code);
            ResetCodeGen();
        } else {
            CgDiscard();
        }
    }
    // Include records are freed per input, so nothing carries over to the next one.
    if (g_includeList) {
        for (int i = 0; i <= g_includeList->last; ++i)
            delete g_includeList->items[i];
        delete g_includeList;
        g_includeList = nullptr;
    }
    return 0;
}
