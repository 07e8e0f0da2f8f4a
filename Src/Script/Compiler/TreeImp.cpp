// The parts of the tree and its records that read imported native definitions.
#include <cstring>

#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"

// The class's own name matches and yields the class itself; otherwise its members are searched
// through SearchAll.
bool cGlDef::FindInNativeClass(int classIndex, int name, cImpTree** imp)
{
    cImpTree* cls = g_infTable ? g_infTable->Get(classIndex) : nullptr;
    const char* text = g_idTable ? g_idTable->Text(name) : nullptr;
    if (!cls || !text)
        return false;
    if (cls->m_name && std::strcmp(cls->m_name, text) == 0) {
        if (imp)
            *imp = cls;
        return true;
    }
    cImpTree* found = nullptr;
    if (cls->SearchAll(text, &found) < 0)
        return false;
    if (imp)
        *imp = found;
    return true;
}

// An import record is checked first, then the definition record's category, and last the global
// import at index.
int cTreeNod::GetElt(int index, cGlDef* def, cImpTree* imp)
{
    if (imp) {
        switch (imp->m_kind) {
        case IMP_CLASS:
            return ELT_IMPCLASS;
        case IMP_FUNCTION:
            return ELT_IMPFNC;
        default:
            return ELT_IMPVAR;
        }
    }
    if (def) {
        switch (def->m_cat) {
        case DEF_CLASS:
            return ELT_CLASS;
        case DEF_STATE:
            return ELT_STATE;
        case DEF_FUNCTION:
            // Only a function with an owner is a method.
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
    // Neither record: a global imported element by its index.
    cImpTree* global = g_infTable ? g_infTable->Get(index) : nullptr;
    if (!global)
        return ELT_NONE;
    switch (global->m_kind) {
    case IMP_VARIABLE:
        return ELT_GLIMPVAR;
    case IMP_CONSTANT:
        return ELT_GLIMPCONST;
    default:
        return ELT_GLIMPFNC;
    }
}

// Both members simply forward to the global import-table routines.
void cTreeNod::DeleteInfTable() { DeleteImpTable(); }

void cTreeNod::ResetInfTable() { ResetImpTable(); }
