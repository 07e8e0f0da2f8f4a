/*
 * Reads a location's info nodes from a file of little-endian words, then looks them up by name or
 * index. LoadInfoNodes finds and opens the file. LoadInfo checks the node count against the bytes
 * left, clears the old list and reads each node through cInfoNode::Load. GetNodeID, FindNode and
 * NodeAt treat a missing list, an unknown name or an out-of-range index as no node, and
 * SetNodSpawn and SetIDSpawn turn that into a 0 result with the spawn left unchanged.
 */
#include "World/InfoNodes.h"

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "World/Location.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Assembles the four bytes low byte first, so the value is the same on any host. The bits are
// copied unchanged, so a float is read as its raw representation. A short read returns 0 and
// leaves out untouched.
int ReadWord(cFile* file, void* out)
{
    unsigned char b[4];
    if (file->Read(b, 4) != 4)
        return 0;
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    std::memcpy(out, &v, 4);
    return 1;
}

// Bytes between the read position and the end of the file; 0 when the position is negative or past
// the end.
int Remaining(cFile* file)
{
    int pos = file->GetPos(), size = file->GetSize();
    return pos < 0 || size < pos ? 0 : size - pos;
}

}  // namespace

cInfoNode::~cInfoNode()
{
    std::free(name);
}

int cInfoNode::Load(cFile* file)
{
    TRACE_BEGIN("cInfoNode::Load");
    if (!file)
        return 0;
    // The name's length is checked against the file by the counted-string reader.
    if (!LoadStringAlligned(file, &name))
        return 0;
    float* f[] = {&position.x, &position.y, &position.z, &orientation.x, &orientation.y, &orientation.z};
    // The record runs in this order: name, next, position, orientation, reserved, speed. Any short
    // read fails the whole node.
    if (!ReadWord(file, &next))
        return 0;
    for (float* p : f)
        if (!ReadWord(file, p))
            return 0;
    if (!ReadWord(file, &reserved) || !ReadWord(file, &speed))
        return 0;
    g_log.Print(LOG_TALVER, "NodPosition: (%.1f, %.1f, %.1f)\n", position.x, position.y, position.z);
    return 1;
    TRACE_END;
}

void cLocation::ResetInfoNodes()
{
    if (!nodes)
        return;
    for (int i = 0; i <= nodes->last; ++i)
        delete nodes->items[i];
    delete nodes;
    nodes = nullptr;
}

int cLocation::LoadInfo(cFile* file)
{
    TRACE_BEGIN("cLocation::LoadInfo");
    if (!file)
        return 0;
    // The count is checked before the old nodes go: a file that cannot be right replaces nothing.
    int32_t count;
    if (!ReadWord(file, &count)) {
        g_log.Print(LOG_SYSTEM, "GAI file: no node count !\n");
        return 0;
    }
    // Every node takes at least MIN_FILE_SIZE bytes.
    if (count > Remaining(file) / cInfoNode::MIN_FILE_SIZE) {
        g_log.Print(LOG_SYSTEM, "GAI file: %i nodes do not fit in the %i bytes left !\n", count, Remaining(file));
        return 0;
    }
    // The reset comes only after both checks, so a bad header leaves the old nodes in place. A
    // count of 0, or a negative count, passes the fit check and ends here with an empty list and
    // success.
    ResetInfoNodes();
    if (count < 1)
        return 1;
    nodes = new (std::nothrow) cPtrArray<cInfoNode>(count, 1);
    if (!nodes)
        return 0;
    // On a damaged node the loop returns 0, but the first i nodes stay in the list, so NodeCount
    // reports them.
    for (int i = 0; i < count; ++i) {
        cInfoNode* node = new (std::nothrow) cInfoNode;
        if (!node)
            return 0;
        g_log.Print(LOG_TALVER, "GAI file ps: %i\n", file->GetPos());
        if (!node->Load(file)) {
            delete node;
            g_log.Print(LOG_SYSTEM, "GAI file: node %i is damaged (%i nodes kept) !\n", i, i);
            return 0;
        }
        nodes->Append(node);
    }
    return 1;
    TRACE_END;
}

int cLocation::LoadInfoNodes(const char* fileName)
{
    TRACE_BEGIN("cLocation::LoadInfoNodes");
    if (!fileName || !g_fileManager)
        return 0;
    tFindRecord found;
    if (!g_fileManager->StartFind(fileName, &found))
        return 0;
    cFile* file = g_fileManager->Open(&found);
    if (!file)
        return 0;
    int ok = LoadInfo(file);
    // The file is closed and deleted whatever LoadInfo answered.
    file->Close();
    delete file;
    return ok;
    TRACE_END;
}

int cLocation::GetNodeID(const char* name)
{
    if (!name || !nodes)
        return -1;
    // Linear search in which the first node with an equal name wins, so a duplicate name can be
    // reached only by index; nodes without a name are skipped.
    for (int i = 0; i <= nodes->last; ++i)
        if (const char* n = nodes->items[i]->name; n && std::strcmp(n, name) == 0)
            return i;
    return -1;
}

cInfoNode* cLocation::FindNode(const char* name)
{
    // GetNodeID's -1 fails NodeAt's range check, which gives null.
    return NodeAt(GetNodeID(name));
}

cInfoNode* cLocation::NodeAt(int index) const
{
    return nodes && index >= 0 && index <= nodes->last ? nodes->items[index] : nullptr;
}

int cLocation::NodeCount() const
{
    return nodes ? nodes->last + 1 : 0;
}

int cLocation::SetNodSpawn(const char* name)
{
    cInfoNode* node = FindNode(name);
    if (!node)
        return 0;
    // The spawn takes the node's position and orientation together.
    SetFullSpawn(node->position, node->orientation);
    return 1;
}

int cLocation::SetIDSpawn(int index)
{
    cInfoNode* node = NodeAt(index);
    if (!node)
        return 0;
    SetFullSpawn(node->position, node->orientation);
    return 1;
}
