// The interpreter's speed: a counting loop (dispatch, slots, compare, jump) and
// recursive calls (frames and returns).
#include "Script/Instructions.h"
#include "Script/Runtime/VMachine.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Prepends four fixed instructions at indices 0-3, so the body's first instruction sits at index
// 4. Jump and call targets in the bodies are absolute indices that count these four, and each run
// starts at 4 through ExecuteFrom(4).
std::vector<tInstruction> WithPrologue(std::vector<tInstruction> body)
{
    std::vector<tInstruction> code = {{CAT_SYS, OP_NPP, 0}, {CAT_SYS, OP_PESA, 0}, {CAT_SYS, OP_NPP, 0},
                                      {CAT_SYS, OP_PPSA, 0}};
    code.insert(code.end(), body.begin(), body.end());
    return code;
}

void CountingLoop(benchmark::State& st)
{
    // The registration below gives n = 10000. The exit jump at 10 targets 15, the index just past
    // the loop's last instruction.
    const int n = static_cast<int>(st.range(0));
    // F[0] = 0; while (F[0] < n) F[0] += 1;
    std::vector<tInstruction> code = WithPrologue({
        {CAT_SLT, AD_VARS, 0}, {CAT_SYS, OP_PUSH, 0}, {CAT_ASG, OP_AGI, 0},  // 4-6
        {CAT_SLT, AD_VS, 0}, {CAT_SYS, OP_PUSH, n}, {CAT_BIN, OP_LSI, 0},     // 7-9
        {CAT_SYS, OP_TJZ, 15},                                                // 10
        {CAT_SLT, AD_VARS, 0}, {CAT_SYS, OP_PUSH, 1}, {CAT_ASG, OP_PSI, 0},   // 11-13
        {CAT_SYS, OP_JMP, 7},                                                 // 14
    });
    cVMachine vm(128, 128, ".csc", ".prs");
    vm.SetCode(code.data(), static_cast<int>(code.size()));
    vm.GetMainState()->dataStack->SetTop(0);
    for (auto _ : st)
        benchmark::DoNotOptimize(vm.ExecuteFrom(4));
    // Only the eight loop instructions at 7-14 are counted, once per pass, so n = 10000 gives
    // 80,000 items per run. This leaves out the setup at 4-6 and the last pass through 7-10 that
    // leaves the loop.
    st.SetItemsProcessed(st.iterations() * n * 8);
}
BENCHMARK(CountingLoop)->Arg(10000);

// The function starts at 12, the target of every CALL, and indices 4-11 call it once with
// st.range(0). The jump at 11 goes to 1000, past the end of the code, so control does not run on
// into 12. With n = 15 a run makes 1973 calls (2·fib(16) − 1) and computes fib(15) = 610.
void RecursiveCalls(benchmark::State& st)
{
    // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
    std::vector<tInstruction> code = WithPrologue({
        {CAT_SYS, OP_PSST, 0}, {CAT_SYS, OP_PUSH, static_cast<int32_t>(st.range(0))}, {CAT_SYS, OP_MVSP, 1},  // 4-6
        {CAT_SYS, OP_PSIP, 0}, {CAT_SYS, OP_CALL, 12}, {CAT_SYS, OP_PPST, 0}, {CAT_SYS, OP_POP, 0},        // 7-10
        {CAT_SYS, OP_JMP, 1000},                                                                            // 11
        {CAT_SYS, OP_PSTO, 0}, {CAT_SLT, AD_VS, 0}, {CAT_SYS, OP_PUSH, 2}, {CAT_BIN, OP_LSI, 0},          // 12-15
        {CAT_SYS, OP_TJZ, 19}, {CAT_SLT, AD_VS, 0}, {CAT_SYS, OP_RETA, 0},                                 // 16-18
        {CAT_SYS, OP_PSST, 0}, {CAT_SLT, AD_VS, 0}, {CAT_SYS, OP_PUSH, 1}, {CAT_MAT, OP_MII, 0},          // 19-22
        {CAT_SYS, OP_MVSP, 1}, {CAT_SYS, OP_PSIP, 0}, {CAT_SYS, OP_CALL, 12}, {CAT_SYS, OP_PPST, 0},      // 23-26
        {CAT_SYS, OP_PSST, 0}, {CAT_SLT, AD_VS, 0}, {CAT_SYS, OP_PUSH, 2}, {CAT_MAT, OP_MII, 0},          // 27-30
        {CAT_SYS, OP_MVSP, 1}, {CAT_SYS, OP_PSIP, 0}, {CAT_SYS, OP_CALL, 12}, {CAT_SYS, OP_PPST, 0},      // 31-34
        {CAT_MAT, OP_PLI, 0}, {CAT_SYS, OP_RETA, 0}, {CAT_SYS, OP_RET, 0},                                 // 35-37
    });
    cVMachine vm(128, 128, ".csc", ".prs");
    vm.SetCode(code.data(), static_cast<int>(code.size()));
    for (auto _ : st)
        benchmark::DoNotOptimize(vm.ExecuteFrom(4));
}
BENCHMARK(RecursiveCalls)->Arg(15);

}  // namespace
