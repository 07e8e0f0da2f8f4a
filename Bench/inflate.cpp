// Our Deflate decoder against zlib's inflate on the same 8 MB, text-like and
// binary-like; both report MB/s (bytes_per_second).
#include "Core/ZipDecoder.h"
#include "Support/ZipFixtures.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <zlib.h>

namespace {

// Each sample decodes to 8 MiB, which is 8,388,608 bytes.
const size_t kSize = 8u << 20;

struct tSample {
    tBytes data;
    tBytes stream;
};

// Each kind is built once on first use: kind 0 is text-like and kind 1 binary-like, both from seed
// 77 and compressed at level 6. Both benchmarks therefore decode the same stream, and because
// Sample is called before the timed loop, building it is never timed.
const tSample& Sample(int kind)
{
    static tSample samples[2];
    tSample& s = samples[kind];
    if (s.data.empty()) {
        s.data = kind ? BinaryLike(kSize, 77) : TextLike(kSize, 77);
        s.stream = ZlibDeflate(s.data, 6);
    }
    return s;
}

void Ours(benchmark::State& state)
{
    const tSample& s = Sample(static_cast<int>(state.range(0)));
    tBytes out(kSize + 1);
    cZipDecoder dec;
    auto decode = [&] {
        cZipMemSource src(s.stream.data(), s.stream.size());
        // Decode reports success as 1. A fresh source on each call starts reading again from the
        // stream's first byte.
        return dec.Decode(&src, static_cast<uint32_t>(s.stream.size()), 8, 0, out.data(), kSize);
    };
    // Every byte is checked once, outside the timing; each timed run checks only the result.
    if (decode() != 1 || memcmp(out.data(), s.data.data(), kSize) != 0)
        state.SkipWithError("decoding gave other bytes");   // and the timed loop does not run
    for (auto _ : state) {
        if (decode() != 1)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Only decoded bytes are counted, so the reported rate is output MB/s.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.SetLabel(state.range(0) ? "binary" : "text");
}

void Zlib(benchmark::State& state)
{
    const tSample& s = Sample(static_cast<int>(state.range(0)));
    tBytes out(kSize + 1);
    for (auto _ : state) {
        z_stream z;
        memset(&z, 0, sizeof z);
        // Window bits of -15 make zlib read raw Deflate data, with no zlib header or checksum and
        // a 32 KB window.
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(s.stream.data());
        z.avail_in = static_cast<uInt>(s.stream.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // A single call with the whole input and output buffer must reach the stream's end, and
        // any other result counts as a failure.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.SetLabel(state.range(0) ? "binary" : "text");
}

}   // namespace

BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Zlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
