/*
 * Logs compiler diagnostics on the SCRIPTER channel. ScrError finds a printf format for a negative
 * code in a fixed table, or falls back to a generic one. It fills the format with the unit's
 * output name, the line, an identifier's text or the given text, and an optional source location.
 * The unit list is kept in a file-static pointer, so later calls can pass null and still name the
 * unit. ScrErrorForget clears that pointer when its list goes away.
 */
#include "Script/Compiler/ScrError.h"

#include <cstdio>
#include <cstring>

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Compiler/FileInfo.h"

namespace {

// Every format takes four arguments, in this order: the file part, the line, the text, and the
// trailing location.
struct tErrorFormat {
    int code;
    const char* format;
};

// The codes run from -1 to -45, -51 to -57, -90 and -100 to -116. Any other code falls through to
// the unknown format. The -90 entry is worded as a warning but is logged the same way as the
// errors.
const tErrorFormat s_formats[] = {
    {-1, "%s : LINE %i: %s ERROR: Classes can be defined only in the main scope ! (definition ignored) %s\n"},
    {-2, "%s : LINE %i: %s ERROR: Base class not defined ! (definition ignored) %s\n"},
    {-3, "%s : LINE %i: %s ERROR: States can be defined only in the class scope ! (definition ignored) %s\n"},
    {-4, "%s : LINE %i: %s ERROR: Base class not defined ! (definition ignored) %s\n"},
    {-5, "%s : LINE %i: %s ERROR: Classes allready defined ! (definition ignored) %s\n"},
    {-6, "%s : LINE %i: %s ERROR: State allready defined ! (definition ignored) %s\n"},
    {-7, "%s : LINE %i: %s ERROR: Variabile allready defined ! (definition ignored) %s\n"},
    {-8, "%s : LINE %i: %s ERROR: Parameters not in function ! (definition ignored) %s\n"},
    {-9, "%s : LINE %i: %s ERROR : Scope not found ignored) %s\n"},
    {-10, "%s : LINE %i: %s ERROR : ID not found %s\n"},
    {-11, "%s : LINE %i: %s INTERNAL ERROR : Local information not found %s\n"},
    {-12, "%s : LINE %i: %s ERROR : Unable to overide class %s\n"},
    {-13, "%s : LINE %i: %s ERROR : Unable to overide variabile %s\n"},
    {-14, "%s : LINE %i: %s INTERNAL ERROR : Data not found %s\n"},
    {-15, "%s : LINE %i: %s ERROR : Unable to overide function %s\n"},
    {-16, "%s : LINE %i: %s ERROR : Unable to find returning function %s\n"},
    {-17, "%s : LINE %i: %s ERROR : Child 1 ot found %s\n"},
    {-18, "%s : LINE %i: %s ERROR : Child 2 ot found %s\n"},
    {-19, "%s : LINE %i: %s ERROR : Child 3 ot found %s\n"},
    {-20, "%s : LINE %i: %s ERROR : Child 4 ot found %s\n"},
    {-21, "%s : LINE %i: %s ERROR : Child 5 ot found %s\n"},
    {-22, "%s : LINE %i: %s ERROR : ID not defining structure %s\n"},
    {-23, "%s : LINE %i: %s ERROR : ID not defining variabile %s\n"},
    {-24, "%s : LINE %i: %s ERROR : Left ID not defined %s\n"},
    {-25, "%s : LINE %i: %s ERROR : Left member invalid %s\n"},
    {-26, "%s : LINE %i: %s ERROR : Breakable block not found %s\n"},
    {-27, "%s : LINE %i: %s ERROR : Unable to calculate class size %s\n"},
    {-28, "%s : LINE %i: %s ERROR : Continue block not found %s\n"},
    {-29, "%s : LINE %i: %s ERROR : Return not found %s\n"},
    {-30, "%s : LINE %i: %s ERROR : Uncompatibile types %s\n"},
    {-31, "%s : LINE %i: %s ERROR : Index expresion expected %s\n"},
    {-32, "%s : LINE %i: %s ERROR : Void function returning non void %s\n"},
    {-33, "%s : LINE %i: %s ERROR : Case expresion invalid %s\n"},
    {-34, "%s : LINE %i: %s ERROR : Case operator invalid %s\n"},
    {-35, "%s : LINE %i: %s ERROR : Too many defaults stated in switch %s\n"},
    {-36, "%s : LINE %i: %s ERROR : Invalid function call %s\n"},
    {-37, "%s : LINE %i: %s ERROR : Class type not found %s\n"},
    {-38, "%s : LINE %i: %s ERROR : Channel not public (try use <channel name> in project file %s\n"},
    {-39, "%s : LINE %i: %s ERROR : Invalid state call %s\n"},
    {-40, "%s : LINE %i: %s ERROR : Unable to manage variabile (should have the most base class cBaseClass) %s\n"},
    {-41, "%s : LINE %i: %s ERROR : Latent functions should be declared inside a class %s\n"},
    {-42, "%s : LINE %i: %s ERROR : Latent functions should be called inside Update or inside a latent function %s\n"},
    {-43, "%s : LINE %i: %s ERROR : State channging functions can be called only for managed objects %s\n"},
    {-44, "%s : LINE %i: %s ERROR : Ciclic inheritance found %s\n"},
    {-45, "%s : LINE %i: %s ERROR : Should be inside a cBaseClass derived object %s\n"},
    {-51, "%s : LINE %i: %s INTERNAL ERROR : Undefined child %s\n"},
    {-52, "%s : LINE %i: %s INTERNAL ERROR : General error %s\n"},
    {-53, "%s : LINE %i: %s INTERNAL ERROR : Child 1 not found %s\n"},
    {-54, "%s : LINE %i: %s INTERNAL ERROR : Child 2 not found %s\n"},
    {-55, "%s : LINE %i: %s INTERNAL ERROR : Child 3 not found %s\n"},
    {-56, "%s : LINE %i: %s INTERNAL ERROR : Child 4 not found %s\n"},
    {-57, "%s : LINE %i: %s INTERNAL ERROR : Child 5 not found %s\n"},
    {-90, "%s : LINE %i: %s WARNING : Return Lost (optimization warning) %s\n"},
    {-100, "%s : LINE %i: %s INTERNAL ERROR : Next's input not found %s\n"},
    {-101, "%s : LINE %i: %s INTERNAL ERROR : Child 1's input not found %s\n"},
    {-102, "%s : LINE %i: %s INTERNAL ERROR : Child 2's input not found %s\n"},
    {-103, "%s : LINE %i: %s INTERNAL ERROR : Child 3's input not found %s\n"},
    {-104, "%s : LINE %i: %s INTERNAL ERROR : Child 4's input not found %s\n"},
    {-105, "%s : LINE %i: %s INTERNAL ERROR : Child 5's input not found %s\n"},
    {-106, "%s : LINE %i: %s INTERNAL ERROR : Child 1's output not found %s\n"},
    {-107, "%s : LINE %i: %s INTERNAL ERROR : Child 2's output not found %s\n"},
    {-108, "%s : LINE %i: %s INTERNAL ERROR : Child 3's output not found %s\n"},
    {-109, "%s : LINE %i: %s INTERNAL ERROR : Child 4's output not found %s\n"},
    {-110, "%s : LINE %i: %s INTERNAL ERROR : Child 5's output not found %s\n"},
    {-111, "%s : LINE %i: %s INTERNAL ERROR : Invalid variabile scope %s\n"},
    {-112, "%s : LINE %i: %s INTERNAL ERROR : Call information not found %s\n"},
    {-113, "%s : LINE %i: %s ERROR : Arrays are not supported %s\n"},
    {-114, "%s : LINE %i: %s INTERNAL ERROR : Out of memory %s\n"},
    {-115, "%s : LINE %i: %s ERROR : Operator not supported for strings %s\n"},
    {-116, "%s : LINE %i: %s ERROR : sprintf can not write into a string constant %s\n"},
};

// This format has the same four conversions as the table entries, so the single log call works for
// any code. It does not print the code itself.
const char s_unknownFormat[] = "%s : LINE %i: %s UNKNOWN ERROR : %s\n";

// Set by any ScrError call that passes a list, and used by the calls after it that pass null.
cPtrArray<cFileInfo>* s_units = nullptr;

// A linear search in which the first entry with a matching code wins.
const char* FormatOf(int code)
{
    for (const tErrorFormat& f : s_formats)
        if (f.code == code)
            return f.format;
    return s_unknownFormat;
}

}  // namespace

