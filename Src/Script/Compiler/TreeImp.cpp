// The parts of the tree and its records that read imported native definitions.
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/TreeNod.h"

bool cGlDef::FindInNativeClass(int classIndex, int name, cImpTree** imp)
{
    return false;
}

int cTreeNod::GetElt(int index, cGlDef* def, cImpTree* imp)
{
    if (def) {
        switch (def->m_cat) {
        case DEF_CLASS:
            return ELT_CLASS;
        case DEF_STATE:
            return ELT_STATE;
        case DEF_FUNCTION:
            return def->m_owner ? ELT_METHOD : ELT_GLFNC;
        case DEF_VARIABLE:
            return ELT_VARIABLE;
        case DEF_PARAMETER:
            return ELT_PARAMETER;
        case DEF_CLASSPAR:
            return ELT_CLASSPAR;
        case DEF_MANAGED:
            return ELT_MANAGED;
        }
    }
    return ELT_NONE;
}

void cTreeNod::DeleteInfTable()
{
    delete g_infTable;
    g_infTable = nullptr;
}

void cTreeNod::ResetInfTable()
{
    DeleteInfTable();
    g_infTable = new cPtrArray<cImpTree>(1, 1);
}
