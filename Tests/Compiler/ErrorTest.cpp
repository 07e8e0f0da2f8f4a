#include "ScanFixture.h"
#include "Script/Compiler/DiskScaner.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/ScrError.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ScrError remembers the last units array it was given, so this one lives as long as the program.
cPtrArray<cFileInfo>& Units()
{
    static cPtrArray<cFileInfo>* units = [] {
        auto* u = new cPtrArray<cFileInfo>(4, 4);
        const char* sources[] = {"Scripts\\menu.prs", nullptr, "dir.x\\ship"};
        for (const char* s : sources) {
            cFileInfo* info = new cFileInfo;
            info->SetOutName(s);  // null leaves a unit compiled into memory, without a name
            u->Append(info);
        }
        return u;
    }();
    return *units;
}

struct tErrorLine {
    bool passUnits;
    int unit;
    int code;
    const char* text;
    int line;
    int identifier;  // 0 is "Ship"; beyond the table the text stays
    const char* fileName;
    int fileLine;
    const char* logged;
};

}  // namespace

TEST(ErrorLines, LogsOneExactLinePerReport)
{
    const tErrorLine cases[] = {
        {true, 0, -1, "A", 12, -1, nullptr, -1,
         "Scripts\\menu.csc : LINE 12: A ERROR: Classes can be defined only in the main scope ! (definition "
         "ignored) \n"},
        // -2 and -4 share their text.
        {true, 0, -2, "B", 3, -1, nullptr, -1, "Scripts\\menu.csc : LINE 3: B ERROR: Base class not defined ! (definition ignored) \n"},
        {true, 0, -4, "B", 3, -1, nullptr, -1, "Scripts\\menu.csc : LINE 3: B ERROR: Base class not defined ! (definition ignored) \n"},
        // The identifier's name replaces the text; an index beyond the table does not.
        {true, 2, -7, "ignored", 5, 0, nullptr, -1, "dir.csc : LINE 5: Ship ERROR: Variabile allready defined ! (definition ignored) \n"},
        {true, 2, -10, "kept", 5, 99, nullptr, -1, "dir.csc : LINE 5: kept ERROR : ID not found \n"},
        // A unit without output name, or an index outside the array, leaves the file part empty.
        {true, 1, -30, "x", 8, -1, nullptr, -1, " : LINE 8: x ERROR : Uncompatibile types \n"},
        {true, 3, -17, "x", 8, -1, nullptr, -1, " : LINE 8: x ERROR : Child 1 ot found \n"},
        {true, -1, -44, "x", 8, -1, nullptr, -1, " : LINE 8: x ERROR : Ciclic inheritance found \n"},
        // A null array reuses the last one given.
        {false, 0, -9, "s", 1, -1, nullptr, -1, "Scripts\\menu.csc : LINE 1: s ERROR : Scope not found ignored) \n"},
        // The trailing part names the file and its line when there is one.
        {true, 0, -38, "c", 2, -1, "a.prs", 7,
         "Scripts\\menu.csc : LINE 2: c ERROR : Channel not public (try use <channel name> in project file File: "
         "a.prs On Line: 7\n"},
        {true, 0, -43, "", 4, -1, nullptr, -1,
         "Scripts\\menu.csc : LINE 4:  ERROR : State channging functions can be called only for managed objects \n"},
        {true, 0, -12, "A", 4, -1, nullptr, -1, "Scripts\\menu.csc : LINE 4: A ERROR : Unable to overide class \n"},
        {true, 0, -33, "A", 4, -1, nullptr, -1, "Scripts\\menu.csc : LINE 4: A ERROR : Case expresion invalid \n"},
        {true, 0, -57, "A", 4, -1, nullptr, -1, "Scripts\\menu.csc : LINE 4: A INTERNAL ERROR : Child 5 not found \n"},
        {true, 0, -105, "A", 4, -1, nullptr, -1, "Scripts\\menu.csc : LINE 4: A INTERNAL ERROR : Child 5's input not found \n"},
        {true, 0, -112, "A", 4, -1, nullptr, -1, "Scripts\\menu.csc : LINE 4: A INTERNAL ERROR : Call information not found \n"},
        // The optimiser's warning: no unit, no line, no text.
        {false, -1, -90, "", -1, -1, nullptr, -1, " : LINE -1:  WARNING : Return Lost (optimization warning) \n"},
        // Codes without a message of their own.
        {true, 0, -60, "t", 6, -1, nullptr, -1, "Scripts\\menu.csc : LINE 6: t UNKNOWN ERROR : \n"},
        {true, 0, -46, "t", 6, -1, nullptr, -1, "Scripts\\menu.csc : LINE 6: t UNKNOWN ERROR : \n"},
        {true, 0, 3, "t", 6, -1, nullptr, -1, "Scripts\\menu.csc : LINE 6: t UNKNOWN ERROR : \n"},
    };
    cScanFixture tables;
    tables.ids.Add("Ship");
    for (const tErrorLine& c : cases) {
        cLogCapture cap("screrror.dbg");
        cap.ClearDebug();
        int r = ScrError(c.passUnits ? &Units() : nullptr, c.unit, c.code, c.text, c.line, c.identifier,
                         c.fileName, c.fileLine);
        EXPECT_EQ(r, c.code);
        EXPECT_EQ(cap.DebugText(), std::string("[SCRIPTER]: ") + c.logged) << c.code;
        // Diagnostics reach the debugger output only.
        EXPECT_EQ(cap.FileText().find(c.logged), std::string::npos) << c.code;
    }
}

TEST(ErrorLines, LongOutputNamesAreCut)
{
    static cPtrArray<cFileInfo> units(1, 1);  // remembered by ScrError: lives on
    static cFileInfo info;
    std::string source(300, 'n');
    info.SetOutName(source.c_str());
    units.Append(&info);
    cScanFixture tables;
    cLogCapture cap("long.dbg");
    cap.ClearDebug();
    ScrError(&units, 0, -29, "x", 1, -1, nullptr, -1);
    // 253 characters of the name; the log then cuts the whole message to 259.
    std::string message = std::string(253, 'n') + " : LINE 1: x ERROR : Return not found \n";
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: " + message.substr(0, 259));
    units.Clear();
}

TEST(ErrorLines, ADeletedDriversUnitsAreNotReused)
{
    auto* scaner = new cDiskScaner;
    cFileInfo* info = new cFileInfo;
    info->SetOutName("gone.prs");
    scaner->units->Append(info);
    {
        cLogCapture cap("gone.dbg");
        ScrError(scaner->units, 0, -29, "x", 1, -1, nullptr, -1);
    }
    delete scaner;
    cScanFixture tables;
    cLogCapture cap("gone.dbg");
    cap.ClearDebug();
    ScrError(nullptr, 0, -29, "x", 1, -1, nullptr, -1);
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]:  : LINE 1: x ERROR : Return not found \n");
}

TEST(ErrorLines, YyerrorReportsTheScannerLine)
{
    cLogCapture cap("yyerror.dbg");
    cap.ClearDebug();
    g_syntaxError = 0;
    g_scriptLine = 42;
    yyerror("parse error");
    EXPECT_EQ(g_syntaxError, 1);
    EXPECT_EQ(cap.DebugText(), "[SCRIPTER]: Syntax error on line : 42 : parse error\n");
    g_scriptLine = 1;
}