// Optimize's call ScrError(units, -1, -26, "", -1, -1, nullptr, -1) stores units, leaves the file
// part empty (index -1), leaves the trailing part empty (fileLine -1) and keeps the text empty
// (identifier -1). It then logs the -26 format with line -1.
int ScrError(cPtrArray<cFileInfo>* units, int unitIndex, int code, const char* text, int line,
             int identifierIndex, const char* fileName, int fileLine)
{
    TRACE_BEGIN("ScrError");
    // A null list keeps whatever list an earlier call stored.
    if (units)
        s_units = units;
    // snprintf cuts longer output names to 253 characters and always ends them with a NUL.
    char filePart[254] = "";
    if (s_units && unitIndex >= 0 && unitIndex <= s_units->last) {
        cFileInfo* unit = s_units->items[unitIndex];
        if (unit && unit->outName)
            std::snprintf(filePart, sizeof filePart, "%s", unit->outName);
    }
    char trailing[300] = "";
    // The location is added only when fileLine is 0 or more; a null fileName is printed as empty.
    if (fileLine >= 0)
        std::snprintf(trailing, sizeof trailing, "File: %s On Line: %i", fileName ? fileName : "", fileLine);
    const char* textPart = text ? text : "";
    // An identifier index in range takes the place of text. A null entry in the identifier table
    // prints as empty.
    if (g_idTable && identifierIndex >= 0 && identifierIndex <= g_idTable->last) {
        const char* id = g_idTable->Text(identifierIndex);
        textPart = id ? id : "";
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is taken from the table rather than written as a literal, which is why the
    // warning is turned off. The argument list matches the four conversions that every entry has.
    g_log.Print(LOG_SCRIPTER, FormatOf(code), filePart, line, textPart, trailing);
#pragma GCC diagnostic pop
    // Returns the code unchanged, so callers can pass it straight on.
    return code;
    TRACE_END;
}

// Clears the pointer only when it is the same list, so forgetting a different list keeps the one
// that is stored.
void ScrErrorForget(cPtrArray<cFileInfo>* units)
{
    if (s_units == units)
        s_units = nullptr;
}
