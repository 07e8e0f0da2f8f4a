// Definitions, inheritance, checks, sizes and offsets on whatever tree arbitrary source text
// parses into: every input ends in a laid-out compile or an error code, never a crash or a leak.
#include "FuzzCommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

char* HeapText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

cImpTree* Imported(uint8_t kind, const char* name, int32_t type, std::vector<int32_t> words = {})
{
    cImpTree* e = new cImpTree;
    e->m_kind = kind;
    e->m_name = HeapText(name);
    e->m_type = type;
    e->m_count = int32_t(words.size());
    if (!words.empty()) {
        e->m_words = static_cast<int32_t*>(std::malloc(words.size() * sizeof(int32_t)));
        std::memcpy(e->m_words, words.data(), words.size() * sizeof(int32_t));
    }
    return e;
}

void AddMember(cPtrArray<cImpTree>*& list, cImpTree* e)
{
    if (!list)
        list = new cPtrArray<cImpTree>(1, 1);
    list->Append(e);
}

// A small native world: the root class with a latent function, a derived class taking an object,
// a class outside the root, and a global of each kind.
void MakeNatives()
{
    ResetImpTable();
    cImpTree* root = Imported(IMP_CLASS, "cBaseClass", TYPE_CLASS);
    root->m_size = 48;
    AddMember(root->m_functions, Imported(IMP_FUNCTION, "Update", TYPE_VOID));
    cImpTree* pause = Imported(IMP_FUNCTION, "Pause", TYPE_VOID, {TYPE_FLOAT});
    pause->m_latent = 1;
    AddMember(root->m_functions, pause);
    AddMember(root->m_variables, Imported(IMP_VARIABLE, "m_lifeTime", TYPE_FLOAT));
    g_infTable->Append(root);
    cImpTree* entity = Imported(IMP_CLASS, "cBaseEntity", TYPE_CLASS);
    entity->m_size = 200;
    entity->m_parent = 0;
    AddMember(entity->m_functions, Imported(IMP_FUNCTION, "Lock", TYPE_INT, {TYP_OBJREF}));
    g_infTable->Append(entity);
    cImpTree* loner = Imported(IMP_CLASS, "cLoner", TYPE_CLASS);
    loner->m_size = 16;
    g_infTable->Append(loner);
    g_infTable->Append(Imported(IMP_VARIABLE, "g_detail", TYPE_INT));
    g_infTable->Append(Imported(IMP_CONSTANT, "MAX_SHIPS", TYPE_INT, {32}));
    g_infTable->Append(Imported(IMP_FUNCTION, "Random", TYPE_INT, {TYPE_INT, TYPE_INT}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::vector<char> text = fuzz::Text(data, size);
    fuzz::cTables tables;
    MakeNatives();
    fuzz::cUnit unit;
    if (unit.Parse(text) && unit.Passes())
        cTreeNod::Offsets(unit.root, &unit.units);
    return 0;
}
