// Replaces the program's operator new (every other form reaches it) to
// refuse sizes above the limit a test has set.
#include "AllocationLimit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> g_nLargest{SIZE_MAX};
}

CAllocationLimit::CAllocationLimit(size_t nLargest) : m_nPrevious(g_nLargest.exchange(nLargest))
{
}

CAllocationLimit::~CAllocationLimit()
{
    g_nLargest = m_nPrevious;
}

void* operator new(size_t nBytes)
{
    if (nBytes > g_nLargest)
        throw std::bad_alloc();
    if (void* p = std::malloc(nBytes ? nBytes : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
