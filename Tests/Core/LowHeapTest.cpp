#include "Platform/LowHeap.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>
#include <vector>

// AddressSanitizer's heap lies above 4 GiB: the sanitizer tree runs no code that converts.
#if defined(__SANITIZE_ADDRESS__)
#define ZD_HEAP_IS_HIGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_HEAP_IS_HIGH 1
#endif
#endif

// Every heap block must convert to a 32-bit word, from any thread, after large allocations.
TEST(LowHeap, LargeAllocationsFromTwoThreadsStayBelow4GiB)
{
#ifdef ZD_HEAP_IS_HIGH
    GTEST_SKIP() << "AddressSanitizer's heap is high; the plain build runs this test";
#endif
    ASSERT_TRUE(LowHeapActive());
    const size_t block = 48u << 20;  // 48 MiB, well above the default mmap threshold
    const int perThread = 12;        // 2 x 12 x 48 MiB = 1152 MiB in all
    std::vector<void*> blocks[2];
    auto work = [&](int t) {
        for (int i = 0; i < perThread; ++i) {
            void* p = std::malloc(block);
            ASSERT_NE(p, nullptr);
            blocks[t].push_back(p);
            char* small = new char[100];
            EXPECT_EQ(WordToPtr<char>(PtrToWord(small)), small);
            delete[] small;
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (auto& list : blocks)
        for (void* p : list) {
            EXPECT_EQ(WordToPtr(PtrToWord(p)), p);
            std::free(p);
        }
}

TEST(LowHeap, CodeAndGlobalsLieLow)
{
    static int global;
    EXPECT_LT(reinterpret_cast<uintptr_t>(&global), 0x100000000ull);
    EXPECT_LT(reinterpret_cast<uintptr_t>(&LowHeapActive), 0x100000000ull);
}

TEST(LowHeapDeathTest, HighPointerStopsTheProgram)
{
    int onStack = 0;  // the stack lies high: converting it must stop the program
    EXPECT_DEATH(PtrToWord(&onStack), "does not fit a 32-bit script word");
}
