/*
 * Draws HUD texts, a letter-by-letter caption and value gauges, and wraps text into justified
 * lines. cHUDText builds each frame's line in Compose from its text and the interface fields its
 * links point at, rewrites its alpha in ComputeColor from lifetime and maxLifetime, and draws it
 * with g_HUDFont. A message line first checks the HUD's message visual and plays the new-message
 * sound once. cHUDSplashText advances a letter count in Update and draws that many letters in
 * Draw; one that follows another waits until that one has finished typing. Gauges turn value over
 * maximum into the visual's parameter, and the colour gauge also into a colour.
 */
#include "Interface/HUDText.h"

#include "Interface/HUD.h"
#include "Render/Font.h"

#include <cstdio>
#include <cstring>

cFont* g_HUDFont = nullptr;

namespace {

const float FADE_IN_TIME = 1.0f;
const float FADE_OUT_SHARE = 0.37f;
const float FADE_OUT_SCALE = 2.7027027f; // 1 / FADE_OUT_SHARE
const float FADE_OUT_FLOOR = 0.05f;
const float SPLASH_START_DELAY = 1.5f;
const float SPLASH_LETTER_TIME = 0.15f;
const float SPLASH_HOLD = 10.0f;
const float SPLASH_CURSOR_HIDDEN = 2.0f;
const uint32_t WHITE = 0xFFFFFFFF;

// Formats into the stack buffer first. When snprintf reports a longer result, it formats again
// into a string sized n + 1 for the terminator, then trims the terminator off.
std::string Printed(const char* format, float value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, double(value));
    if (n < int(sizeof buffer))
        return buffer;
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), format, double(value));
    out.resize(size_t(n));
    return out;
}

bool ParentShown(const cHUDItem* parent)
{
    return parent->visual && parent->visual->IsShown();
}

} // namespace

bool cHUDText::ShownWithParent()
{
    if (!parent)
        return true;
    // Marking the text hidden here is what lets the next visible frame restart its lifetime.
    if (!ParentShown(parent)) {
        textFlags |= TEXT_HIDDEN;
        return false;
    }
    // A sub-item's life starts when it becomes visible.
    if (textFlags & TEXT_HIDDEN)
        lifetime = maxLifetime;
    textFlags &= ~TEXT_HIDDEN;
    return true;
}

void cHUDText::SetText(const char* newText)
{
    Reset();
    if (newText)
        text = newText;
}

// The countdown stops once FADE_IN_TIME has elapsed, so a permanent text's lifetime settles about
// one second below maxLifetime.
void cHUDText::Update(float dt)
{
    // A permanent text uses its lifetime as the clock of its fade-in.
    if (!(flags & QT_FLG_TEMPORARY) && (flags & QT_FLG_FADEIN) && maxLifetime - lifetime < FADE_IN_TIME)
        lifetime -= dt;
}

// Fade-in comes first: alpha rises by 255 per elapsed second, so 0.4 s gives 102. A temporary text
// then stays opaque until its remaining share of life r falls to 0.37. Below that, alpha is r
// times 1/0.37, floored at 0.05: r = 0.185 gives 0.5, alpha 127, and r = 0 gives 12. In every
// other case the colour is left as it is.
void cHUDText::ComputeColor()
{
    const float elapsed = maxLifetime - lifetime;
    int alpha;
    if ((flags & QT_FLG_FADEIN) && elapsed < FADE_IN_TIME) {
        alpha = int((elapsed > 0.0f ? elapsed : 0.0f) * 255.0f);
    } else if ((flags & QT_FLG_TEMPORARY) && maxLifetime != 0.0f) {
        const float r = lifetime / maxLifetime;
        if (r > FADE_OUT_SHARE) {
            alpha = 255;
        } else {
            float a = r * FADE_OUT_SCALE;
            a = a < FADE_OUT_FLOOR ? FADE_OUT_FLOOR : (a > 1.0f ? 1.0f : a);
            alpha = int(a * 255.0f);
        }
    } else {
        return;
    }
    // Only the alpha byte is replaced; the RGB set by SetColor is kept.
    color = (color & 0x00FFFFFFu) | (uint32_t(alpha & 0xFF) << 24);
}

std::string cHUDText::Compose() const
{
    std::string out = text;
    if (!valuePtr)
        return out;
    if (!maxPtr)
        return out + Printed("%.0f", *valuePtr);
    const float maximum = *maxPtr;
    if (flags & QT_FLG_USEASIDX) {
        // The value link is the first of several fields; the maximum picks one, never past the record.
        if (!(maximum >= 0.0f && maximum < float(InterfaceFieldsFrom(valuePtr))))
            return out;
        float word;
        // Fields are 4 bytes apart, the same unit InterfaceFieldsFrom counts in, and the maximum
        // is truncated: 2.7 reads the field two after the value's.
        std::memcpy(&word, reinterpret_cast<const char*>(valuePtr) + 4 * int(maximum), sizeof word); // some hold integers
        return out + Printed("%.0f", word);
    }
    // A zero maximum yields 0 instead of a division.
    const float q = maximum != 0.0f ? *valuePtr / maximum : 0.0f;
    if (flags & QT_FLG_PERCENT)
        return out + Printed("%.0f%%", 100.0f * q);
    return out + Printed("%.0f", q);
}

