// Opens g_log on a file of its own and captures the debugger output, for tests
// that check what was logged. Restores the closed log and the sink at the end.
#pragma once
#include <mutex>
#include <string>

class cLogCapture {
public:
    explicit cLogCapture(const char* fileName = "capture.dbg");
    ~cLogCapture();

    std::string FileText() const;      // the log file as written so far
    std::string DebugText() const;     // everything sent to the debugger output
    void ClearDebug();
    const std::string& Path() const { return path; }

private:
    static void Sink(const char* text, void* user);
    std::string path;
    mutable std::mutex lock;
    std::string debug;
};

// Reads a whole file; empty when it does not exist.
std::string ReadWholeFile(const std::string& path);
// A fresh, empty directory below the system's temporary folder.
std::string MakeTempDir(const char* tag);
// How many times a piece occurs in a text (a line logged once, or again).
inline int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
