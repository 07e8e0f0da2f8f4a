// Replicator records of the native script classes, the replicator list and the
// hook of the one ordered registration of every native class.
#pragma once
#include <cstdint>
#include <cstring>

class cBaseClass;
class cExportInf;
class cStrHash;

typedef cBaseClass* (*tClassFactory)();

// One static record per native class; constant data apart from the fields the registrar sets.
struct cClassReplicator {
    const char* name;
    int32_t size;
    int32_t classID;
    cClassReplicator* parent;
    tClassFactory factory;
    cExportInf* exportInf;

    cBaseClass* CreateObject() const { return factory ? factory() : nullptr; }
};

// A typed growable list: position = index, grows by its step when full.
template <class T>
class cList {
public:
    cList(int capacity, int growth)
        : last(-1), growth(growth > 0 ? growth : 1), capacity(capacity > 0 ? capacity : 0), items(nullptr)
    {
        if (this->capacity > 0)
            items = new T[this->capacity];
    }
    virtual ~cList() { delete[] items; }
    cList(const cList&) = delete;
    cList& operator=(const cList&) = delete;

    virtual int Add(T item)
    {
        if (capacity - last < 2) {
            T* grown = new T[capacity + growth];
            for (int i = 0; i <= last; ++i)
                grown[i] = items[i];
            delete[] items;
            items = grown;
            capacity += growth;
        }
        items[++last] = item;
        return last;
    }
    virtual void Delete(int index)
    {
        if (index < 0 || index > last)
            return;
        items[index] = items[last];
        --last;
    }
    T& operator[](int index) { return items[index]; }
    int GetSize() const { return last + 1; }
    void Update(T item, int index)
    {
        if (index >= 0 && index <= last)
            items[index] = item;
    }

private:
    int32_t last;
    int32_t growth;
    int32_t capacity;
    T* items;
};

class cReplicatorList : public cList<cClassReplicator*> {
public:
    cReplicatorList(int capacity, int growth) : cList<cClassReplicator*>(capacity, growth) {}
};

extern cReplicatorList* g_replicators;
extern cStrHash* g_replicatorHash;

// Registers a class record the way every registrar does: takes a class ID from
// AddReplicator and links parent and factory.
void RegisterReplicator(cClassReplicator& record, cClassReplicator& parent, tClassFactory factory);

// The registrar that fills an empty class registry: it registers every native class in
// one fixed order (class IDs are positions in it). The machine keeps it, so that a
// registry made again after shutdown gets the same IDs.
typedef void (*tClassRegistrar)();
void SetClassRegistrar(tClassRegistrar registrar);
// Runs the registrar once while the registry is empty.
void RegisterClasses();
// True from the registrar's run until the registry is deleted at shutdown.
bool NativeClassesRegistered();
// Called when the registry is deleted: the next RegisterClasses runs the registrar again.
void ForgetNativeClasses();

// A class export table naming only its parent: the least a native class exports.
cExportInf* NewClassExport(const char* parentName);

// The replicator glue of a native script class: its record, factory and registrar.
// Put DECLARE_REPLICATOR() in the class body and IMPLEMENT_REPLICATOR(class, parent)
// in its source; Register runs from the one ordered list the class registrar holds.
#define DECLARE_REPLICATOR()                          \
public:                                               \
    static cBaseClass* Create();                      \
    static void Register();                           \
    static cClassReplicator s_replicator;             \
    cClassReplicator* GetReplicator() override { return &s_replicator; }

#define IMPLEMENT_REPLICATOR(cls, parentCls)                                                 \
    cClassReplicator cls::s_replicator = {#cls, sizeof(cls), -1, nullptr, nullptr, nullptr}; \
    cBaseClass* cls::Create() { return new (std::nothrow) cls; }                            \
    void cls::Register() { RegisterReplicator(s_replicator, parentCls::s_replicator, &cls::Create); }

// ScrExport of a class that exports no rows of its own yet.
#define EXPORT_PARENT_ONLY(cls, parentCls) \
    cExportInf* cls::ScrExport() { return NewClassExport(#parentCls); }
