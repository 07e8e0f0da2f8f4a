// Placeholder bodies of the tree passes (definitions, inheritance, checks, sizes, offsets, code):
// each only carries the pass to the node's children. The pass files replace them.
#include "Script/Compiler/TreeNod.h"

// Smallest result of a driver over every present child list, starting at 1.
template <class tDriver>
static int OverChildren(cTreeNod* node, tDriver driver)
{
    int result = 1;
    for (cTreeNod* list : node->m_child)
        if (list) {
            int r = driver(list);
            if (r < result)
                result = r;
            if (r < 0)
                break;
        }
    return result;
}

int cTreeNod::GetDefRec(tUnits* units, int ignored)
{
    return OverChildren(this, [&](cTreeNod* list) { return GetDef(list, units, ignored); });
}

int cTreeNod::GetInheritanceRec(tUnits* units)
{
    return OverChildren(this, [&](cTreeNod* list) { return GetInheritance(list, units); });
}

int cTreeNod::OffsetsRec(tUnits* units)
{
    return OverChildren(this, [&](cTreeNod* list) { return Offsets(list, units); });
}

int cTreeNod::CheckRec(tUnits* units)
{
    int worst = 1;
    for (int i = 0; i < CHILD_COUNT; ++i) {
        m_chlType[i] = m_child[i] ? Check(m_child[i], units) : -51;
        if (m_child[i] && m_chlType[i] < worst)
            worst = m_chlType[i];
    }
    if (worst < 0)
        return worst;
    m_resType = m_type;
    return m_resType;
}

int cTreeNod::FindLocal(int name, int* index, cGlDef** def, cImpTree** imp) { return 0; }

int cTreeNod::FindState(tUnits* units, int name, cGlDef** def) { return 0; }

int cTreeNod::SearchFnc(tUnits* units, const char* name, int* argTypes, int count, cGlDef** def, cImpTree** imp)
{
    return -1;
}

int cTreeNod::OvrCheck(const char* name, int* parTypes, int count, int* latent) { return 1; }

int cTreeNod::HasRet() { return 0; }

int cTreeNod::Sizes(tUnits* units) { return 1; }
