#pragma once
// One counted reference on a COM interface: taken on construction and copy,
// released on destruction.

#include <utility>

template <class T>
class ComReference
{
public:
    ComReference() = default;
    explicit ComReference(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    // Takes over a reference the caller already holds.
    static ComReference Adopt(T* p)
    {
        ComReference reference(p);
        if (p)
            p->Release();
        return reference;
    }
    ComReference(const ComReference& other) : ComReference(other.m_p) {}
    ComReference& operator=(ComReference other)
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComReference()
    {
        if (m_p)
            m_p->Release();
    }

    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};
