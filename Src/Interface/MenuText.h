// The menu's text box: a longer text (a briefing, a debriefing) wrapped and justified inside its
// box, scrolled by a value from 0 to 1, usually by a linked slider; each new text opens at its top.
#pragma once
#include "Interface/MenuItem.h"

#include <string>
#include <vector>

class cMenuText : public cMenuItem {
public:
    void Draw(float px, float py) override;
    void Update(float dt) override;
    void SetValue(float v) override;
    void SetParams1(float a, float b, float c) override;
    void SetParams3(int kind, const char* text, int margin) override;

    int LineCount() const { return int(lineStarts.size()); }
    int FirstShown() const { return menu::FirstShown(LineCount(), visibleLines, scroll); }

    std::vector<int> lineStarts;
    std::vector<int> lineLengths;
    std::vector<float> spaceWidths;
    int visibleLines = 0;
    float lineHeight = 0;
    float top = 0, bottom = 0, left = 0;
    float scroll = 0;
    std::string text;
};
