/*
 * Handles the vertex and index buffers of mesh parts and the levels that group them. A node reads
 * a shader name, a vertex count with raw vertices, then a list of 16-bit indices, checking each
 * count against the reader's bound and each index against the vertex count; Save writes the same
 * layout back from the locked buffers. The merged node adds per-object tables, and Merge builds
 * one from two nodes by appending their buffers and shifting the second node's indices. A level
 * reads one chunk of nodes inside a cReadLimit and, once it has finished, seeks past the chunk.
 */
#include "Mesh/MeshNode.h"

#include <cstring>

#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshIO.h"
#include "Render/Render.h"
#include "Render/ShaderManager.h"
#include "Render/VBuffer.h"

cMeshNode::cMeshNode() {}

cMeshNode::~cMeshNode()
{
    ReleaseBuf();
    delete[] shaderName;
}

void cMeshNode::SetFormat(int fmt, int bytes)
{
    format = fmt;
    // Format 2 gives NODE_LIT, format 0 gives NODE_COL, and any other format gives NODE_UNLIT.
    kind = fmt == 2 ? NODE_LIT : fmt == 0 ? NODE_COL : NODE_UNLIT;
    vertexSize = bytes;
    // A positive vertex size from the renderer replaces the given bytes; without a renderer the
    // given bytes stay.
    if (g_render) {
        fvf = g_render->GetFVF(fmt);
        int s = g_render->GetVertexSize(fmt);
        if (s > 0)
            vertexSize = s;
    }
}

cMeshNode* cMeshNode::Make(int kind)
{
    switch (kind) {
    case NODE_LIT: return new cMeshNodeLit;
    case NODE_COL: return new cMeshNodeCol;
    case NODE_UNLIT: return new cMeshNodeUnLit;
    case NODE_UNLIT_MW: return new cMeshNodeUnLitMW;
    }
    // Unknown kinds give null; cMeshLOD::Load logs them and moves on.
    return nullptr;
}

void cMeshNode::ReleaseBuf()
{
    delete vi;
    vi = nullptr;
    delete vb;
    vb = nullptr;
}

void cMeshNode::SetShaderName(const char* name)
{
    delete[] shaderName;
    shaderName = MeshStrDup(name);
}

void cMeshNode::CreateBuffer(int count, int dynamic)
{
    delete vb;
    vb = nullptr;
    // A count of zero or below leaves vb null; dynamic selects the renderer's read-write buffer.
    if (g_render && count > 0)
        vb = dynamic ? g_render->CreateVBRW(count, fvf, vertexSize) : g_render->CreateVB(count, fvf, vertexSize);
}

int cMeshNode::LoadBuffer(cFile* file)
{
    // vertexCount times vertexSize raw bytes go straight into the locked buffer, so the file must
    // hold vertices in the device's layout.
    int bytes = vertexCount * vertexSize;
    if (bytes == 0)
        return 1;
    void* p;
    if (!vb || !vb->LockAll(&p))
        return 0;
    int ok = MeshReadBytes(file, p, bytes);
    // The buffer is unlocked even when the read failed, and the result is 0 if either step failed.
    vb->used = bytes;
    return vb->UnLock() && ok;
}

int cMeshNode::SaveBuffer(FILE* f, int* size)
{
    int bytes = vertexCount * vertexSize;
    if (bytes == 0)
        return 1;
    void* p;
    if (!vb || !vb->LockAll(&p))
        return 0;
    int ok = MeshWrite(f, p, bytes, size);
    return vb->UnLock() && ok;
}

