// Effect files: the reader's checks, and the effect lists of the input object on the tests' device.
#include "InputFixture.h"

#include "Input/FFEFile.h"
#include "Support/DataTree.h"

#include <cstring>
#include <string>

namespace {

// Builds a well-formed effect file holding count effects of one kind, each with only a magnitude,
// 1000 for the first and one more for each after it. With a one-digit count the two header lines
// are 8 + 10 = 18 bytes, so substr(18) leaves only the effect blocks.
std::string Effects(int count, const char* kind = "sine")
{
    std::string text = "ZDFFE 1\neffects " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        text += std::string("effect ") + kind + "\nmagnitude " + std::to_string(1000 + i) + "\nend\n";
    return text;
}

} // namespace

TEST(FFEFile, ReadsEveryKindWithItsFields)
{
    // Covers a leading comment line, a CRLF ending, a comment after a word, indentation and a
    // blank line between blocks, along with every field of four kinds.
    const char* text = "# afterburner\r\n"
                       "ZDFFE 1\n"
                       "effects 4\n"
                       "effect constant   # a push\n"
                       "  level -2500\n  duration infinite\n  direction 9000\n  attack 0 100\n  fade 5000 200\n"
                       "end\n"
                       "effect sawtoothdown\n  magnitude 10000\n  period 40\n  offset -10000\n  phase 35999\n"
                       "  button 0\n  interval 250\n  delay 65535\nend\n"
                       "\n"
                       "effect ramp\n  from -10000\n  to 10000\n  duration 300\nend\n"
                       "effect friction\n  coefficient 4000\n  saturation 9000\n  deadband 100\n  center -50\nend\n";
    std::vector<tInpEffect> fx;
    std::string error;
    ASSERT_EQ(ParseFFE(text, std::strlen(text), fx, error), 1) << error;
    ASSERT_EQ(fx.size(), 4u);
    EXPECT_EQ(fx[0].type, INP_FX_CONSTANT);
    EXPECT_EQ(fx[0].level, -2500);
    // "duration infinite" becomes INP_INFINITE, while fx[1] below gives no duration and gets 1000.
    EXPECT_EQ(fx[0].duration, INP_INFINITE);
    EXPECT_EQ(fx[0].direction, 9000);
    EXPECT_EQ(fx[0].fadeLevel, 5000);
    EXPECT_EQ(fx[0].fadeTime, 200u);
    EXPECT_EQ(fx[0].attackTime, 100u);
    // An effect with no "button" line gets -1.
    EXPECT_EQ(fx[0].button, -1);
    EXPECT_EQ(fx[1].type, INP_FX_SAWTOOTHDOWN);
    EXPECT_EQ(fx[1].magnitude, 10000);
    EXPECT_EQ(fx[1].period, 40u);
    EXPECT_EQ(fx[1].offset, -10000);
    EXPECT_EQ(fx[1].phase, 35999);
    EXPECT_EQ(fx[1].button, 0);
    EXPECT_EQ(fx[1].interval, 250u);
    EXPECT_EQ(fx[1].delay, 65535u);
    EXPECT_EQ(fx[1].duration, 1000u); // the default
    EXPECT_EQ(fx[2].type, INP_FX_RAMP);
    EXPECT_EQ(fx[2].start, -10000);
    EXPECT_EQ(fx[2].end, 10000);
    EXPECT_EQ(fx[3].type, INP_FX_FRICTION);
    EXPECT_EQ(fx[3].coefficient, 4000);
    EXPECT_EQ(fx[3].saturation, 9000);
    EXPECT_EQ(fx[3].deadband, 100);
    EXPECT_EQ(fx[3].center, -50);

    // The 18 bytes are exactly the two header lines. The four effects read above are gone
    // afterwards, so a good read replaces the vector's contents rather than adding to them.
    ASSERT_EQ(ParseFFE("ZDFFE 1\neffects 0\n", 18, fx, error), 1) << error;
    EXPECT_TRUE(fx.empty());
}

