#pragma once
// Lets go of a COM reference held in a pointer and empties the pointer, so a
// second call, or a release path that runs twice, does nothing.
//
//   SafeRelease(m_pTexture);

template <class T>
void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}
