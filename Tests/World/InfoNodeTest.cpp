// Info nodes: the loader over good, short and hostile files, lookups by name and index,
// and the spawn point taken from a node.
#include "Core/File.h"
#include "NodeFile.h"
#include "Support/LogCapture.h"
#include "WorldFixture.h"
#include "World/InfoNodes.h"

#include <cstdlib>
#include <cstring>

namespace {

int Load(cLocation* loc, const std::string& bytes)
{
    // The memory file owns its block.
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    cMemFile f;
    f.Open(block, int(bytes.size()));
    return loc->LoadInfo(&f);
}

class InfoNodeTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        loc = WithLocation();
        ASSERT_NE(loc, nullptr);
    }
    cLocation* loc = nullptr;
};

const std::vector<tNodeSpec> kPath = {{"start", 1, 0, 0, 0, 5}, {"", 2, 10, 0, 0, 6}, {"start", -1, 20, 0, 0, 7}};

TEST_F(InfoNodeTest, LoadsNodesInFileOrderWithTheirFields)
{
    cLogCapture log;
    ASSERT_EQ(Load(loc, NodeFile(kPath)), 1);
    ASSERT_EQ(loc->NodeCount(), 3);
    cInfoNode* n = loc->NodeAt(1);
    EXPECT_EQ(n->name, nullptr) << "an empty name is no name";
    EXPECT_EQ(n->next, 2);
    EXPECT_FLOAT_EQ(n->position.x, 10.0f);
    EXPECT_FLOAT_EQ(n->orientation.z, 30.0f);
    EXPECT_EQ(n->reserved, 7);
    EXPECT_FLOAT_EQ(n->speed, 6.0f);
    EXPECT_EQ(loc->GetNodeID("start"), 0) << "the first of two equal names";
    EXPECT_EQ(loc->GetNodeID("START"), -1) << "names match exactly";
    EXPECT_EQ(loc->GetNodeID(""), -1);
    EXPECT_EQ(loc->GetNodeID(nullptr), -1);
    EXPECT_EQ(loc->FindNode("start"), loc->NodeAt(0));
    EXPECT_EQ(loc->NodeAt(3), nullptr);
    EXPECT_EQ(loc->NodeAt(-1), nullptr);
    EXPECT_NE(log.FileText().find("NodPosition: (20.0, 0.0, 0.0)\n"), std::string::npos);
    EXPECT_NE(log.FileText().find("GAI file ps: 4\n"), std::string::npos);

    // Loading again replaces every node; a count of 0 leaves none.
    ASSERT_EQ(Load(loc, NodeFile({}, 0)), 1);
    EXPECT_EQ(loc->NodeCount(), 0);
    EXPECT_EQ(loc->nodes, nullptr);
}

// Counts and lengths come from the file: what it cannot hold is refused without a crash
// or a huge allocation, and a node cut short keeps the nodes before it.
TEST_F(InfoNodeTest, HostileAndShortFiles)
{
    const std::string good = NodeFile(kPath);
    std::string hugeName = NodeFile({{"a", -1, 0, 0, 0, 1}});
    hugeName[4] = char(0xFF), hugeName[5] = char(0xFF), hugeName[6] = char(0xFF), hugeName[7] = char(0x7F);
    struct {
        const char* what;
        std::string bytes;
        int result;
        int nodesAfter;  // -1: the nodes loaded before stay
    } cases[] = {
        {"empty file", "", 0, -1},
        {"two bytes", std::string("\1\0", 2), 0, -1},
        {"count beyond the file", NodeFile(kPath, 4), 0, -1},
        {"huge count", NodeFile(kPath, 0x7FFFFFFF), 0, -1},
        {"negative count", NodeFile({}, 0) .replace(0, 4, std::string("\xFF\xFF\xFF\xFF", 4)), 1, 0},
        {"name longer than the file", hugeName, 0, 0},
        {"last node cut short", good.substr(0, good.size() - 2), 0, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Load(loc, good), 1);
        cLogCapture log;
        EXPECT_EQ(Load(loc, c.bytes), c.result) << c.what;
        EXPECT_EQ(loc->NodeCount(), c.nodesAfter < 0 ? 3 : c.nodesAfter) << c.what;
    }
    EXPECT_EQ(loc->LoadInfo(nullptr), 0);
}

TEST_F(InfoNodeTest, SpawnFromANode)
{
    ASSERT_EQ(Load(loc, NodeFile(kPath)), 1);
    loc->SetSpawn(1, 2, 3);
    for (int bad : {-1, 3})
        loc->SetIDSpawn(bad);
    loc->SetNodSpawn("nowhere");
    loc->SetNodSpawn(nullptr);
    EXPECT_FLOAT_EQ(loc->spawnPos.x, 1.0f) << "no node, no change";
    EXPECT_EQ(loc->SetIDSpawn(1), 1);
    EXPECT_FLOAT_EQ(loc->spawnPos.x, 10.0f);
    EXPECT_FLOAT_EQ(loc->spawnRot.y, 20.0f);
    EXPECT_EQ(loc->SetNodSpawn("start"), 1);
    EXPECT_FLOAT_EQ(loc->spawnPos.x, 0.0f);
}

}  // namespace
