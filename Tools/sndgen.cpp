// sndgen DATA_DIR: synthesises the game's sounds into DATA_DIR/Sounds as 16-bit mono WAVE
// files: menu blips, guns, an explosion, engine, afterburner and rocket motor loops and a
// streamed music loop. A fixed noise generator makes every run write the same bytes.
// sndgen --zip FILE: writes the sounds that ship inside an archive, under their data folder
// names ("Sounds/..."), into the ".zip" FILE instead; the first form leaves them out.
#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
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

void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 16-bit mono RIFF WAVE file.
std::string WaveBytes(const tSamples& s)
{
    std::string out;
    uint32_t bytes = uint32_t(s.size() * 2);
    out += "RIFF";
    Put32(out, 36 + bytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, bytes);
    for (float x : s)
        Put16(out, uint16_t(int16_t(std::clamp(x, -1.0f, 1.0f) * 32000.0f)));
    return out;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A ".zip" of stored members with their sizes in the local headers, a central directory and its
// end record; time stamps fixed at 1 January 2000.
std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out, central;
    const uint32_t kTime = 0, kDate = (20u << 9) | (1u << 5) | 1u;
    for (const auto& m : members) {
        uint32_t offset = uint32_t(out.size()), crc = Crc32(m.second), size = uint32_t(m.second.size());
        auto header = [&](std::string& to, bool isCentral) {
            Put32(to, isCentral ? 0x02014B50u : 0x04034B50u);
            if (isCentral)
                Put16(to, 20);  // made by
            Put16(to, 10);      // needed to extract: stored
            Put16(to, 0);       // flags
            Put16(to, 0);       // method: stored
            Put16(to, kTime);
            Put16(to, kDate);
            Put32(to, crc);
            Put32(to, size);
            Put32(to, size);
            Put16(to, uint32_t(m.first.size()));
            Put16(to, 0);  // extra
            if (isCentral) {
                Put16(to, 0);  // comment
                Put16(to, 0);  // disk
                Put16(to, 0);  // internal attributes
                Put32(to, 0);  // external attributes
                Put32(to, offset);
            }
            to += m.first;
        };
        header(out, false);
        out += m.second;
        header(central, true);
    }
    uint32_t centralOffset = uint32_t(out.size());
    out += central;
    Put32(out, 0x06054B50u);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(members.size()));
    Put16(out, uint32_t(members.size()));
    Put32(out, uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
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

// The rocket's motor: a hard hiss over a high whine, a loop of whole periods.
tSamples RocketMotor()
{
    cNoise noise(23);
    tSamples s = Make(0.5f, [&](float t) { return noise.Next() * 0.7f + std::sin(kTwoPi * 440 * t) * 0.15f; });
    LowPass(s, 3000);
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
    bool zip = argc == 3 && std::strcmp(argv[1], "--zip") == 0;
    if (argc != 2 && !zip) {
        std::fprintf(stderr, "usage: sndgen DATA_DIR | sndgen --zip FILE\n");
        return 2;
    }
    std::string root = std::string(argv[1]) + "/Sounds";
    if (!zip)
        for (const char* dir : {"", "/Menu", "/Music", "/Ship", "/Fxs", "/Engines"})
            mkdir((root + dir).c_str(), 0777);
    struct tOut {
        const char* name;
        tSamples samples;
        bool inZip;
    } out[] = {
        {"Menu/over.wav", Sweep(0.05f, 1400, 1600, 60, 0.35f), false},
        {"Menu/click.wav", Click(), false},
        {"Menu/error.wav", Sweep(0.25f, 220, 180, 6, 0.5f), false},
        {"Menu/open.wav", Sweep(0.16f, 400, 900, 12, 0.45f), false},
        {"Menu/close.wav", Sweep(0.16f, 900, 400, 12, 0.45f), false},
        {"Menu/select.wav", Sweep(0.07f, 1500, 1500, 40, 0.4f), false},
        {"Music/menuloop.wav", MenuLoop(), false},
        {"Ship/gun.wav", Gun(), false},
        {"Ship/explosion.wav", Explosion(), false},
        // The blast every dying ship plays, from the data folder's "Sounds.zip".
        {"Fxs/explo1.wav", Explosion(), true},
        {"Ship/engine.wav", Engine(), false},
        {"Ship/afterburner.wav", Afterburner(), false},
        {"Engines/rocket.wav", RocketMotor(), false},
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (tOut& o : out) {
        std::string path = root + "/" + o.name;
        if (o.inZip != zip) {
            // A loose copy from an older build would be found before the archive's.
            if (!zip)
                std::remove(path.c_str());
            continue;
        }
        if (zip) {
            members.push_back({std::string("Sounds/") + o.name, WaveBytes(o.samples)});
        } else if (!WriteFile(path, WaveBytes(o.samples))) {
            std::fprintf(stderr, "sndgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (zip && !WriteFile(argv[2], ZipBytes(members))) {
        std::fprintf(stderr, "sndgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