void cHUDText::Draw()
{
    // The sound plays at most once per text. TEXT_SOUNDED is set on the first frame the box is
    // shown. A text first seen while the box was hidden still has TEXT_HIDDEN on that frame, so it
    // is marked sounded without playing.
    if (flags & QT_FLG_MSGLINE) {
        cVisual* box = cHUDBase::MessageVisual();
        if (!box || !box->IsShown()) {
            textFlags |= TEXT_HIDDEN;
            return;
        }
        if (!(textFlags & (TEXT_HIDDEN | TEXT_SOUNDED)) && (!cHUDBase::ActiveHidden() || (flags & QT_FLG_FORCEDRAW)))
            cHUDBase::PlaySound(HUD_SOUND_NEWMESSAGE);
        textFlags = (textFlags & ~TEXT_HIDDEN) | TEXT_SOUNDED;
    }
    if (!ShownWithParent())
        return;
    if (!g_HUDFont)
        return;
    const std::string line = Compose();
    ComputeColor();
    float px = x, py = y;
    // Centring moves the origin left by half the scaled string width and up by half the scaled
    // font height: a 200-wide string at scale 0.5 starts 50 left of x.
    if (textFlags & TEXT_CENTRED) {
        px = x - g_HUDFont->GetStringDim(line.c_str()) * scale / 2.0f;
        py = y - g_HUDFont->height * scale / 2.0f;
    }
    // A positive spaceWidth, such as one from DoMultilineText, is passed to DrawStringLn as the
    // blank width. The default -1 uses the font's own spacing.
    if (spaceWidth > 0.0f)
        g_HUDFont->DrawStringLn(int(px), int(py), line.c_str(), int(line.size()), spaceWidth, color, scale);
    else
        g_HUDFont->DrawString(int(px), int(py), line.c_str(), color, scale);
}

cHUDSplashText::cHUDSplashText()
{
    // QT_FLG_FORCEDRAW lets PlayItemSound play this item's sounds even while the active HUD is
    // hidden.
    flags |= QT_FLG_TEMPORARY | QT_FLG_FORCEDRAW | QT_FLG_COMMON;
}

void cHUDSplashText::SetText(const char* newText)
{
    cHUDText::SetText(newText);
    // length bounds the typing: Typing() stays true while typed < length.
    length = int(text.size());
}

void cHUDSplashText::Update(float dt)
{
    cHUDText::Update(dt);
    // While the text it follows is still typing, this one holds its lifetime at SPLASH_HOLD and
    // neither blinks nor types. Once that text is done, its cursor timer is set to
    // SPLASH_CURSOR_HIDDEN, a value the cursorTimer < 0.5 test in Draw rejects.
    if (follows) {
        if (follows->Typing()) {
            lifetime = SPLASH_HOLD;
            return;
        }
        follows->cursorTimer = SPLASH_CURSOR_HIDDEN;
    }
    // The cursor blinks with a one-second period and is drawn during the first half.
    cursorTimer += dt;
    if (cursorTimer > 1.0f)
        cursorTimer = 0.0f;
    if (!Typing())
        return;
    // While typing, both texts are held at SPLASH_HOLD, so a temporary text's fade-out cannot
    // begin before its last letter.
    lifetime = SPLASH_HOLD;
    if (follows)
        follows->lifetime = SPLASH_HOLD;
    typeTimer += dt;
    // The first letter waits SPLASH_START_DELAY with typed at -1, and each later one
    // SPLASH_LETTER_TIME. A 10-letter text therefore stops typing about 1.5 + 10 × 0.15 = 3.0 s
    // after it starts, since the timer restarts at 0 on each step.
    if (typeTimer > (typed < 0 ? SPLASH_START_DELAY : SPLASH_LETTER_TIME)) {
        typeTimer = 0.0f;
        ++typed;
    }
}

void cHUDSplashText::Draw()
{
    if (text.empty() || !g_HUDFont || (follows && follows->Typing()))
        return;
    float px = x;
    // Letters before typed are drawn in the item's colour, the letter at typed in white, then the
    // blinking cursor. Each DrawString result becomes the x of the next piece.
    const int shown = typed < length ? typed : length;
    if (shown > 0)
        px = g_HUDFont->DrawString(int(px), int(y), text.substr(0, size_t(shown)).c_str(), color, scale);
    if (typed >= 0 && typed < length)
        px = g_HUDFont->DrawString(int(px), int(y), text.substr(size_t(typed), 1).c_str(), WHITE, scale);
    if (cursorTimer < 0.5f)
        g_HUDFont->DrawString(int(px), int(y), "_", WHITE, scale);
}

