/*
 * One render-queue entry per mesh of a GeomObject, holding the mesh index, a sort group and a sort
 * key. Changing the group or the transparency tells the owner, which marks its culling records.
 * Render sets the blend and alpha-test states for the part's transparency and then draws through
 * the owner's RenderMesh.
 */
#include "SceneGraph/GeomObjectPart.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/RenderQueue.h"
#include "Graphics/Mesh.h"
#include "Render/RenderDevice.h"

GeomObjectPart::GeomObjectPart(GeomObject* pOwner, unsigned meshIndex)
    : m_pOwner(pOwner), m_nMeshIndex(meshIndex), m_bTransparent(pOwner->GetMesh(meshIndex)->IsTransparent())
{
    // The starting group follows transparency; opaque parts may be regrouped later in
    // UpdateSortKey.
    m_nSortGroup = m_bTransparent ? RenderQueue::kTransparentGroup : RenderQueue::kOpaqueGroup;
}

Mesh* GeomObjectPart::GetMesh() const
{
    return m_pOwner->GetMesh(m_nMeshIndex);
}

void GeomObjectPart::SetGroup(int group)
{
    m_nSortGroup = group;
    m_bGroupAssigned = true;
    m_pOwner->SortDataChanged();
}

void GeomObjectPart::SetTransparent(bool bTransparent)
{
    m_bTransparent = bTransparent;
    m_pOwner->SortDataChanged();
}

// The key uses the camera's position, or the origin when there is no camera. An opaque part
// without an assigned group is grouped once by its vertex buffer, updated first so the device
// buffer it is grouped by is current.
void GeomObjectPart::UpdateSortKey()
{
    Camera* pCamera = GetCurrentCamera();
    const D3DXVECTOR3 eye = pCamera ? pCamera->GetWorldPosition() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_fSortKey = RenderQueue::ComputeSortKey(eye, m_pOwner->GetWorldPosition(), m_nMeshIndex, m_bTransparent);
    if (m_bTransparent || m_bGroupAssigned)
        return;
    m_bGroupAssigned = true;
    Mesh* pMesh = GetMesh();
    pMesh->GetVertexBuffer()->Update();
    m_nSortGroup = RenderQueue::GetVertexBufferGroup(pMesh->GetD3DVertexBuffer());
}

void GeomObjectPart::Render()
{
    // The device is fetched once, on the first Render of any part.
    static RenderDevice* s_pRenderDevice = GetRenderDevice();
    if (m_bTransparent)
    {
        s_pRenderDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        s_pRenderDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        s_pRenderDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        s_pRenderDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    }
    else
    {
        s_pRenderDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        s_pRenderDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    m_pOwner->RenderMesh(s_pRenderDevice->GetDevice(), m_nMeshIndex);
}