TEST(FFEFile, BadFilesAreRefusedWholeWithTheLineNamed)
{
    const std::string longLine = "ZDFFE 1\neffects 1\neffect sine\n" + std::string(300, ' ') + "\nend\n";
    // The '#' run alone fills FFE_MAX_SIZE, so the header pushes the text 18 bytes past the limit.
    const std::string big = "ZDFFE 1\neffects 0\n" + std::string(FFE_MAX_SIZE, '#');
    struct tCase {
        std::string text;
        const char* error;
    };
    const tCase cases[] = {
        {"", "ends before its \"ZDFFE 1\" line"},
        {"ZDFFE 2\n", "line 1: not an effect file"},
        {std::string("ZDFFE 1\n\0\0", 10), "NUL byte"},
        {"ZDFFE 1\n", "ends before its \"effects\" line"},
        {"ZDFFE 1\neffects 65\n", "line 2: the effect count must be 0 to 64"},
        {"ZDFFE 1\neffects -1\n", "line 2: the effect count"},
        {"ZDFFE 1\neffects 99999999999999999999\n", "line 2: the effect count"},
        {"ZDFFE 1\neffects 2\n" + Effects(1).substr(18), "the file ends after 1 of 2 effects"},
        {"ZDFFE 1\neffects 1\n" + Effects(2).substr(18), "line 6: more effects than the 1 counted"},
        {"ZDFFE 1\neffects 1\neffect sine\nperiod 10\n", "effect 1 has no \"end\""},
        {"ZDFFE 1\neffects 1\neffect square\nend\n", "line 3: unknown effect kind \"square\""},
        {"ZDFFE 1\neffects 1\neffect sine\ncolour 3\nend\n", "line 4: unknown field \"colour\""},
        {"ZDFFE 1\neffects 1\neffect sine\nlevel 3\nend\n", "line 4: \"level\" does not belong to a sine effect"},
        {"ZDFFE 1\neffects 1\neffect sine\nperiod 0\nend\n", "\"period\" must be a whole number from 1 to 65535"},
        {"ZDFFE 1\neffects 1\neffect sine\nmagnitude 10001\nend\n", "from 0 to 10000"},
        {"ZDFFE 1\neffects 1\neffect sine\nmagnitude 12x\nend\n", "\"magnitude\" must be a whole number"},
        {"ZDFFE 1\neffects 1\neffect sine\nmagnitude\nend\n", "\"magnitude\" takes one number"},
        {"ZDFFE 1\neffects 1\neffect sine\nduration forever\nend\n", "\"duration\" must be"},
        {"ZDFFE 1\neffects 1\neffect constant\nattack 100\nend\n", "\"attack\" takes a level and a time"},
        {"ZDFFE 1\neffects 1\neffect constant\nfade 100 70000\nend\n", "the time of \"fade\""},
        {"ZDFFE 1\neffects 1\neffect constant\nduration 100\nattack 0 60\nfade 0 60\nend\n",
         "line 7: attack and fade are longer than the effect"},
        {"ZDFFE 1\neffects 1\neffect spring\nattack 0 10\nend\n", "does not belong to a spring effect"},
        {"ZDFFE 1\neffects 1\neffect sine\nend now\n", "\"end\" takes nothing"},
        {"ZDFFE 1\neffects 1\neffect sine\na b c d e\nend\n", "line 4: too many words"},
        {"ZDFFE 1\neffects 1\nmagnitude 5\n", "line 3: expected \"effect <kind>\""},
        {longLine, "line 4: the line is longer than 256 characters"},
        {big, "longer than 65536 bytes"},
    };
    for (const tCase& c : cases) {
        // The vector starts with one element, so the empty check below shows that a refused file
        // clears it.
        std::vector<tInpEffect> fx(1);
        std::string error;
        EXPECT_EQ(ParseFFE(c.text.data(), c.text.size(), fx, error), 0) << c.error;
        EXPECT_TRUE(fx.empty()) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot: " << error;
    }
}

// Each test starts the input object with one attached controller that reports force feedback, and
// keeps that controller's fake as dev.
class ForceFeedbackTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        StartWithController(true);
        dev = sys->joystick;
    }
    cDataTree data{"ffe"};
    cFakeInpDevice* dev = nullptr;
};

