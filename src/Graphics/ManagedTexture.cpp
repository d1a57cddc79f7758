/*
 * Wraps a Direct3D 9 texture that is created lazily on the first GetTexture call, from the size,
 * format, usage and pool stored at construction. The HRESULT of that creation is kept in
 * m_hrLastResult. Lost-device handling and destruction both go through ReleaseTexture.
 */
#include "Graphics/ManagedTexture.h"

#include "Render/RenderDevice.h"

CManagedTexture::CManagedTexture(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format, DWORD usage,
                                 D3DPOOL pool)
    : m_nWidth(width), m_nHeight(height), m_Format(format), m_dwUsage(usage), m_Pool(pool),
      m_bManaged(pool == D3DPOOL_MANAGED)
{
}

CManagedTexture::~CManagedTexture()
{
    ReleaseTexture();
}

IDirect3DTexture9* CManagedTexture::GetTexture()
{
    // Once creation fails the pointer stays null, so every later call tries again.
    if (!m_pTexture)
    {
        m_hrLastResult = GetRenderDevice()->GetDevice()->CreateTexture(m_nWidth, m_nHeight, m_nLevels, m_dwUsage,
                                                                       m_Format, m_Pool, &m_pTexture, nullptr);
        if (FAILED(m_hrLastResult))
            m_pTexture = nullptr;
    }
    return m_pTexture;
}

void CManagedTexture::OnLostDevice()
{
    // Managed-pool textures survive a device reset, so only the others are dropped; the next
    // GetTexture recreates them.
    if (!m_bManaged)
        ReleaseTexture();
}

void CManagedTexture::ReleaseTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
}
