/*
 * Sends g_log to a file in a fresh temporary directory and gathers debugger output, passed in
 * through a sink, into a string guarded by a mutex, so tests can read both back. The destructor
 * closes the log and then removes the sink. Small helpers read whole files, count substrings and
 * make temporary directories.
 */
#include "LogCapture.h"
#include "Core/Log.h"
#include "Platform/DebugOut.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

cLogCapture::cLogCapture(const char* fileName)
{
    path = MakeTempDir("log") + "/" + fileName;
    // The sink goes in before g_log opens and comes out only after it closes, so the capture
    // covers the log's whole open life.
    SetDebugSink(&cLogCapture::Sink, this);
    g_log.Open(path.c_str());
}

cLogCapture::~cLogCapture()
{
    g_log.Close();
    SetDebugSink(nullptr, nullptr);
}

void cLogCapture::Sink(const char* text, void* user)
{
    cLogCapture* self = static_cast<cLogCapture*>(user);
    // The mutex lets the sink and the readers run on different threads.
    std::lock_guard<std::mutex> g(self->lock);
    self->debug += text;
}

std::string cLogCapture::FileText() const
{
    return ReadWholeFile(path);
}

std::string cLogCapture::DebugText() const
{
    std::lock_guard<std::mutex> g(lock);
    return debug;
}

void cLogCapture::ClearDebug()
{
    std::lock_guard<std::mutex> g(lock);
    debug.clear();
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // An empty part counts 0. Each search restarts one character after the last match, so matches
    // may overlap: "aa" in "aaa" counts 2.
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string MakeTempDir(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zd_" + tag + "_XXXXXX";
    // mkdtemp replaces the XXXXXX in place. If it fails, the result is an empty string.
    char* d = mkdtemp(&templ[0]);
    return d ? std::string(d) : std::string();
}