int cMeshNode::Load(cFile* file, int dynamic)
{
    int32_t n;
    if (!MeshReadI32(file, &n))
        return 0;
    if (n < 1) {
        shader = 0;
    } else {
        if (!MeshFits(file, n, 1))
            return 0;
        // Save writes the name with its terminator (length plus one), and this code adds another
        // zero at n, so the name ends at the first zero.
        char* name = new char[(size_t)n + 1];
        if (!MeshReadBytes(file, name, n)) {
            delete[] name;
            return 0;
        }
        name[n] = 0;
        SetShaderName(name);
        shader = g_shaderManager ? g_shaderManager->GetShaderID(name) : -1;
        // A missing shader, or a missing shader manager, logs a message and falls back to shader
        // 0.
        if (shader < 0) {
            g_log.Print(LOG_RENDER, "Mesh Shader %s Not Found\n", name);
            shader = 0;
        } else if (cShader* s = g_shaderManager->GetShader(shader)) {
            s->LoadTextures();
        }
        delete[] name;
    }
    int32_t count;
    // MeshFits with vertexSize checks that the whole vertex block fits before any buffer is
    // created.
    if (!MeshReadI32(file, &count) || !MeshFits(file, count, vertexSize))
        return 0;
    vertexCount = count;
    if (count > 0) {
        CreateBuffer(count, dynamic);
        g_log.Print(LOG_TALVER, "Pos: %d\n", file->GetPos());
        if (!LoadBuffer(file))
            return 0;
    }
    g_log.Print(LOG_TALVER, "Pos: %d\n", file->GetPos());
    // The index count must be a multiple of three: for example, 36 indices make 12 triangles.
    if (!MeshReadI32(file, &count) || !MeshFits(file, count, 2) || count % 3)
        return 0;
    g_log.Print(LOG_TALVER, "Pos: %d\n", file->GetPos());
    indexCount = count;
    triangleCount = count / 3;
    if (count == 0)
        return 1;
    if (g_render)
        vi = dynamic ? g_render->CreateVIRW(count, 1) : g_render->CreateVI(count, 1);
    void* p;
    if (!vi || !vi->LockAll(&p))
        return 0;
    int ok = MeshReadBytes(file, p, count * 2);
    // An index past the vertices would make the device read outside the buffer.
    const uint16_t* idx = static_cast<const uint16_t*>(p);
    // Example: with 4 vertices, indices 0 to 3 pass and index 4 fails the load.
    for (int i = 0; ok && i < count; ++i)
        if (idx[i] >= vertexCount) {
            g_log.Print(LOG_MODELS, "Mesh index %d out of range (%d vertices)\n", idx[i], vertexCount);
            ok = 0;
        }
    vi->used = count * 2;
    return vi->UnLock() && ok;
}

int cMeshNode::Save(FILE* f, int* size)
{
    int n = shaderName ? (int)strlen(shaderName) : 0;
    // A shader name is written with its terminator as count n + 1; a negative shader or an empty
    // name writes count 0 and no bytes.
    if (shader < 0 || n == 0) {
        if (!MeshWriteI32(f, 0, size))
            return 0;
    } else if (!MeshWriteI32(f, n + 1, size) || !MeshWrite(f, shaderName, n + 1, size)) {
        return 0;
    }
    if (!MeshWriteI32(f, vertexCount, size) || !SaveBuffer(f, size) || !MeshWriteI32(f, indexCount, size))
        return 0;
    if (indexCount == 0)
        return 1;
    void* p;
    if (!vi || !vi->LockAll(&p))
        return 0;
    int ok = MeshWrite(f, p, indexCount * 2, size);
    return vi->UnLock() && ok;
}

void cMeshNode::UpdateAABB(float* box)
{
    void* p;
    // A missing or empty buffer leaves box unchanged. box holds minimums in 0 to 2 and maximums in
    // 3 to 5, so the caller must fill it with values the vertices can replace.
    if (!vb || !vertexCount || !vb->LockAll(&p))
        return;
    for (int i = 0; i < vertexCount; ++i) {
        // Reads the first three floats of each vertex as its position, stepping vertexSize bytes
        // from one vertex to the next.
        const float* v = reinterpret_cast<const float*>(static_cast<uint8_t*>(p) + (size_t)i * vertexSize);
        for (int a = 0; a < 3; ++a) {
            if (v[a] < box[a])
                box[a] = v[a];
            if (v[a] > box[3 + a])
                box[3 + a] = v[a];
        }
    }
    vb->UnLock();
}

void cMeshNode::Draw(int s)
{
    // A negative s selects the node's own shader.
    if (g_render)
        g_render->DrawIndexBuffer(vb, vi, 0, triangleCount, fvf, vertexSize, s >= 0 ? s : shader);
}

void cMeshNode::DrawObj(int, int s)
{
    // The object number is not used; the whole node is drawn.
    Draw(s);
}

// --- merged objects ------------------------------------------------------------------------

