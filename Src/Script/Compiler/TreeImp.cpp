// The parts of the tree and its records that read imported native definitions.
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/ImportInf.h"
#include "Script/Compiler/StrTable.h"
#include "Script/Compiler/TreeNod.h"

#include <cstring>

bool cGlDef::FindInNativeClass(int classIndex, int name, cImpTree** imp)
{
    cImpTree* cls = g_infTable ? g_infTable->Get(classIndex) : nullptr;
    const char* text = g_idTable ? g_idTable->Text(name) : nullptr;
    if (!cls || !text)
        return false;
    cImpTree* found = cls;
    if (!cls->m_name || std::strcmp(cls->m_name, text) != 0) {
        found = nullptr;
        if (cls->SearchAll(text, &found) < 0 || !found)
            return false;
    }
    if (imp)
        *imp = found;
    return true;
}

int cTreeNod::GetElt(int index, cGlDef* def, cImpTree* imp)
{
    if (imp)
        return imp->m_kind == IMP_CLASS ? ELT_IMPCLASS : imp->m_kind == IMP_FUNCTION ? ELT_IMPFNC : ELT_IMPVAR;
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
        return ELT_NONE;
    }
    cImpTree* global = g_infTable ? g_infTable->Get(index) : nullptr;
    if (global)
        return global->m_kind == IMP_VARIABLE ? ELT_GLIMPVAR
               : global->m_kind == IMP_CONSTANT ? ELT_GLIMPCONST
                                                : ELT_GLIMPFNC;
    return ELT_NONE;
}

void cTreeNod::DeleteInfTable() { DeleteImpTable(); }

void cTreeNod::ResetInfTable() { ResetImpTable(); }
