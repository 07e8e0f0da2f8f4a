/*
 * Creates a temporary folder through MakeTempDir and throws if the result is empty. Files, folders
 * and links go below it by relative path, and the destructor removes the whole tree, ignoring
 * errors. cWorkDir swaps the working directory for the length of a scope.
 */
#include "DataTree.h"
#include "LogCapture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

cDataTree::cDataTree(const char* tag) : root(MakeTempDir(tag))
{
    if (root.empty())
        throw std::runtime_error("no temporary folder");
}

cDataTree::~cDataTree()
{
    std::error_code ec;
    fs::remove_all(root, ec);
}

void cDataTree::File(const std::string& rel, const std::string& bytes)
{
    fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    // Opened in binary mode and truncated, so an existing file is replaced byte for byte.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

void cDataTree::Folder(const std::string& rel)
{
    fs::create_directories(fs::path(root) / rel);
}

void cDataTree::Link(const std::string& rel, const std::string& target)
{
    fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    if (symlink(target.c_str(), p.c_str()) != 0)
        throw std::runtime_error("cannot link " + p.string());
}

void cDataTree::Remove(const std::string& rel)
{
    // Without an error code, this throws when the removal fails.
    fs::remove_all(fs::path(root) / rel);
}

std::string cDataTree::Path(const std::string& rel) const
{
    return rel.empty() ? root : root + "/" + rel;
}

std::string CurrentWorkDir()
{
    return fs::current_path().string();
}

cWorkDir::cWorkDir(const std::string& dir) : saved(CurrentWorkDir())
{
    fs::current_path(dir);
}

cWorkDir::~cWorkDir()
{
    std::error_code ec;
    // The error code keeps the destructor from throwing if the old folder is gone.
    fs::current_path(saved, ec);
}
