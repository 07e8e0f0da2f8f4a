// A class manager with every native class registered (the game's included), for the
// runtime tests, and a native class that counts what happens to its objects.
#pragma once
#include "ObjPlayer.h"
#include "Engine/Scripter.h"
#include "Script/Runtime/BaseClass.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Records destructions and calls in one shared journal.
class cProbe : public cBaseClass {
public:
    explicit cProbe(const char* tag = "probe") : tag(tag) {}
    ~cProbe() override { s_journal.push_back(std::string("destroy ") + tag); }
    void Spawn() override { s_journal.push_back(std::string("spawn ") + tag); }
    void Update(float t) override { s_journal.push_back(std::string("update ") + tag + " " + std::to_string(t)); }
    static inline std::vector<std::string> s_journal;
    const char* tag;
};

inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cProbe::s_journal.clear();
        RegisterNativeClasses(RegisterGameClasses);
        g_classManager = new cClassManager;
    }
    void TearDown() override { delete g_classManager; }

    // Class registration, as the runtime's start-up runs it.
    void RegisterExports() { ASSERT_EQ(g_classManager->RegisterClassExports(), 1); }
    // What importing a compiled unit that uses the class does to its table.
    void Import(int classID) { (*g_replicators)[classID]->exportInf->flags |= 1; }

    cClassManager& Manager() { return *g_classManager; }
};
