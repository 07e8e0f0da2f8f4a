// sndgen DATA_DIR: synthesises the game's sounds into DATA_DIR/Sounds as 16-bit mono WAVE
// files: menu blips, guns, an explosion, engine and afterburner loops and a streamed music
// loop. A fixed noise generator makes every run write the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int kRate = 22050;
const float kTwoPi = 6.28318530718f;

class cNoise {
public:
    explicit cNoise(uint32_t seed) : state(seed) {}
    // White noise in [-1, 1).
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 23) - 1.0f;
    }

private:
    uint32_t state;
};

typedef std::vector<float> tSamples;

// Samples of f(t) for the given duration in seconds.
tSamples Make(float seconds, const std::function<float(float)>& f)
{
    tSamples s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = f(float(i) / kRate);
    return s;
}

// A one-pole low-pass over the samples; cutoff in Hz.
void LowPass(tSamples& s, float cutoff)
{
    float a = 1.0f - std::exp(-kTwoPi * cutoff / kRate), y = 0;
    for (float& x : s)
        x = y += a * (x - y);
}

// A sine sweep from f0 to f1 Hz with an exponential decay.
tSamples Sweep(float seconds, float f0, float f1, float decay, float level)
{
    float phase = 0;
    return Make(seconds, [=](float t) mutable {
        float f = f0 + (f1 - f0) * t / seconds;
        phase += kTwoPi * f / kRate;
        return std::sin(phase) * std::exp(-t * decay) * level;
    });
}

bool WriteWave(const std::string& path, const tSamples& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    uint32_t bytes = uint32_t(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float x : s)
        u16(uint16_t(int16_t(std::clamp(x, -1.0f, 1.0f) * 32000.0f)));
    return std::fclose(f) == 0;
}

// Fades the first and last few milliseconds so that a cut never clicks.
void Edges(tSamples& s, float ms)
{
    size_t n = std::min(s.size() / 2, size_t(ms * kRate / 1000));
    for (size_t i = 0; i < n; ++i) {
        float g = float(i) / n;
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

tSamples Click()
{
    cNoise noise(7);
    tSamples s = Make(0.04f, [&](float t) {
        return (std::sin(kTwoPi * 900 * t) * 0.6f + noise.Next() * 0.3f) * std::exp(-t * 120);
    });
    return s;
}

tSamples Gun()
{
    cNoise noise(11);
    tSamples s = Sweep(0.18f, 1800, 250, 18, 0.7f);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += noise.Next() * 0.15f * std::exp(-float(i) / kRate * 40);
    return s;
}

tSamples Explosion()
{
    cNoise noise(13);
    tSamples s = Make(1.4f, [&](float t) { return noise.Next() * std::exp(-t * 3.0f); });
    LowPass(s, 600);
    tSamples rumble = Sweep(1.4f, 70, 35, 2.5f, 0.5f);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = s[i] * 2.2f + rumble[i];
    Edges(s, 5);
    return s;
}

// Loops: whole periods of every tone, and noise blended across the seam.
tSamples Engine()
{
    cNoise noise(17);
    tSamples s = Make(1.0f, [&](float t) {
        float saw = 2.0f * (t * 55.0f - std::floor(t * 55.0f + 0.5f));
        return saw * 0.35f + std::sin(kTwoPi * 110 * t) * 0.2f + noise.Next() * 0.1f;
    });
    LowPass(s, 900);
    return s;
}

tSamples Afterburner()
{
    cNoise noise(19);
    tSamples s = Make(1.0f, [&](float t) {
        return noise.Next() * (0.8f + 0.2f * std::sin(kTwoPi * 6 * t)) + std::sin(kTwoPi * 80 * t) * 0.2f;
    });
    LowPass(s, 1800);
    return s;
}

// Eight seconds of a slow pad: two chords of detuned sines under a soft pulse.
tSamples MenuLoop()
{
    const float chords[2][3] = {{110.0f, 164.81f, 220.0f}, {98.0f, 146.83f, 196.0f}};
    tSamples s = Make(8.0f, [&](float t) {
        int c = t < 4.0f ? 0 : 1;
        float local = std::fmod(t, 4.0f);
        float env = std::min(1.0f, local * 2.0f) * std::min(1.0f, (4.0f - local) * 2.0f);
        float v = 0;
        for (float f : chords[c])
            v += std::sin(kTwoPi * f * t) + 0.5f * std::sin(kTwoPi * f * 1.004f * t);
        float pulse = 0.5f + 0.5f * std::sin(kTwoPi * 0.5f * t);
        return v * 0.09f * (0.4f + 0.6f * env) * (0.7f + 0.3f * pulse);
    });
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sndgen DATA_DIR\n");
        return 2;
    }
    std::string root = std::string(argv[1]) + "/Sounds";
    for (const char* dir : {"", "/Menu", "/Music", "/Ship", "/Fxs"})
        mkdir((root + dir).c_str(), 0777);
    struct tOut {
        const char* name;
        tSamples samples;
    } out[] = {
        {"Menu/over.wav", Sweep(0.05f, 1400, 1600, 60, 0.35f)},
        {"Menu/click.wav", Click()},
        {"Menu/error.wav", Sweep(0.25f, 220, 180, 6, 0.5f)},
        {"Menu/open.wav", Sweep(0.16f, 400, 900, 12, 0.45f)},
        {"Menu/close.wav", Sweep(0.16f, 900, 400, 12, 0.45f)},
        {"Menu/select.wav", Sweep(0.07f, 1500, 1500, 40, 0.4f)},
        {"Music/menuloop.wav", MenuLoop()},
        {"Ship/gun.wav", Gun()},
        {"Ship/explosion.wav", Explosion()},
        // The blast every dying ship plays.
        {"Fxs/explo1.wav", Explosion()},
        {"Ship/engine.wav", Engine()},
        {"Ship/afterburner.wav", Afterburner()},
    };
    for (tOut& o : out) {
        if (!WriteWave(root + "/" + o.name, o.samples)) {
            std::fprintf(stderr, "sndgen: cannot write %s/%s\n", root.c_str(), o.name);
            return 1;
        }
    }
    return 0;
}