void cMeshNodeUnLitMW::FreeArrays()
{
    // Deleting null arrays does nothing, so this also works on a node that never loaded any
    // objects.
    delete[] base;
    delete[] faces;
    delete[] starts;
    delete[] points;
    base = faces = starts = points = nullptr;
    objects = 0;
}

void cMeshNodeUnLitMW::Clear()
{
    ReleaseBuf();
    vertexCount = indexCount = triangleCount = 0;
    // shader -1 makes Save write no shader name until Merge sets a shader.
    shader = -1;
    fvf = 0;
    vertexSize = 0;
    FreeArrays();
}

int cMeshNodeUnLitMW::Load(cFile* file, int dynamic)
{
    // A node that already holds its tables refuses to load again rather than overwrite them.
    if (!cMeshNode::Load(file, dynamic) || base)
        return 0;
    int32_t m;
    if (!MeshReadI32(file, &m))
        return 0;
    // A record with no objects is still valid.
    if (m <= 0)
        return 1;
    // Four int32 tables of m entries each: 16 bytes per object.
    if (!MeshFits(file, m, 16))
        return 0;
    objects = m;
    base = new int32_t[m];
    faces = new int32_t[m];
    points = new int32_t[m];
    starts = new int32_t[m];
    // In the file, all base values come first, then faces, points and starts, which is not the
    // order the members are declared in; Save uses the same order.
    int32_t* order[4] = {base, faces, points, starts};
    for (int32_t* a : order)
        for (int i = 0; i < m; ++i)
            if (!MeshReadI32(file, &a[i]))
                return 0;
    // Each object must draw inside the node's buffers.
    for (int i = 0; i < m; ++i)
        if (faces[i] < 0 || starts[i] < 0 || (int64_t)starts[i] + 3 * (int64_t)faces[i] > indexCount) {
            g_log.Print(LOG_MODELS, "Merged object %d out of range\n", i);
            return 0;
        }
    return 1;
}

int cMeshNodeUnLitMW::Save(FILE* f, int* size)
{
    if (!cMeshNode::Save(f, size) || !MeshWriteI32(f, objects, size))
        return 0;
    int32_t* order[4] = {base, faces, points, starts};
    for (int32_t* a : order)
        for (int i = 0; i < objects; ++i)
            if (!MeshWriteI32(f, a ? a[i] : 0, size))
                return 0;
    return 1;
}

void cMeshNodeUnLitMW::DrawObj(int object, int s)
{
    // Draws faces[object] triangles from index starts[object]; Valid decides which object numbers
    // are drawn.
    if (g_render && Valid(object))
        g_render->DrawIndexBufferEx2(vb, vi, starts[object], faces[object], fvf, vertexSize, s < 0 ? shader : s);
}

int cMeshNodeUnLitMW::Merge(cMeshNode* first, cMeshNode* second)
{
    if (!first || !second)
        return 0;
    // Clear drops any earlier buffers and tables first, so a failed merge leaves an empty node.
    Clear();
    int count = first->GetNrObjects() + second->GetNrObjects();
    if (count < 1) {
        g_log.Print(LOG_MODELS, "Merging objects: should have at least one object each!\n");
        return 0;
    }
    // Indices are 16 bits: the merged node must stay addressable.
    if (first->vertexCount + second->vertexCount > 65536) {
        g_log.Print(LOG_MODELS, "Merging objects: more than 65536 vertices!\n");
        return 0;
    }
    objects = count;
    base = new int32_t[count];
    faces = new int32_t[count];
    starts = new int32_t[count];
    points = new int32_t[count];
    shader = first->shader;
    SetShaderName(first->shaderName);
    // Format and vertex size come from the first node only.
    fvf = first->fvf;
    vertexSize = first->vertexSize;
    vertexCount = first->vertexCount + second->vertexCount;
    indexCount = first->indexCount + second->indexCount;
    triangleCount = indexCount / 3;
    CreateBuffer(vertexCount, 1);
    vi = g_render ? g_render->CreateVIRW(indexCount, 1) : nullptr;
    int v = 0, ix = 0, j = 0;
    for (cMeshNode* node : {first, second}) {
        // Each object's base and start are shifted by the vertices and indices already copied.
        // Example: after a first node of 100 vertices and 60 indices, an object of the second node
        // with base 0 and start 6 becomes base 100 and start 66.
        for (int o = 0; o < node->GetNrObjects(); ++o, ++j) {
            base[j] = node->GetObjBase(o) + v;
            faces[j] = node->GetObjFaces(o);
            points[j] = node->GetObjPoints(o);
            starts[j] = node->GetObjStart(o) + ix;
            g_log.Print(LOG_MODELS, "Obj from 1: Bas: %i Fac: %i Pts: %i Sts: %i\n", base[j], faces[j], points[j],
                        starts[j]);
        }
        // CopyBuffer advances v and ix, so the second node's objects are offset by everything the
        // first node added.
        if (!CopyBuffer(node->vb, node->vi, node->triangleCount, node->vertexCount, &v, &ix))
            return 0;
    }
    return 1;
}

