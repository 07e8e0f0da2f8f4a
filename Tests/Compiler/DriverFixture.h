// A compiler driver over a small data folder of script files, with the fixture's native
// declarations imported and the SCRIPTER lines captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/FileManager.h"
#include "Script/Compiler/MemScaner.h"
#include "Script/Instructions.h"
#include "Support/DataTree.h"
#include "Support/DeclFileBuilder.h"
#include "Support/LogCapture.h"

// A memory file over a copy of the bytes; the caller deletes it.
inline cMemFile* MemStream(const std::string& bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    cMemFile* file = new cMemFile;
    file->Open(block, int(bytes.size()));
    return file;
}

// The final code, one instruction a line: "position category mnemonic argument".
inline std::string Listing(const tInstruction* code, int count)
{
    std::string out;
    for (int i = 0; code && i < count; ++i)
        out += std::to_string(i) + " " + CategoryName(code[i].category) + " " +
               Mnemonic(code[i].category, code[i].code) + " " + std::to_string(code[i].argument) + "\n";
    return out;
}

// The four instructions every compiled project and text begins with.
const char kPrologueListing[] = "0 SYS OP_NPP 0\n1 SYS OP_PESA 0\n2 SYS OP_NPP 0\n3 SYS OP_PPSA 0\n";

// What CompileBuffer handed back; frees it at the end.
struct tBuffer {
    int result = 0, count = -1;
    tInstruction* code = nullptr;
    cStrTable* strings = nullptr;
    std::string listing;
    ~tBuffer()
    {
        std::free(code);
        delete strings;
    }
};

inline void CompileText(cMemScaner& scaner, const std::string& source, tBuffer& b)
{
    std::string text = source;
    text.append(2, '\0');
    b.result = scaner.CompileBuffer(&text[0], int(text.size()), &b.count, &b.code, &b.strings);
    if (b.code)
        b.listing = Listing(b.code, b.count);
}

template <class tScaner>
class cDriverFixture {
public:
    explicit cDriverFixture(const char* tag) : tree(tag), files(".zip", ".get"), log("driver.dbg")
    {
        saved = g_fileManager;
        g_fileManager = &files;
        std::vector<unsigned char> decl = MakeDeclFixture().Bytes();
        std::unique_ptr<cMemFile> stream(MemStream(std::string(decl.begin(), decl.end())));
        scaner.reset(new tScaner);
        imported = scaner->ImportInf(stream.get());
    }
    ~cDriverFixture()
    {
        scaner.reset();
        g_fileManager = saved;
    }

    // Writes the sources, then mounts the folder.
    void Files(const std::vector<std::pair<std::string, std::string>>& sources)
    {
        for (const auto& s : sources)
            tree.File(s.first, s.second);
        files.AddDir(tree.Path().c_str());
    }
    int CompileProject(const std::string& lines)
    {
        std::unique_ptr<cMemFile> project(MemStream(lines));
        return scaner->CompileProject(project.get(), "proj.prs");
    }
    // The SCRIPTER lines without their channel tag, each ending in its line feed.
    std::string Log() const
    {
        static const std::string tag = "[SCRIPTER]: ";
        std::string text = log.DebugText(), out;
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
            size_t end = text.find('\n', at);
            out += text.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end + 1 - at - tag.size());
        }
        return out;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::string text = Log();
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }
    // Units as "unit:outName".
    std::string Units() const
    {
        std::string s;
        for (int i = 0; i <= scaner->units->last; ++i) {
            cFileInfo* u = scaner->units->items[i];
            s += (s.empty() ? "" : " ") + std::to_string(u->unit) + ":" + (u->outName ? u->outName : "-");
        }
        return s;
    }

    cDataTree tree;
    cFileManager files;
    cLogCapture log;
    cFileManager* saved;
    std::unique_ptr<tScaner> scaner;
    int imported = 0;
};
