// One intermediate instruction: an element of the singly linked list that code generation
// builds and the optimiser rewrites and packs into final instructions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

class cGlDef;

class cIntCod {
public:
    // The argument keeps its 32 bits whatever the caller passes: an integer, the bits of a float
    // or a small pointer-sized value.
    cIntCod(int category, int opcode, int argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, unsigned argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, float argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, long argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, unsigned long argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, long long argument, cIntCod* next = nullptr, cIntCod* target = nullptr);
    cIntCod(int category, int opcode, unsigned long long argument, cIntCod* next = nullptr,
            cIntCod* target = nullptr);
    ~cIntCod() = default;

    cIntCod(const cIntCod&) = delete;
    cIntCod& operator=(const cIntCod&) = delete;

    // Instructions live as long as one compile: they come from the compile's arena.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size) noexcept;
    // Code generation begins: later instructions go into a pool of their own.
    static void BeginPool();
    // Frees every instruction made since BeginPool, without destructors.
    static void DiscardPool();

    float FloatArgument() const;
    // Deletes a whole list by walking next.
    static void DeleteList(cIntCod* first);

    int category;
    int opcode;
    int argument;
    cGlDef* defRef;   // not owned
    int unit;         // -1
    uint16_t number;  // position within its unit
    cIntCod* next;    // not owned
    cIntCod* target;  // not owned

private:
    void Init(int category, int opcode, uint32_t bits, cIntCod* next, cIntCod* target);
};