int cMeshNodeUnLitMW::CopyBuffer(cVBuffer* srcVB, cVIndex* srcVI, int triangles, int vertices, int* V, int* I)
{
    void *dv, *sv, *di, *si;
    // Each lock taken below is released before the function returns, and the used sizes are
    // updated only when the copy succeeded.
    if (!vb || !srcVB || !vb->LockAll(&dv))
        return 0;
    if (!srcVB->LockAll(&sv)) {
        vb->UnLock();
        return 0;
    }
    int ok = 0;
    if (vi && srcVI && vi->LockAll(&di)) {
        if (srcVI->LockAll(&si)) {
            // Vertices land after the *V vertices already present, and each copied index gets *V
            // added: index 5 with 100 vertices before it becomes 105.
            memcpy(static_cast<uint8_t*>(dv) + (size_t)*V * 32, sv, (size_t)vertices * 32);
            const uint16_t* from = static_cast<const uint16_t*>(si);
            uint16_t* to = static_cast<uint16_t*>(di) + *I;
            for (int i = 0; i < triangles * 3; ++i)
                to[i] = (uint16_t)(from[i] + *V);
            *V += vertices;
            *I += triangles * 3;
            ok = 1;
            srcVI->UnLock();
        }
        vi->UnLock();
    }
    srcVB->UnLock();
    vb->UnLock();
    if (ok) {
        vb->used = *V * 32;
        vi->used = *I * 2;
    }
    return ok;
}

// --- levels --------------------------------------------------------------------------------

void cMeshLOD::CreateNodes(int n)
{
    ReleaseNodes();
    // A count of zero or below still passes 1 to the array.
    nodes = new cPtrArray<cMeshNode>(n > 0 ? n : 1, 1);
}

void cMeshLOD::ReleaseBuf()
{
    for (int i = 0; i < NodeCount(); ++i)
        Node(i)->ReleaseBuf();
}

void cMeshLOD::ReleaseNodes()
{
    for (int i = 0; i < NodeCount(); ++i)
        delete Node(i);
    delete nodes;
    nodes = nullptr;
}

int cMeshLOD::Load(cFile* file, int32_t version, int mask, int dynamic)
{
    // An older version only logs a warning, and loading continues.
    if (version < MESH_VERSION)
        g_log.Print(LOG_MODELS, "Obsolete model format !\n");
    int64_t p = file->GetPos();
    tChunkHeader h;
    if (!MeshReadHeader(file, &h))
        return 0;
    // The size includes the 16-byte header, so a smaller size is refused, and the rest of the
    // chunk must fit in the stream and inside any enclosing bound.
    if (h.size < 16 || !MeshFits(file, h.size - 16, 1)) {
        g_log.Print(LOG_MODELS, "Bad LOD chunk size: %d\n", h.size);
        return 0;
    }
    int ok = 1;
    // A chunk with another tag, or with a kind outside CHUNK_ALL, is skipped by the seek below.
    if ((h.kind & CHUNK_ALL) && h.tag[1] == 'L') {
        if (h.kind == 1) {
            // The bound lasts through the node loop, so no node can read past this chunk.
            cReadLimit limit(file, p + h.size);
            int32_t n;
            // Each node needs at least its 4-byte kind word.
            if (!MeshReadI32(file, &n) || !MeshFits(file, n, 4))
                return 0;
            CreateNodes(n);
            for (int i = 0; i < n && ok; ++i) {
                int32_t kind;
                if (!MeshReadI32(file, &kind))
                    return 0;
                cMeshNode* node = cMeshNode::Make(kind);
                if (!node) {
                    // Counted, with no record: the next entry follows its kind word.
                    g_log.Print(LOG_MODELS, "Mesh Vertex Buffer Format Not Found\n");
                    continue;
                }
                node->kind = kind;
                nodes->Append(node);
                // The node is appended before it loads, so a node that fails is still held in
                // nodes.
                ok = node->Load(file, dynamic);
            }
        } else {
            g_log.Print(LOG_MODELS, "Unknown LOD CHUNK !: %i\n", h.kind);
        }
    }
    // Reached both after a complete loop and after a failed node, and leaves the stream at the
    // start of the next chunk.
    file->Seek((int)(p + h.size), 0);
    return ok;
}

