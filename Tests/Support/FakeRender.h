// A renderer that draws nothing: it installs itself as g_render for its
// lifetime and records what the engine asks of it, the frame being drawn only.
#pragma once
#include "Render/Camera.h"
#include "Render/Font.h"
#include "Render/Render.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class cFakeFont;

class cFakeRender : public cRender {
public:
    struct tTriangle {
        tPoint2 points[3];
        tPoint2 coords[3];
        uint32_t colour;
        int shader;  // shader2D when it was drawn
    };

    // A world triangle with the shader selected and the world matrix set when it came.
    struct tTriangle3D {
        tVector3 p[3];
        tPoint2 uv[3];
        uint32_t colour;
        int shader;
        tMatrix4 world;
    };

    cFakeRender();
    ~cFakeRender() override;
    // Makes `camera` the current camera: at the origin looking along +z, 640 x 480 pixels, focal
    // length 500.
    void UseCamera();

    // A frame starts afresh: the records of the one before go (minutes of frames would keep
    // gigabytes), with the texts of the fonts listed. Draws made without frames record as one.
    int StartFrame() override;
    // A recording font whose texts are the frame's as the draws are, until it is unlisted.
    void ListFont(cFakeFont& font) { fonts.push_back(&font); }
    void UnlistFont(cFakeFont& font) { fonts.erase(std::remove(fonts.begin(), fonts.end(), &font), fonts.end()); }

    void UnReadyPaint() override;
    void Flush2D() override;
    int DrawTriangle2D(const tPoint2& p0, const tPoint2& t0, const tPoint2& p1, const tPoint2& t1,
                        const tPoint2& p2, const tPoint2& t2, uint32_t colour, float rhw) override;

    int SelectShader(int id) override;
    int DrawLine3D(const tVector3& p0, const tVector3& p1, uint32_t colour0, uint32_t colour1) override;
    void FlushLines3D() override { ++lineFlushes; }
    int DrawTriangle(const tVector3& p0, const tPoint2& uv0, const tVector3& p1, const tPoint2& uv1,
                     const tVector3& p2, const tPoint2& uv2, uint32_t colour) override;

    // A world line with the world matrix set when it came.
    struct tLine3D {
        tVector3 p0, p1;
        uint32_t colour0, colour1;
        tMatrix4 world;
    };

    cCamera camera;
    std::vector<tLine3D> lines3D;
    int lineFlushes = 0;
    int selected = -1;
    std::vector<int> selects;
    std::vector<tTriangle3D> triangles3D;
    int paints = 0;
    std::function<void()> onPaint; // runs inside each paint
    std::vector<tTriangle> triangles;
    // Flushes, with the shader that was current at each.
    std::vector<int> flushes;

private:
    cRender* previous;
    std::vector<cFakeFont*> fonts;
};

// A font that records every text it is asked to draw (listed with a recording renderer, those of
// the frame being drawn).
class cFakeFont : public cFont {
public:
    struct tText {
        int x, y;
        std::string text;
        uint32_t colour;
    };
    // A grid font: every character advances by width.
    cFakeFont(int width, float lineHeight)
    {
        cellWidth = width;
        height = lineHeight;
    }
    float DrawString(int x, int y, const char* text, uint32_t colour, float scale) override
    {
        texts.push_back({x, y, text ? text : "", colour});
        return float(x) + GetStringDim(text) * scale;
    }
    float DrawStringLn(int x, int y, const char* text, int count, float, uint32_t colour, float scale) override
    {
        const std::string part = text ? std::string(text, text + std::min<size_t>(size_t(count), std::strlen(text)))
                                       : std::string();
        return DrawString(x, y, part.c_str(), colour, scale);
    }
    std::vector<tText> texts;
};