bool cHUDGauge::Fraction(float& q) const
{
    if (!valuePtr || !maxPtr)
        return false;
    q = *maxPtr != 0.0f ? *valuePtr / *maxPtr : 0.0f;
    return true;
}

void cHUDGauge::Draw()
{
    if (!visual)
        return;
    float q;
    // Without both links the visual keeps its last parameter and is still drawn.
    if (Fraction(q))
        visual->SetParam1(q * multiplier);
    visual->Draw(x, y);
}

void cHUDColorGauge::SetParam2(int kind, int r, int g, int b)
{
    // Kind 1 sets the low colour; kinds 2 and 3 both set the high one. The middle colour cannot be
    // changed here, other kinds are ignored, and channels keep their low 8 bits, so 300 becomes
    // 44.
    uint8_t* target = kind == 1 ? colorLow : (kind == 2 || kind == 3) ? colorHigh : nullptr;
    if (!target)
        return;
    target[0] = uint8_t(r & 0xFF), target[1] = uint8_t(g & 0xFF), target[2] = uint8_t(b & 0xFF);
}

void cHUDColorGauge::Draw()
{
    if (!visual)
        return;
    float q;
    if (Fraction(q)) {
        visual->SetParam1(q);
        // t runs from 0 to 2 over the fraction times the multiplier. Up to 1 it blends low to mid,
        // and above 1 it blends mid to high. q = 0.5 with multiplier 1 gives t = 1, the pure
        // middle colour. q = 0.25 gives t = 0.5, halfway from (255,0,0) to (255,255,0), which is
        // (255,127,0).
        const float t = 2.0f * q * multiplier;
        uint32_t argb = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const float v = t <= 1.0f ? colorLow[c] + (float(colorMid[c]) - colorLow[c]) * t
                                      : colorMid[c] + (float(colorHigh[c]) - colorMid[c]) * (t - 1.0f);
            const int channel = v < 0.0f ? 0 : (v > 255.0f ? 255 : int(v));
            // Channels 0, 1 and 2 land at bits 16, 8 and 0, under an opaque alpha.
            argb |= uint32_t(channel) << (16 - 8 * c);
        }
        visual->SetColor(argb);
    }
    // The base Draw sends its own value only when the maximum link is unset. Here both links are
    // set, so it just draws, boxed or not.
    cHUDItem::Draw();
}

void DoMultilineText(cFont* font, const char* text, float maxWidth, float scale, std::vector<int>& lineStarts,
                     std::vector<int>& lineLengths, std::vector<float>& spaceWidths)
{
    lineStarts.clear();
    lineLengths.clear();
    spaceWidths.clear();
    if (!font)
        return;
    if (!text)
        text = "";
    // Scans one character at a time and measures the current word in w. A blank, newline, carriage
    // return, '|' or the end closes the word. At a blank, a word that does not fit moves to a new
    // line and the line before it is justified. Any other break ends the line there, with plain
    // blanks.
    const float blank = font->GetCharDim(' ') * scale;
    auto emit = [&](int start, int end, float spaceWidth) {
        lineStarts.push_back(start);
        lineLengths.push_back(end - start);
        spaceWidths.push_back(spaceWidth);
    };
    int lineStart = 0, wordStart = 0;
    float w = 0.0f;
    bool wordBegun = false;
    // Emits the line up to the current word, its blanks widened so it fills maxWidth.
    auto softBreak = [&](float lineWidth) {
        int blanks = 0;
        bool seenOther = false;
        for (int i = lineStart; i < wordStart; ++i) {
            if (text[i] != ' ')
                seenOther = true;
            else if (seenOther)
                ++blanks;
        }
        emit(lineStart, wordStart, blanks ? (maxWidth - lineWidth + blanks * blank) / blanks : blank);
        lineStart = wordStart;
    };
    for (int i = 0;; ++i) {
        const char c = text[i];
        const bool isBreak = c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '|';
        if (!isBreak) {
            wordBegun = true;
            w += font->GetCharDim(c) * scale;
            continue;
        }
        // Blanks before a word add their width to it, so they count when that word is fitted.
        if (c == ' ' && !wordBegun) {
            w += blank;
            continue;
        }
        const float lineWidth = font->GetStringNDim(text + lineStart, wordStart - lineStart) * scale;
        const bool earlierWord = wordStart > lineStart;
        if (c == ' ') {
            if (!(lineWidth + w < maxWidth) && earlierWord)
                softBreak(lineWidth);
        } else {
            // Only a pending word moves to a new line: trailing blanks never leave an empty one.
            if (earlierWord && wordBegun && lineWidth + w >= maxWidth)
                softBreak(lineWidth);
            // A hard break ends the line before the break character. At '\0' this emits the last
            // line even when it is empty, so an empty text still yields one line of length 0.
            emit(lineStart, i, blank);
            lineStart = i + 1;
        }
        w = 0.0f;
        wordBegun = false;
        wordStart = i + 1;
        if (c == '\0')
            break;
    }
}
