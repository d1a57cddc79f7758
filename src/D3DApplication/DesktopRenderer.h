#pragma once
// A desktop presenter: puts each frame's pixels behind the desktop icons.

#include <windows.h>

class DesktopRenderer
{
public:
    virtual ~DesktopRenderer() = default;

    // The locked read-back surface: X8R8G8B8 rows nPitch bytes apart.
    virtual HRESULT PresentFrame(const void* pBits, int nPitch) = 0;
    virtual HRESULT ShowOverlay(COLORREF key) { return 0; }
    virtual bool IsInitialized() { return m_bInitialized; }
    // Frames arrive already converted to luma and chroma by the overlay shader.
    virtual void SetShaderMode(bool bShaderMode) { m_bShaderMode = bShaderMode; }

    // The desktop colour behind the icons while a presenter shows the frames:
    // where the desktop shows it, the frame shows.
    static constexpr COLORREF kKeyColor = RGB(16, 0, 16);

protected:
    bool m_bInitialized = false;
    bool m_bShaderMode = false;
};
