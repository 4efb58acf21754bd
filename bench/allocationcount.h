#pragma once

// Bytes asked of malloc, so that a benchmark can show what a step allocates. Include it in the
// one source file of a benchmark: with VELANT_COUNT_ALLOCATIONS it replaces the allocator.

#include <atomic>
#include <cstddef>

static std::atomic<unsigned long long> bytesAllocated {0};

#ifdef VELANT_COUNT_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) noexcept
{
    bytesAllocated.fetch_add(size, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept
{
    bytesAllocated.fetch_add(count * size, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) noexcept
{
    bytesAllocated.fetch_add(size, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void free(void *pointer) noexcept
{
    __libc_free(pointer);
}
}
constexpr bool countingAllocations = true;
#else
constexpr bool countingAllocations = false;
#endif
