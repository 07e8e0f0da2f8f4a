// Levels of detail and their nodes: one vertex and one index buffer per shader.
#pragma once
#include <cstdint>
#include <cstdio>

#include "Core/PtrArray.h"

class cFile;
class cVBuffer;
class cVIndex;

// Node kinds; Make takes one, and the UnLitMW constructor stores NODE_UNLIT_MW in kind after its
// base constructor has run.
enum { NODE_LIT = 0, NODE_COL = 1, NODE_UNLIT = 2, NODE_UNLIT_MW = 3 };

class cMeshNode {
public:
    cMeshNode();
    virtual ~cMeshNode();
    virtual void ReleaseBuf();
    virtual void CreateBuffer(int count, int dynamic);
    virtual int LoadBuffer(cFile* file);
    virtual int SaveBuffer(FILE* f, int* size);
    virtual int Load(cFile* file, int dynamic);
    virtual int Save(FILE* f, int* size);
    virtual void UpdateAABB(float* box);
    // By default a node is one object: all its triangles and vertices, starting at offset 0 in
    // both buffers.
    virtual int GetNrObjects() { return 1; }
    virtual void DrawObj(int object, int shader);
    virtual int GetObjBase(int) { return 0; }
    virtual int GetObjFaces(int) { return triangleCount; }
    virtual int GetObjPoints(int) { return vertexCount; }
    virtual int GetObjStart(int) { return 0; }

    void Draw(int shader);
    // The shader by name; kept so the node can be written again.
    void SetShaderName(const char* name);
    // A new node of the kind, or null for an unknown kind.
    static cMeshNode* Make(int kind);

    cVBuffer* vb = nullptr;
    cVIndex* vi = nullptr;
    int vertexCount = 0, indexCount = 0, triangleCount = 0;
    int shader = -1;
    uint32_t fvf = 0;
    int vertexSize = 0;
    int kind = 0;
    int format = -1;
    char* shaderName = nullptr;

protected:
    // Protected so that only a subclass constructor picks the layout; each passes its own format
    // code and byte count.
    void SetFormat(int fmt, int bytes);
};

class cMeshNodeLit : public cMeshNode {
public:
    cMeshNodeLit() { SetFormat(2, 36); }
};
class cMeshNodeCol : public cMeshNode {
public:
    cMeshNodeCol() { SetFormat(0, 24); }
};
class cMeshNodeUnLit : public cMeshNode {
public:
    cMeshNodeUnLit() { SetFormat(5, 32); }
};

// Keeps UnLit's layout but splits the buffers into objects; the four arrays hold one entry per
// object, and a getter gives 0 for an index out of range or before the arrays exist.
class cMeshNodeUnLitMW : public cMeshNodeUnLit {
public:
    cMeshNodeUnLitMW() { kind = NODE_UNLIT_MW; }
    // The arrays belong to this node and are freed with it.
    ~cMeshNodeUnLitMW() override { FreeArrays(); }
    int Load(cFile* file, int dynamic) override;
    int Save(FILE* f, int* size) override;
    int GetNrObjects() override { return objects; }
    void DrawObj(int object, int shader) override;
    int GetObjBase(int i) override { return Valid(i) ? base[i] : 0; }
    int GetObjFaces(int i) override { return Valid(i) ? faces[i] : 0; }
    int GetObjPoints(int i) override { return Valid(i) ? points[i] : 0; }
    int GetObjStart(int i) override { return Valid(i) ? starts[i] : 0; }

    void Clear();
    int Merge(cMeshNode* first, cMeshNode* second);
    int CopyBuffer(cVBuffer* srcVB, cVIndex* srcVI, int triangles, int vertices, int* vertexOffset, int* indexOffset);

    int objects = 0;
    int32_t* base = nullptr;
    int32_t* faces = nullptr;
    int32_t* starts = nullptr;
    int32_t* points = nullptr;

private:
    // Only base is tested, so the getters rely on faces, starts and points being allocated
    // whenever base is.
    bool Valid(int i) const { return base && i >= 0 && i < objects; }
    void FreeArrays();
};

// One level of detail: its nodes and the distance at which it takes over; cModel::SetLODDistance
// compares that distance with a squared distance.
class cMeshLOD {
public:
    cMeshLOD() {}
    virtual ~cMeshLOD() { ReleaseNodes(); }
    virtual void ReleaseBuf();
    virtual void ReleaseNodes();
    virtual int Load(cFile* file, int32_t version, int mask, int dynamic);
    virtual int Save(FILE* f, int* size);
    virtual int Merge(cFile* file);
    virtual void Draw(int shader);
    virtual void DrawObj(int object, int shader);
    virtual int GetNrObjects();
    void CreateNodes(int n);
    // Both accessors accept a level whose node array was never made, giving 0 nodes and null.
    int NodeCount() const { return nodes ? nodes->Count() : 0; }
    cMeshNode* Node(int i) const { return nodes ? nodes->Get(i) : nullptr; }

    cPtrArray<cMeshNode>* nodes = nullptr;
    float distance = 0.0f;
};
