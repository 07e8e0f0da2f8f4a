// Placeholder bodies of the code generation pass: each only carries the pass to the node's
// children. The code generation files replace them.
#include "Script/Compiler/TreeNod.h"
#include "Script/Runtime/Instructions.h"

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

int cTreeNod::CompileRec(tUnits* units)
{
    int r = OverChildren(this, [&](cTreeNod* list) { return Compile(list, units); });
    if (r < 0)
        return r;
    m_code = m_codeEnd = new cIntCod(CAT_SYS, OP_NOP, 0);
    return 1;
}

int cTreeNod::SearchScrFnc(tUnits* units, const char* name, int* parTypes, int count, int* frameSize, int* impClass,
                           cIntCod** entry, cGlDef** scope)
{
    return -1;
}

int cTreeNod::InitAutoTable(tUnits* units) { return 0; }
