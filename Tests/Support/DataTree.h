// A small data folder in a temporary directory, built file by file and removed
// again at the end of the test.
#pragma once
#include <string>

class cDataTree {
public:
    explicit cDataTree(const char* tag);
    ~cDataTree();
    cDataTree(const cDataTree&) = delete;
    cDataTree& operator=(const cDataTree&) = delete;

    // Writes a file below the root ('/' separated), making its folders.
    void File(const std::string& rel, const std::string& bytes);
    void Folder(const std::string& rel);
    // A symbolic link at rel pointing to target (as given).
    void Link(const std::string& rel, const std::string& target);
    void Remove(const std::string& rel);
    // The root, or a path below it.
    std::string Path(const std::string& rel = "") const;

private:
    std::string root;
};

// Changes the working directory and goes back to the one before at the end of the scope.
class cWorkDir {
public:
    explicit cWorkDir(const std::string& dir);
    ~cWorkDir();
    cWorkDir(const cWorkDir&) = delete;
    cWorkDir& operator=(const cWorkDir&) = delete;

private:
    std::string saved;
};

// The process's working directory.
std::string CurrentWorkDir();
