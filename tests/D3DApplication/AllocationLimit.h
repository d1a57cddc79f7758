#pragma once
// A limit on single allocations through operator new in this test program,
// so that a test can make an allocation of a given size fail the way it
// fails on a machine without that much memory.
//
//   CAllocationLimit limit(1 << 30);   // larger allocations throw bad_alloc
//                                      // (nothrow forms give null) until it goes

#include <cstddef>

class CAllocationLimit
{
public:
    explicit CAllocationLimit(size_t nLargest);
    ~CAllocationLimit();
    CAllocationLimit(const CAllocationLimit&) = delete;
    CAllocationLimit& operator=(const CAllocationLimit&) = delete;

private:
    size_t m_nPrevious;
};
