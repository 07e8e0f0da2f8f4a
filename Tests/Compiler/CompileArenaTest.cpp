#include "Script/Compiler/CompileArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Objects of a pool stay usable after the next compile's Begin until the last of them goes;
// a pool whose objects are all freed serves again from its start; Discard drops the rest.
TEST(CompileArena, PoolsLiveAsLongAsTheirObjects)
{
    cCompileArena arena;
    std::vector<char*> old;
    for (int i = 0; i < 20000; ++i) {  // several chunks
        char* p = static_cast<char*>(arena.Allocate(40));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, 40);
        old.push_back(p);
    }
    arena.Begin();
    char* fresh = static_cast<char*>(arena.Allocate(24));
    ASSERT_NE(fresh, nullptr);
    std::memset(fresh, 0x5A, 24);
    for (size_t i = 0; i < old.size(); ++i) {
        ASSERT_EQ(old[i][39], char(i & 0xFF));
        cCompileArena::Free(old[i], 40);
    }
    EXPECT_EQ(fresh[23], 0x5A);

    // The only object of the current pool goes: the next one takes its place.
    cCompileArena::Free(fresh, 24);
    EXPECT_EQ(arena.Allocate(24), fresh);

    arena.Discard();
    EXPECT_NE(arena.Allocate(8), nullptr);
    EXPECT_EQ(arena.Allocate(0), nullptr);
    EXPECT_EQ(arena.Allocate(size_t(1) << 30), nullptr);
}

}  // namespace
