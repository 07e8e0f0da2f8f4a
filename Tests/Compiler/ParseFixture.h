// Parses script text into a tree and writes the tree as one line, for shape checks:
// a name reference is its identifier, an integer its value, a string constant its text
// in quotes; any other node is (KIND name/tip children...), with _ for an empty child
// and {a b} for a list of more than one node.
#pragma once
#include "ScanFixture.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/TreeNod.h"

#include <cstdio>
#include <string>

class cParseFixture : public cScanFixture {
public:
    cParseFixture()
    {
        g_parseRoot = nullptr;
        g_syntaxError = 0;
    }
    ~cParseFixture() { Free(); }

    int Parse(const std::string& source)
    {
        Free();
        g_syntaxError = 0;
        g_scriptLine = 1;
        Load(source);
        return Parser();
    }

    // The file lists of every parse so far, one after another.
    std::string Tree() const { return List(g_parseRoot, " "); }

    void Free()
    {
        if (g_parseRoot) {
            g_parseRoot->Release();
            delete g_parseRoot;
            g_parseRoot = nullptr;
        }
    }

    std::string Name(int idx) const
    {
        const char* t = ids.Text(idx);
        return t ? t : "?" + std::to_string(idx);
    }

    std::string Tip(int tip) const
    {
        switch (tip) {
        case TYP_INT:
            return "int";
        case TYP_FLOAT:
            return "float";
        case TYP_BOOL:
            return "bool";
        case TYP_STRING:
            return "string";
        case TYP_VOID:
            return "void";
        default:
            return Name(tip);
        }
    }

    std::string List(const cTreeNod* head, const char* sep) const
    {
        std::string s;
        for (const cTreeNod* n = head; n; n = n->m_next)
            s += (s.empty() ? "" : sep) + Node(n);
        return s;
    }

    std::string Node(const cTreeNod* n) const
    {
        switch (n->m_kind) {
        case SNT_VARS1:
            return Name(n->m_idx);
        case SNT_INT:
            if (n->m_parent && n->m_parent->m_kind == SNT_FSFUL)
                return Name(n->m_idx);  // the owner class of a native body
            if (n->m_type == TYP_BOOL)
                return n->m_idx ? "true" : "false";
            return std::to_string(n->m_idx);
        case SNT_FLOAT: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%gf", n->m_float);
            return buf;
        }
        case SNT_STRCST:
        case SNT_INCLUD: {
            const char* t = strs.Text(n->m_idx);
            std::string quoted = std::string("\"") + (t ? t : "") + "\"";
            return n->m_kind == SNT_STRCST ? quoted : "(INCLUD " + quoted + ")";
        }
        default:
            break;
        }
        std::string s = "(" + std::string(SNT_NAMES[n->m_kind] + 4);
        if (n->m_idx != -1)
            s += " " + Name(n->m_idx);
        if (n->m_tip != -1)
            s += "/" + Tip(n->m_tip);
        int used = 0;
        for (int i = 0; i < cTreeNod::CHILD_COUNT; ++i)
            if (n->m_child[i])
                used = i + 1;
        for (int i = 0; i < used; ++i) {
            const cTreeNod* c = n->m_child[i];
            if (!c)
                s += " _";
            else if (c->m_next)
                s += " {" + List(c, " ") + "}";
            else
                s += " " + Node(c);
        }
        return s + ")";
    }
};