TEST_F(ForceFeedbackTest, ListsAreCachedByNameAndHoldFourEffects)
{
    data.File("FFE/afb.ffe", Effects(1));
    data.File("FFE/six.ffe", Effects(6));
    cWorkDir here(data.Path("FFE"));
    // Both loads return list 0, and the device gains one effect, so a name already loaded is not
    // read again.
    EXPECT_EQ(g_input->LoadFFE(".\\..\\FFE\\afb.ffe"), 0);
    EXPECT_EQ(g_input->LoadFFE(".\\..\\FFE\\afb.ffe"), 0);
    EXPECT_EQ(dev->effects.size(), 1u); // read once
    EXPECT_EQ(dev->effects[0].magnitude, 1000);

    // Six effects: four in the list, the fifth made and never played, the sixth not read.
    EXPECT_EQ(g_input->LoadFFE(".\\..\\FFE\\six.ffe"), 1);
    // Device effect 0 is afb's, and indices 1 to 5 are six.ffe's first five effects, magnitudes
    // 1000 to 1004. This is why effects[5] holds 1004.
    ASSERT_EQ(dev->effects.size(), 6u);
    EXPECT_EQ(dev->effects[5].magnitude, 1004);
    cFFEList* list = g_input->ffeLists[1];
    EXPECT_EQ(list->id, 1);
    EXPECT_EQ(list->count, 4);
    // The list names device indices, here 1 to 4.
    EXPECT_EQ(list->effects[0], 1);
    EXPECT_EQ(list->effects[3], 4);

    ffOn = 1;
    // Playing a list starts each of its effects with the given duration, in list order.
    g_input->PlayFF(1, INP_INFINITE);
    ASSERT_EQ(dev->started.size(), 4u);
    EXPECT_EQ(dev->started[0], std::make_pair(1, INP_INFINITE));
    EXPECT_EQ(dev->started[3].first, 4);
    for (int bad : {-1, 2, 99})
        g_input->PlayFF(bad, 1);
    EXPECT_EQ(dev->started.size(), 4u);

    // Effects are not played while force feedback is off, but they still stop.
    ffOn = 0;
    g_input->PlayFF(0, 1);
    EXPECT_EQ(dev->started.size(), 4u);
    // StopFF still reaches the device with force feedback off, stopping device effect 0.
    g_input->StopFF(0);
    EXPECT_EQ(dev->stopped, std::vector<int>{0});
    ffOn = 1;
    ToggleFF(); // off: every list stops
    // Stopping every list adds list 0's effect 0 and then list 1's effects 1 to 4 after the
    // earlier 0.
    EXPECT_EQ(dev->stopped, (std::vector<int>{0, 0, 1, 2, 3, 4}));

    // Every effect made is released with the input object, the unplayed one too.
    std::vector<int> released;
    dev->releasedLog = &released;
    DoneInput();
    // Index 5, which no list holds, is released too.
    EXPECT_EQ(released, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ForceFeedbackTest, EmptyMissingAndBadFilesGiveMinusOneAndAreReadAgain)
{
    data.File("empty.ffe", Effects(0));
    data.File("bad.ffe", "ZDFFE 1\neffects 1\neffect sine\nmagnitude 20000\nend\n");
    cWorkDir here(data.Path());
    log.ClearDebug();
    EXPECT_EQ(g_input->LoadFFE("empty.ffe"), -1);
    EXPECT_EQ(g_input->LoadFFE("missing.ffe"), -1);
    // Only the bad file below writes to the debug log, and its line names the file and the
    // reader's error.
    EXPECT_EQ(log.DebugText(), ""); // a missing or empty file is no error
    EXPECT_EQ(g_input->LoadFFE("bad.ffe"), -1);
    EXPECT_NE(log.DebugText().find("[INPUT]: Bad force feedback file bad.ffe: line 4: \"magnitude\" must be"),
              std::string::npos)
        << log.DebugText();
    EXPECT_EQ(g_input->LoadFFE(nullptr), -1);
    // No failed load left an effect on the device.
    EXPECT_TRUE(dev->effects.empty());

    // Not remembered: the file is read again once it holds an effect.
    data.File("empty.ffe", Effects(2));
    // The failures took no id, so this first good load gets list 0.
    EXPECT_EQ(g_input->LoadFFE("empty.ffe"), 0);
    EXPECT_EQ(dev->effects.size(), 2u);

    // The device refuses the second effect of a file: the list keeps the first.
    data.File("two.ffe", Effects(2));
    // The device already holds two effects, and under this limit the first of two.ffe is made and
    // its second refused. The list still gets id 1 with a count of 1.
    dev->createLimit = 3;
    EXPECT_EQ(g_input->LoadFFE("two.ffe"), 1);
    EXPECT_EQ(g_input->ffeLists[1]->count, 1);
    // Refusing every effect is a list that is not made.
    data.File("three.ffe", Effects(1));
    // The lone effect of three.ffe is refused, so the load fails and no list is made.
    EXPECT_EQ(g_input->LoadFFE("three.ffe"), -1);
}

TEST_F(InputTest, WithoutForceFeedbackEveryLoadFails)
{
    StartWithController(false);
    cDataTree data("ffe");
    data.File("afb.ffe", Effects(1));
    cWorkDir here(data.Path());
    // With a controller lacking force feedback, loading fails. The calls after it are made only to
    // show that they return without a device to use.
    EXPECT_EQ(g_input->LoadFFE("afb.ffe"), -1);
    g_input->PlayFF(-1, 1);
    g_input->StopFF(-1);
    g_input->StopAllFF();
}

TEST_F(ForceFeedbackTest, ThePlayersEffectFilesLoadFromTheDataFolder)
{
    // The build copies Data/ to build/Data; the game runs in build/Bin.
    cWorkDir here(ZD_BINARY_DIR "/Bin");
    int id = 0;
    for (const char* name : {".\\..\\Data\\FFE\\afb.ffe", ".\\..\\Data\\FFE\\afbStart.ffe",
                             ".\\..\\Data\\FFE\\primaryF.ffe", ".\\..\\Data\\FFE\\secondaryF.ffe"})
        EXPECT_EQ(g_input->LoadFFE(name), id++) << name << "\n" << log.DebugText();
    // Together the four files hold six effects, and the first of them runs until stopped.
    EXPECT_EQ(dev->effects.size(), 6u);
    EXPECT_EQ(dev->effects[0].duration, INP_INFINITE);
}