int cMeshLOD::Save(FILE* f, int* size)
{
    cChunkWriter w(f, 'L', 1);
    if (!w.ok || !MeshWriteI32(f, NodeCount(), &w.size))
        return 0;
    for (int i = 0; i < NodeCount(); ++i)
        if (!MeshWriteI32(f, Node(i)->kind & 0xFFFF, &w.size) || !Node(i)->Save(f, &w.size))
            return 0;
    // Rewrites the chunk size and adds it to the caller's total.
    return w.End(size);
}

int cMeshLOD::Merge(cFile* file)
{
    if (NodeCount() != 1) {
        g_log.Print(LOG_MODELS, "Merge should be used on models with one shader!\n");
        return 0;
    }
    cMeshNode* own = Node(0);
    if (own->kind != NODE_UNLIT && own->kind != NODE_UNLIT_MW) {
        g_log.Print(LOG_MODELS, "Merge can use only cMeshNodeUnLit!\n");
        return 0;
    }
    int64_t p = file->GetPos();
    tChunkHeader h;
    // An unreadable header means there is nothing to merge, so it returns success.
    if (!MeshReadHeader(file, &h))
        return 1;
    if (h.size < 16 || !MeshFits(file, h.size - 16, 1))
        return 0;
    // A chunk with another tag or kind is skipped without merging.
    if (h.tag[1] != 'L' || h.kind != 1) {
        file->Seek((int)(p + h.size), 0);
        return 1;
    }
    cReadLimit limit(file, p + h.size);
    int32_t n, kind;
    if (!MeshReadI32(file, &n))
        return 0;
    if (n != 1) {
        g_log.Print(LOG_MODELS, "Merge can load only models with one shader!\n");
        return 0;
    }
    if (!MeshReadI32(file, &kind))
        return 0;
    if (kind == NODE_LIT) {
        g_log.Print(LOG_MODELS, "Merge cannot support cMeshNodeLit (only cMeshNodeUnLit)!\n");
        return 0;
    }
    if (kind == NODE_COL) {
        g_log.Print(LOG_MODELS, "Merge cannot support cMeshNodeCol (only cMeshNodeUnLit)!\n");
        return 0;
    }
    if (kind != NODE_UNLIT && kind != NODE_UNLIT_MW) {
        g_log.Print(LOG_MODELS, "Mesh Vertex Buffer Format Not Found\n");
        file->Seek((int)(p + h.size), 0);
        return 1;
    }
    cMeshNode* loaded = cMeshNode::Make(kind);
    loaded->kind = kind;
    if (!loaded->Load(file, 1)) {
        delete loaded;
        return 0;
    }
    // On success, the merged node replaces the single node, and both source nodes are deleted
    // because Merge copied their buffers.
    cMeshNodeUnLitMW* merged = new cMeshNodeUnLitMW;
    if (!merged->Merge(own, loaded)) {
        delete merged;
        delete loaded;
        return 0;
    }
    nodes->Clear();
    nodes->Append(merged);
    delete own;
    delete loaded;
    // Leaves the stream at the end of the chunk, as Load does.
    file->Seek((int)(p + h.size), 0);
    return 1;
}

void cMeshLOD::Draw(int shader)
{
    for (int i = 0; i < NodeCount(); ++i)
        Node(i)->Draw(shader);
}

void cMeshLOD::DrawObj(int object, int shader)
{
    // Drawing one object, and counting objects below, use the first node only.
    if (NodeCount())
        Node(0)->DrawObj(object, shader);
}

int cMeshLOD::GetNrObjects()
{
    return NodeCount() ? Node(0)->GetNrObjects() : 0;
}
