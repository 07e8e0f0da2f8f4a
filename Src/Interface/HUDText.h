// HUD texts and gauges: a text with an optional live value that fades with its lifetime, a
// caption typed letter by letter, a gauge filled by a value over a maximum, and one whose colour
// runs from red over yellow to green. Also the word wrap with justification that message lines
// and text boxes use.
#pragma once
#include "Interface/HUDItem.h"

#include <cstdint>
#include <string>
#include <vector>

class cFont;

// The font of every HUD text.
extern cFont* g_HUDFont;

class cHUDText : public cHUDItem {
public:
    void Draw() override;
    void Update(float dt) override;
    void SetColor(uint32_t argb) override { color = argb; }
    void SetText(const char* newText) override;

    void Reset() { text.clear(); }
    // Rewrites the alpha byte of color for the fade-in and the end of a temporary text's life.
    void ComputeColor();
    // The text followed by the value string.
    std::string Compose() const;

    std::string text;
    // Opaque white: a text made to keep its own colour has no other way to get one.
    uint32_t color = 0xFFFFFFFF;
    float scale = 1.0f;
    float spaceWidth = -1.0f;
    uint32_t textFlags = 0; // TEXT_...

protected:
    // False while a parent hides the text; restarts its life when it shows again.
    bool ShownWithParent();
};

enum : uint32_t { TEXT_HIDDEN = 0x1, TEXT_SOUNDED = 0x2, TEXT_CENTRED = 0x4 };

class cHUDSplashText : public cHUDText {
public:
    cHUDSplashText();

    void Draw() override;
    void Update(float dt) override;
    void SetText(const char* newText) override;

    int typed = -1; // -1 during the start delay
    float typeTimer = 0.0f;
    int length = 0;
    cHUDSplashText* follows = nullptr;
    float cursorTimer = 0.0f;

    bool Typing() const { return typed < length; }
};

class cHUDGauge : public cHUDItem {
public:
    void Draw() override;
    void SetParam1(float m) override { multiplier = m < 0.0f ? 0.0f : m; }

    float multiplier = 1.0f;

protected:
    // value / maximum, 0 for a maximum of 0; false until both links are set.
    bool Fraction(float& q) const;
};

class cHUDColorGauge : public cHUDGauge {
public:
    void Draw() override;
    void SetParam2(int kind, int r, int g, int b) override;

    uint8_t colorLow[3] = {255, 0, 0};
    uint8_t colorMid[3] = {255, 255, 0};
    uint8_t colorHigh[3] = {0, 255, 0};
};

// Breaks text into lines no wider than maxWidth at the given scale. For each line: where it starts
// in text, its length and the width to draw its blanks with (justified, except a paragraph's last).
void DoMultilineText(cFont* font, const char* text, float maxWidth, float scale, std::vector<int>& lineStarts,
                     std::vector<int>& lineLengths, std::vector<float>& spaceWidths);
