// Compiles script text through every pass and code generation, and renders intermediate code
// as one line: "OP_PUSH 1; OP_PUSH 2; MAT OP_PLI". The category is named unless it is SYS; an
// argument is shown when the instruction has an operand; a jump shows its target's position
// within the rendered range as "@n".
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Script/Compiler/CodeGen.h"
#include "Support/CompileHarness.h"

class cCodeGenFixture : public ::testing::Test {
protected:
    ~cCodeGenFixture() override { Free(); }

    // 1 when every pass and code generation succeeded, else the negative result.
    int Build(const std::vector<std::string>& sources)
    {
        int r = Passes(sources);
        return r < 0 ? r : Generate();
    }
    // The passes before code generation, on a fresh harness.
    int Passes(const std::vector<std::string>& sources)
    {
        Free();
        harness.reset(new cCompileHarness);
        return harness->Compile(sources);
    }
    int Generate()
    {
        int r = cTreeNod::Compile(harness->root, &harness->units);
        if (r >= 0)
            code = harness->root->m_code;
        else
            CgDiscard();
        return r;
    }
    int Build(const std::string& source) { return Build(std::vector<std::string>{source}); }

    void Free()
    {
        if (code)
            cIntCod::DeleteList(code);
        code = nullptr;
        ResetCodeGen();
        if (g_includeList) {
            for (int i = 0; i <= g_includeList->last; ++i)
                delete g_includeList->items[i];
            delete g_includeList;
            g_includeList = nullptr;
        }
        harness.reset();
        g_codeAllocBudget = -1;
    }

    static std::string Render(const cIntCod* from, const cIntCod* to)
    {
        std::map<const cIntCod*, int> at;
        int i = 0;
        for (const cIntCod* c = from; c; c = c->next) {
            at[c] = i++;
            if (c == to)
                break;
        }
        std::string out;
        for (const cIntCod* c = from; c; c = c->next) {
            if (!out.empty())
                out += "; ";
            if (c->category != CAT_SYS)
                out += std::string(CategoryName(c->category)) + " ";
            out += Mnemonic(c->category, c->opcode);
            if (OperandKind(c->category, c->opcode) != OPD_NONE && !c->target)
                out += " " + std::to_string(c->argument);
            if (c->target)
                out += at.count(c->target) ? " @" + std::to_string(at[c->target]) : " @?";
            if (c == to)
                break;
        }
        return out;
    }
    static std::string Render(const cTreeNod* n) { return n ? Render(n->m_code, n->m_codeEnd) : "<none>"; }

    // The code of the nth function of that name.
    std::string Function(const char* name, int nth = 0) const
    {
        cTreeNod* f = harness->FindNamed(SNT_FNFUL, name, nth);
        if (!f)
            f = harness->FindNamed(SNT_FLFUL, name, nth);
        return Render(f);
    }
    // The code of the nth node of that kind.
    std::string Node(int kind, int nth = 0) const { return Render(harness->Find(kind, nth)); }

    std::string Log() const { return harness->Log(); }

    std::unique_ptr<cCompileHarness> harness;
    cIntCod* code = nullptr;
};

// Follows every path through a function's code and checks the call-stack words each instruction
// pushes and pops: every path must leave the function, and reach each label, with the same
// count, and a return must find exactly its own scopes' words to drop.
class cStackWalk {
public:
    explicit cStackWalk(const cTreeNod* function) : first(function->m_code), last(function->m_codeEnd)
    {
        for (const cIntCod* c = first; c; c = c->next) {
            inside.insert(c);
            if (c == last)
                break;
        }
        Walk(first, 0, 0);
    }

    std::vector<std::string> faults;
    int paths = 0;  // returns and ends reached

private:
    void Fault(const std::string& what, const cIntCod* c, int depth)
    {
        faults.push_back(what + " at " + Mnemonic(c->category, c->opcode) + " depth " + std::to_string(depth));
    }

    void Walk(const cIntCod* c, int depth, int pushed)
    {
        for (; c; c = c->next) {
            if (!inside.count(c))
                return Fault("left the function", c, depth);
            auto seen = depthAt.find(c);
            if (seen != depthAt.end()) {
                if (seen->second != depth)
                    Fault("reached again with " + std::to_string(seen->second), c, depth);
                return;
            }
            depthAt[c] = depth;
            if (depth < 0)
                return Fault("popped below the function's words", c, depth);
            if (c->category == CAT_SYS) {
                switch (c->opcode) {
                case OP_PSTO:
                    depth += 2;
                    break;
                case OP_PPTO:
                    depth -= 2;
                    break;
                case OP_PSST:
                    depth += 3;
                    break;
                case OP_PPST:
                    depth -= 3;
                    break;
                case OP_PSEP:
                case OP_MOVI:
                    depth += 1;
                    break;
                case OP_PPEP:
                case OP_DISI:
                    depth -= 1;
                    break;
                case OP_PSIP:  // the return address, taken by the callee's return or by OP_VSCL
                    depth += 1;
                    break;
                case OP_CALL:
                case OP_EXCL:
                case OP_VSCL:
                    depth -= 1;
                    break;
                case OP_PUSH:
                    pushed = c->argument;
                    break;
                case OP_JMP:
                    return Walk(c->target, depth, pushed);
                case OP_TJZ:
                case OP_TJNZ:
                    Walk(c->target, depth, pushed);
                    break;
                case OPT_BRK:
                case OPT_CNT:
                    return Walk(c->target, depth - pushed, pushed);
                case OP_RET:
                    ++paths;
                    if (depth - c->argument != 0)
                        Fault("return leaves words", c, depth);
                    return;
                case OP_RETA:
                    ++paths;
                    if (depth - 2 - c->argument != 0)
                        Fault("return leaves words", c, depth);
                    return;
                }
            }
            if (c == last) {
                ++paths;
                if (c->opcode != OP_PPIP || depth != 0)
                    Fault("end leaves words", c, depth);
                return;
            }
        }
    }

    const cIntCod* first;
    const cIntCod* last;
    std::set<const cIntCod*> inside;
    std::map<const cIntCod*, int> depthAt;
};
