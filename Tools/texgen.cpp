// texgen DATA_DIR: paints the game's textures into DATA_DIR/Textures as PNG files: the sky
// box faces (stars over a nebula), the menu and HUD atlases, the loading screens and the logo,
// panel-lined hull and other surfaces, and the effect sprites. Everything is computed from
// fixed seeds, so every run writes the same bytes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct tColour {
    float r, g, b, a;
};

tColour Mix(tColour x, tColour y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

class cImage {
public:
    cImage(int w, int h, tColour fill = {0, 0, 0, 1}) : width(w), height(h), pixels(size_t(w) * h, fill) {}

    tColour& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    // Every pixel from f(x, y).
    template <class F>
    void Paint(F f)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                At(x, y) = f(x, y);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Paints c over the pixel with coverage a.
    void Blend(int x, int y, tColour c, float a)
    {
        if (!Inside(x, y))
            return;
        tColour& p = At(x, y);
        a = std::clamp(a * c.a, 0.0f, 1.0f);
        p = {p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a, std::max(p.a, a)};
    }
    void Add(int x, int y, tColour c)
    {
        if (!Inside(x, y))
            return;
        tColour& p = At(x, y);
        p = {p.r + c.r, p.g + c.g, p.b + c.b, std::max(p.a, c.a)};
    }
    void Rect(int x0, int y0, int x1, int y1, tColour c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Blend(x, y, c, 1.0f);
    }
    void Frame(int x0, int y0, int x1, int y1, int t, tColour c)
    {
        Rect(x0, y0, x1, y0 + t, c);
        Rect(x0, y1 - t, x1, y1, c);
        Rect(x0, y0, x0 + t, y1, c);
        Rect(x1 - t, y0, x1, y1, c);
    }
    // Text in the built-in quad font, scaled up from its 7-pixel glyphs.
    void Text(float x, float y, const char* text, float scale, tColour c)
    {
        static char buffer[64 * 1024];
        int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
        const float* v = reinterpret_cast<const float*>(buffer);
        for (int q = 0; q < quads; ++q, v += 16) {
            int x0 = int(x + v[0] * scale), y0 = int(y + v[1] * scale);
            int x1 = int(x + v[8] * scale), y1 = int(y + v[9] * scale);
            Rect(x0, y0, x1, y1, c);
        }
    }
    float TextWidth(const char* text, float scale) { return stb_easy_font_width(const_cast<char*>(text)) * scale; }

    bool Save(const std::string& path) const
    {
        std::vector<uint8_t> bytes(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const tColour& p = pixels[i];
            bytes[i * 4 + 0] = uint8_t(std::clamp(p.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 1] = uint8_t(std::clamp(p.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 2] = uint8_t(std::clamp(p.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            bytes[i * 4 + 3] = uint8_t(std::clamp(p.a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        return stbi_write_png(path.c_str(), width, height, 4, bytes.data(), width * 4) != 0;
    }

    int width, height;

private:
    std::vector<tColour> pixels;
};

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Random(uint32_t x, uint32_t y, uint32_t seed)
{
    return float(Hash(x, y, seed) & 0xFFFFFF) / float(0x1000000);
}

// Smooth value noise on a lattice of the given period (wraps), summed over octaves.
float Noise(float x, float y, int period, uint32_t seed)
{
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto at = [&](int ix, int iy) {
        return Random(uint32_t((ix % period + period) % period), uint32_t((iy % period + period) % period), seed);
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

float Fbm(float u, float v, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, total = 0;
    int period = 4;
    for (int o = 0; o < octaves; ++o, amp *= 0.5f, period *= 2) {
        sum += Noise(u * period, v * period, period, seed + o) * amp;
        total += amp;
    }
    return sum / total;
}

void Stars(cImage& img, uint32_t seed, int count)
{
    for (int i = 0; i < count; ++i) {
        int x = int(Random(i, 1, seed) * img.width), y = int(Random(i, 2, seed) * img.height);
        float b = 0.3f + 0.7f * std::pow(Random(i, 3, seed), 3.0f);
        float tint = Random(i, 4, seed);
        tColour c = Mix({1.0f, 0.85f, 0.7f, 1}, {0.7f, 0.8f, 1.0f, 1}, tint);
        img.Add(x, y, {c.r * b, c.g * b, c.b * b, 1});
        if (b > 0.85f)
            for (int d = -1; d <= 1; d += 2) {
                img.Add(x + d, y, {c.r * b * 0.35f, c.g * b * 0.35f, c.b * b * 0.35f, 1});
                img.Add(x, y + d, {c.r * b * 0.35f, c.g * b * 0.35f, c.b * b * 0.35f, 1});
            }
    }
}

// A starfield picture (the loading screens): a nebula of the given strength, then the stars.
cImage Starfield(uint32_t seed, float nebula)
{
    cImage img(256, 256);
    img.Paint([&](int x, int y) {
        float u = x / 256.0f, v = y / 256.0f;
        float n = Fbm(u, v, 5, seed);
        float cloud = std::clamp((n - 0.45f) * 2.5f, 0.0f, 1.0f) * nebula;
        float hue = Fbm(u + 0.3f, v + 0.7f, 3, seed + 17);
        tColour c = Mix({0.35f, 0.1f, 0.45f, 1}, {0.1f, 0.3f, 0.5f, 1}, hue);
        return tColour{0.01f + c.r * cloud, 0.01f + c.g * cloud, 0.03f + c.b * cloud, 1};
    });
    Stars(img, seed + 99, 260);
    return img;
}

struct tDir {
    float x, y, z;
};

float Random3(int x, int y, int z, uint32_t seed)
{
    return Random(uint32_t(x) * 73856093u ^ uint32_t(z) * 83492791u, uint32_t(y), seed);
}

// Smooth value noise in space, summed over octaves: the sky is one function of the direction,
// so the cube's faces agree wherever they meet.
float Fbm3(tDir p, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, total = 0, scale = 2.5f;
    for (int o = 0; o < octaves; ++o, amp *= 0.5f, scale *= 2.0f) {
        float x = p.x * scale + 17.0f, y = p.y * scale + 17.0f, z = p.z * scale + 17.0f;
        int x0 = int(std::floor(x)), y0 = int(std::floor(y)), z0 = int(std::floor(z));
        float fx = x - x0, fy = y - y0, fz = z - z0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        fz = fz * fz * (3 - 2 * fz);
        float c[2][2];
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                float a = Random3(x0, y0 + j, z0 + k, seed + o), b = Random3(x0 + 1, y0 + j, z0 + k, seed + o);
                c[j][k] = a + (b - a) * fx;
            }
        float near = c[0][0] + (c[1][0] - c[0][0]) * fy, far = c[0][1] + (c[1][1] - c[0][1]) * fy;
        sum += (near + (far - near) * fz) * amp;
        total += amp;
    }
    return sum / total;
}

// The sky box's faces in its order (+x, -x, +y, -y, +z, -z): the direction at texture (0, 0)
// and the directions in which u and v grow, as the sky box lays its texture coordinates.
const tDir kFaceFrame[6][3] = {
    {{1, -1, 1}, {0, 0, -1}, {0, 1, 0}},  {{-1, -1, -1}, {0, 0, 1}, {0, 1, 0}}, {{1, 1, 1}, {0, 0, -1}, {-1, 0, 0}},
    {{1, -1, 1}, {-1, 0, 0}, {0, 0, -1}}, {{-1, -1, 1}, {1, 0, 0}, {0, 1, 0}},  {{1, -1, -1}, {-1, 0, 0}, {0, 1, 0}},
};

tDir FacePoint(int face, float u, float v)
{
    const tDir* f = kFaceFrame[face];
    return {f[0].x + 2 * (u * f[1].x + v * f[2].x), f[0].y + 2 * (u * f[1].y + v * f[2].y),
            f[0].z + 2 * (u * f[1].z + v * f[2].z)};
}

tDir Unit(tDir d)
{
    float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / l, d.y / l, d.z / l};
}

// The nebula's colour in a direction: thickest towards +x, thinnest towards +z.
tColour SkyAt(tDir d, uint32_t seed)
{
    float strength = d.x * d.x * (d.x > 0 ? 1.0f : 0.6f) + d.y * d.y * (d.y > 0 ? 0.8f : 0.7f) +
                     d.z * d.z * (d.z > 0 ? 0.4f : 0.5f);
    float cloud = std::clamp((Fbm3(d, 5, seed) - 0.45f) * 2.5f, 0.0f, 1.0f) * strength;
    float hue = Fbm3({d.x + 0.3f, d.y + 0.7f, d.z}, 3, seed + 17);
    tColour c = Mix({0.35f, 0.1f, 0.45f, 1}, {0.1f, 0.3f, 0.5f, 1}, hue);
    return tColour{0.01f + c.r * cloud, 0.01f + c.g * cloud, 0.03f + c.b * cloud, 1};
}

// The six sky box faces: the nebula, then stars scattered over the whole sphere, each drawn on
// the face it lies in.
std::vector<cImage> SkyFaces(uint32_t seed)
{
    const int size = 256;
    std::vector<cImage> faces;
    for (int f = 0; f < 6; ++f) {
        faces.emplace_back(size, size);
        faces.back().Paint([&](int x, int y) {
            return SkyAt(Unit(FacePoint(f, (x + 0.5f) / size, (y + 0.5f) / size)), seed);
        });
    }
    const int count = 6 * 260;
    for (int i = 0; i < count; ++i) {
        // A uniform direction: z and the angle about it.
        float z = Random(i, 5, seed) * 2 - 1, a = Random(i, 6, seed) * 6.2831853f, r = std::sqrt(1 - z * z);
        tDir d = {r * std::cos(a), r * std::sin(a), z};
        float b = 0.3f + 0.7f * std::pow(Random(i, 3, seed), 3.0f);
        tColour c = Mix({1.0f, 0.85f, 0.7f, 1}, {0.7f, 0.8f, 1.0f, 1}, Random(i, 4, seed));
        for (int f = 0; f < 6; ++f) {
            const tDir* fr = kFaceFrame[f];
            // The face's outward axis is the one neither u nor v runs along.
            tDir n = {fr[0].x * (fr[1].x == 0 && fr[2].x == 0), fr[0].y * (fr[1].y == 0 && fr[2].y == 0),
                      fr[0].z * (fr[1].z == 0 && fr[2].z == 0)};
            float along = d.x * n.x + d.y * n.y + d.z * n.z;
            if (along <= 0)
                continue;
            tDir p = {d.x / along - fr[0].x, d.y / along - fr[0].y, d.z / along - fr[0].z};
            float u = (p.x * fr[1].x + p.y * fr[1].y + p.z * fr[1].z) * 0.5f;
            float v = (p.x * fr[2].x + p.y * fr[2].y + p.z * fr[2].z) * 0.5f;
            if (u < 0 || u >= 1 || v < 0 || v >= 1)
                continue;
            int x = int(u * size), y = int(v * size);
            faces[f].Add(x, y, {c.r * b, c.g * b, c.b * b, 1});
            if (b > 0.85f)
                for (int k = -1; k <= 1; k += 2) {
                    faces[f].Add(x + k, y, {c.r * b * 0.35f, c.g * b * 0.35f, c.b * b * 0.35f, 1});
                    faces[f].Add(x, y + k, {c.r * b * 0.35f, c.g * b * 0.35f, c.b * b * 0.35f, 1});
                }
        }
    }
    return faces;
}

// A soft round sprite: brightness falls from the centre by the power given.
cImage Radial(int size, tColour c, float power)
{
    cImage img(size, size, {c.r, c.g, c.b, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            img.At(x, y).a = std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), power);
        }
    return img;
}

// A menu panel: dark glass with a bright rim and a corner accent.
void Panel(cImage& img, int x0, int y0, int x1, int y1, tColour fill, tColour rim)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float t = float(y - y0) / float(y1 - y0);
            img.At(x, y) = Mix(fill, {fill.r * 0.5f, fill.g * 0.5f, fill.b * 0.6f, fill.a}, t);
        }
    img.Frame(x0, y0, x1, y1, 2, rim);
    img.Rect(x0 + 4, y0 + 4, x0 + 20, y0 + 6, rim);
    img.Rect(x1 - 20, y1 - 6, x1 - 4, y1 - 4, rim);
}

cImage MenuAtlas()
{
    cImage img(256, 256, {0, 0, 0, 0});
    const tColour rim = {0.45f, 0.75f, 1.0f, 1}, hot = {1.0f, 0.85f, 0.4f, 1};
    Panel(img, 0, 0, 128, 32, {0.08f, 0.14f, 0.24f, 0.85f}, rim);
    Panel(img, 128, 0, 256, 32, {0.2f, 0.3f, 0.45f, 0.95f}, hot);
    // Check boxes, off and on.
    Panel(img, 4, 36, 28, 60, {0.05f, 0.08f, 0.14f, 0.9f}, rim);
    Panel(img, 36, 36, 60, 60, {0.05f, 0.08f, 0.14f, 0.9f}, rim);
    img.Rect(42, 42, 54, 54, hot);
    // Slider knob: a bright diamond.
    for (int y = 32; y < 64; ++y)
        for (int x = 64; x < 96; ++x) {
            float d = std::abs(x - 79.5f) + std::abs(y - 47.5f);
            if (d < 14)
                img.At(x, y) = d > 11 ? rim : tColour{0.3f, 0.5f, 0.8f, 1};
        }
    // Cursor: an arrow with its tip at the top left.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < 16; ++x) {
            bool edge = x == 0 || x == y * 2 / 3 || y == 23;
            img.At(96 + x, 32 + y) = edge ? tColour{0.1f, 0.1f, 0.2f, 1} : tColour{0.9f, 0.95f, 1.0f, 1};
        }
    // Slider track.
    img.Rect(128, 44, 256, 52, {0.1f, 0.18f, 0.3f, 0.9f});
    img.Frame(128, 44, 256, 52, 1, rim);
    // Page panel and text box.
    Panel(img, 0, 64, 256, 192, {0.03f, 0.06f, 0.12f, 0.82f}, rim);
    for (int y = 70; y < 186; y += 4)
        img.Rect(6, y, 250, y + 1, {0.2f, 0.35f, 0.6f, 0.08f});
    Panel(img, 0, 192, 256, 256, {0.01f, 0.02f, 0.05f, 0.75f}, {0.25f, 0.4f, 0.6f, 1});
    return img;
}

cImage HudAtlas()
{
    cImage img(256, 256, {0, 0, 0, 0});
    const tColour green = {0.4f, 1.0f, 0.5f, 1};
    // Reticle in the top-left 64 x 64.
    for (int a = 0; a < 360; ++a) {
        float r = a * 3.14159265f / 180.0f;
        img.Blend(int(32 + std::cos(r) * 20), int(32 + std::sin(r) * 20), green, 1.0f);
    }
    img.Rect(31, 4, 33, 18, green);
    img.Rect(31, 46, 33, 60, green);
    img.Rect(4, 31, 18, 33, green);
    img.Rect(46, 31, 60, 33, green);
    // Target frame corners, a gauge bar and the radar disc.
    img.Frame(64, 0, 128, 64, 2, green);
    img.Rect(80, 0, 112, 64, {0, 0, 0, 0});
    img.Rect(64, 16, 128, 48, {0, 0, 0, 0});
    img.Frame(128, 0, 256, 16, 1, green);
    img.Rect(130, 2, 254, 14, {0.3f, 0.8f, 0.4f, 0.7f});
    // The gauge's empty track below it: the outline over a faint fill.
    img.Rect(129, 17, 255, 31, {0.3f, 0.8f, 0.4f, 0.15f});
    img.Frame(128, 16, 256, 32, 1, green);
    // White marks, coloured where they are drawn: the lead marker (a diamond round a dot) and a
    // patch that the target arrow is cut from.
    const tColour white = {1, 1, 1, 1};
    for (int y = 32; y < 64; ++y)
        for (int x = 128; x < 160; ++x) {
            float d = std::abs(x - 143.5f) + std::abs(y - 47.5f);
            if ((d > 10.5f && d < 13.5f) || d < 2.5f)
                img.Blend(x, y, white, 1.0f);
        }
    img.Rect(160, 32, 192, 48, white);
    cImage disc = Radial(128, {0.2f, 0.6f, 0.3f, 1}, 0.3f);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            img.At(x, 128 + y) = {0.1f, 0.4f, 0.2f, disc.At(x, y).a * 0.6f};
    for (int a = 0; a < 720; ++a) {
        float r = a * 3.14159265f / 360.0f;
        img.Blend(int(64 + std::cos(r) * 62), int(192 + std::sin(r) * 62), green, 1.0f);
    }
    return img;
}

// A loading screen: the sky, a horizon glow and the words.
cImage Screen(uint32_t seed, const char* title, const char* subtitle, tColour glow)
{
    cImage img = Starfield(seed, 0.8f);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            float d = std::abs(y - 170.0f) / 60.0f;
            float g = std::exp(-d * d) * 0.5f;
            img.Add(x, y, {glow.r * g, glow.g * g, glow.b * g, 1});
        }
    float scale = 2.0f;
    img.Text((256 - img.TextWidth(title, scale)) / 2, 80, title, scale, {1, 1, 1, 1});
    img.Text((256 - img.TextWidth(subtitle, 1.0f)) / 2, 110, subtitle, 1.0f, {0.7f, 0.85f, 1, 1});
    return img;
}

cImage Logo()
{
    cImage img(64, 64, {0, 0, 0, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = x - 31.5f, dy = y - 31.5f, d = std::sqrt(dx * dx + dy * dy);
            if (d < 30 && d > 26)
                img.At(x, y) = {0.45f, 0.75f, 1.0f, 1};
            // A chevron pointing up.
            float cx = std::abs(dx);
            if (d < 26 && dy > -16 + cx * 0.9f && dy < -8 + cx * 0.9f && cx < 18)
                img.At(x, y) = {1.0f, 0.85f, 0.4f, 1};
        }
    img.Text(20, 36, "ZD", 1.6f, {0.9f, 0.95f, 1, 1});
    return img;
}

// The console's panel, stretched over the top of the screen: a dark blue glass that lets the
// scene show through, growing denser towards the prompt, with a bright rule at its lower edge.
cImage ConsolePanel()
{
    cImage img(8, 128);
    img.Paint([](int, int y) {
        if (y >= 126)
            return tColour{0.45f, 0.75f, 1.0f, 1.0f};
        float t = float(y) / 125.0f;
        return tColour{0.02f, 0.04f, 0.09f, 0.72f + 0.13f * t};
    });
    return img;
}

// A hull plate: noise-tinted metal cut into panels by darker seams, with rivets and lights.
// The tint colours the plates, so each faction's ships get their own paint from one pattern.
cImage Hull(tColour tint = {0.92f, 0.95f, 1.0f, 1})
{
    cImage img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float n = Fbm(x / 256.0f, y / 256.0f, 4, 7);
            int px = x / 64, py = (y + (px % 2) * 16) / 32;
            float panel = 0.9f + 0.1f * Random(px, py, 11);
            float g = (0.45f + 0.25f * n) * panel;
            img.At(x, y) = {g * tint.r, g * tint.g, g * tint.b, 1};
            bool seam = x % 64 == 0 || (y + (px % 2) * 16) % 32 == 0;
            if (seam)
                img.At(x, y) = {g * 0.4f, g * 0.42f, g * 0.45f, 1};
            bool rivet = (x % 64 == 4 || x % 64 == 60) && (y + (px % 2) * 16) % 32 == 4;
            if (rivet)
                img.At(x, y) = {0.8f, 0.82f, 0.85f, 1};
        }
    for (int i = 0; i < 6; ++i) {
        int x = 8 + int(Random(i, 5, 3) * 230), y = 8 + int(Random(i, 6, 3) * 230);
        img.Rect(x, y, x + 6, y + 2, {1.0f, 0.8f, 0.3f, 1});
    }
    return img;
}

cImage Crate()
{
    cImage img(128, 128);
    img.Paint([](int x, int y) {
        float n = Fbm(x / 128.0f, y / 128.0f, 3, 21);
        return tColour{0.5f + 0.2f * n, 0.4f + 0.15f * n, 0.15f, 1};
    });
    img.Frame(0, 0, 128, 128, 8, {0.3f, 0.3f, 0.32f, 1});
    for (int i = 0; i < 120; ++i)
        img.Rect(8 + i, 8 + i, 12 + i, 12 + i, {0.3f, 0.3f, 0.32f, 1});
    return img;
}

cImage Rock()
{
    cImage img(128, 128);
    img.Paint([](int x, int y) {
        float g = 0.25f + 0.45f * Fbm(x / 128.0f, y / 128.0f, 5, 31);
        return tColour{g, g * 0.93f, g * 0.85f, 1};
    });
    return img;
}

cImage Explosion()
{
    cImage img(128, 128, {0, 0, 0, 0});
    for (int f = 0; f < 4; ++f) {
        int ox = (f % 2) * 64, oy = (f / 2) * 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, d = std::sqrt(dx * dx + dy * dy);
                float n = Fbm(x / 64.0f + f * 0.25f, y / 64.0f, 4, 41 + f);
                float a = std::clamp((1.0f - d * (1.1f + 0.2f * f)) * 1.5f + (n - 0.5f), 0.0f, 1.0f);
                tColour c = Mix({1.0f, 0.95f, 0.6f, 1}, {0.9f, 0.3f, 0.05f, 1}, std::clamp(d + f * 0.2f, 0.0f, 1.0f));
                img.At(ox + x, oy + y) = {c.r, c.g, c.b, a};
            }
    }
    return img;
}

cImage Smoke()
{
    cImage img(64, 64, {0.6f, 0.6f, 0.62f, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, d = std::sqrt(dx * dx + dy * dy);
            float n = Fbm(x / 64.0f, y / 64.0f, 4, 51);
            img.At(x, y).a = std::clamp((1.0f - d) * (0.4f + n), 0.0f, 1.0f);
        }
    return img;
}

// Lens flare: a halo on the left half, a ring on the right half.
cImage Flare()
{
    cImage img(128, 64, {1, 1, 1, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, d = std::sqrt(dx * dx + dy * dy);
            img.At(x, y).a = std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 2.0f);
            float ring = std::exp(-std::pow((d - 0.8f) / 0.08f, 2.0f));
            img.At(64 + x, y).a = ring * 0.8f;
        }
    return img;
}

// A banded gas giant, wrapping around u: bands across v torn by turbulence.
cImage Planet()
{
    cImage img(256, 128);
    const tColour light = {0.86f, 0.72f, 0.52f, 1}, dark = {0.55f, 0.33f, 0.22f, 1}, pale = {0.93f, 0.88f, 0.78f, 1};
    img.Paint([&](int x, int y) {
        float u = x / 256.0f, v = y / 128.0f;
        float turb = Fbm(u * 2.0f, v * 2.0f, 4, 71) - 0.5f;
        float band = 0.5f + 0.5f * std::sin((v + 0.08f * turb) * 38.0f);
        tColour c = Mix(dark, light, band);
        return Mix(c, pale, std::clamp((Fbm(u * 4.0f, v * 8.0f, 3, 72) - 0.55f) * 3.0f, 0.0f, 1.0f));
    });
    return img;
}

// A grey moon: mottled ground with a scatter of dark crater rims.
cImage Moon()
{
    cImage img(128, 64);
    img.Paint([](int x, int y) {
        float n = Fbm(x / 128.0f, y / 64.0f, 5, 81);
        float g = 0.35f + 0.4f * n;
        return tColour{g, g, g * 1.05f, 1};
    });
    uint32_t seed = 83;
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        int cx = int(seed >> 16) % 128, cy = 8 + int(seed >> 8) % 48, r = 2 + int(seed >> 4) % 5;
        for (int y = -r - 1; y <= r + 1; ++y)
            for (int x = -r - 1; x <= r + 1; ++x) {
                float d = std::sqrt(float(x * x + y * y)) / r;
                if (d <= 1.2f)
                    img.Blend((cx + x + 128) % 128, cy + y, {0.15f, 0.15f, 0.17f, 1}, d < 0.8f ? 0.35f : 0.6f);
            }
    }
    return img;
}

// A planet's halo ring: bright at the silhouette (u 0), gone at its outer edge (u 1).
cImage Halo()
{
    cImage img(64, 4, {1, 1, 1, 0});
    img.Paint([](int x, int) {
        float t = x / 63.0f;
        return tColour{1, 1, 1, std::pow(1.0f - t, 2.0f)};
    });
    return img;
}

cImage Glass()
{
    cImage img(64, 64);
    img.Paint([](int, int y) {
        float t = y / 64.0f;
        return tColour{0.3f + 0.4f * t, 0.6f + 0.3f * t, 0.9f, 0.55f};
    });
    img.Rect(8, 6, 40, 10, {1, 1, 1, 0.8f});
    return img;
}

cImage LoadStrip()
{
    cImage img(128, 32, {0, 0, 0, 0});
    Panel(img, 0, 0, 128, 32, {0.05f, 0.1f, 0.2f, 0.8f}, {0.45f, 0.75f, 1.0f, 1});
    for (int i = 0; i < 8; ++i)
        img.Rect(8 + i * 14, 10, 18 + i * 14, 22, {0.45f + i * 0.06f, 0.75f, 1.0f, 0.4f + i * 0.07f});
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: texgen DATA_DIR\n");
        return 2;
    }
    std::string root = std::string(argv[1]) + "/Textures";
    for (const char* dir : {"", "/Sky", "/Menu", "/Hud", "/Screens", "/Models", "/Fx"})
        mkdir((root + dir).c_str(), 0777);

    struct tOut {
        const char* name;
        cImage image;
    };
    const char* faces[] = {"front", "back", "left", "right", "up", "down"};
    std::vector<tOut> out;
    for (cImage& face : SkyFaces(1000))
        out.push_back({nullptr, face});
    out.push_back({"Menu/menu.png", MenuAtlas()});
    out.push_back({"Hud/hud.png", HudAtlas()});
    out.push_back({"Screens/legal.png", Screen(2001, "ZORVAN DRIFT", "a game of this project", {0.3f, 0.5f, 1, 1})});
    out.push_back({"Screens/lsmenu.png", Screen(2002, "ZORVAN DRIFT", "loading", {0.5f, 0.3f, 1, 1})});
    out.push_back({"Screens/loading.png", Screen(2003, "LOADING", "stand by", {0.3f, 0.6f, 0.9f, 1})});
    out.push_back({"Screens/level1.png", Screen(2004, "FIRST FLIGHT", "loading", {1, 0.6f, 0.3f, 1})});
    out.push_back({"Screens/lsanim.png", LoadStrip()});
    out.push_back({"Screens/logo.png", Logo()});
    out.push_back({"Screens/console.png", ConsolePanel()});
    out.push_back({"Models/hull.png", Hull()});
    out.push_back({"Models/hullred.png", Hull({1.0f, 0.45f, 0.35f, 1})});
    out.push_back({"Models/crate.png", Crate()});
    out.push_back({"Models/rock.png", Rock()});
    out.push_back({"Models/glass.png", Glass()});
    out.push_back({"Fx/glow.png", Radial(64, {1, 1, 1, 1}, 2.0f)});
    out.push_back({"Fx/exhaust.png", Radial(64, {0.5f, 0.7f, 1.0f, 1}, 1.5f)});
    out.push_back({"Fx/explosion.png", Explosion()});
    out.push_back({"Fx/smoke.png", Smoke()});
    out.push_back({"Fx/flare.png", Flare()});
    out.push_back({"Models/planet.png", Planet()});
    out.push_back({"Models/moon.png", Moon()});
    out.push_back({"Fx/halo.png", Halo()});
    for (size_t i = 0; i < out.size(); ++i) {
        std::string name = out[i].name ? out[i].name : std::string("Sky/") + faces[i] + ".png";
        if (!out[i].image.Save(root + "/" + name)) {
            std::fprintf(stderr, "texgen: cannot write %s/%s\n", root.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
