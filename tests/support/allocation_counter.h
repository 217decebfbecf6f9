#pragma once

// Counts every allocation made through the global operator new of the program that includes this
// header, so that a test or a benchmark can show that a code path allocates nothing:
//
//     const long long before = allocationCount();
//     ... the code path ...
//     QCOMPARE(allocationCount() - before, 0LL);
//
// It defines the replacement operators, so include it in exactly one source file of a program.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> allocationCounter{0};

inline long long allocationCount()
{
    return allocationCounter.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    allocationCounter.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
