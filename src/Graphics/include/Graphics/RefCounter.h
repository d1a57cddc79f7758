#pragma once
// Intrusive reference count of shared resources (meshes, managed textures).
// Every holder calls AddRef when it takes the object and Release when it
// lets go; the Release that brings the count to 0 deletes the object. A copy
// starts with no holders. Not atomic: main thread only.

class RefCounter
{
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) {}
    RefCounter& operator=(const RefCounter&) { return *this; }
    virtual ~RefCounter() = default;

    void AddRef() { ++m_nRefCount; }

    // Returns the count left; 0 means the object was deleted.
    int Release();

    int GetRefCount() const { return m_nRefCount; }

private:
    int m_nRefCount = 0;
};
