/*
 * Builds, loads, saves and queries a RegularNet of walkable nodes over a source GeomObject.
 * Generate casts a ray straight down at each grid point from above the source's bounding box,
 * keeps each hit as a node, removes nodes under the obstacles, then links the rest. Load instead
 * fills the net from a stored file read against a signature of the source's vertices. Queries
 * reach the net only while m_bInitialised is set. Before that they give null, 0 or false, except
 * the height queries, which report true. Obstacles persist across Reset and affect only later
 * generations.
 */
#include "Scripting/WalkableSurface.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Spline.h"
#include "Graphics/Mesh.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Storage/IStorageFile.h"
#include "Storage/MainStorage.h"

#include "SurfaceFile.h"

#include <cstdint>

namespace
{
// Rays run straight down along -z.
const D3DXVECTOR3 kDown(0.0f, 0.0f, -1.0f);
}

void WalkableSurface::Reset()
{
    m_Net.Clear();
    m_pSource = nullptr;
    m_bInitialised = false;
}

void WalkableSurface::AddObstacle(GeomObject* pObstacle)
{
    if (pObstacle)
        m_Obstacles.push_back(pObstacle);
}

bool WalkableSurface::Generate(GeomObject* pSource, int cellsX, int cellsY)
{
    Reset();
    if (!pSource)
    {
        LogPrintf(&g_MainLog, "Error while generating surface. Object to generate surface does not exist.\n");
        return false;
    }
    if (cellsX > RegularNet::kMaxCells || cellsY > RegularNet::kMaxCells)
    {
        LogPrintf(&g_MainLog, "Error while generating surface. More than %d cells along an axis.\n",
                  RegularNet::kMaxCells);
        return false;
    }
    const D3DXVECTOR3 min = pSource->GetBoundingBoxMin(false);
    const D3DXVECTOR3 max = pSource->GetBoundingBoxMax(false);
    // The loops run from 0 to cells inclusive, so each axis samples one more point than it has
    // cells.
    m_Net.SetupGrid(min.x, min.y, max.x - min.x, max.y - min.y, cellsX + 1, cellsY + 1);
    for (int row = 0; row <= cellsY; ++row)
    {
        for (int column = 0; column <= cellsX; ++column)
        {
            const D3DXVECTOR3 origin(m_Net.GetOriginX() + column * m_Net.GetCellSizeX(),
                                     m_Net.GetOriginY() + row * m_Net.GetCellSizeY(), max.z + 1.0f);
            D3DXVECTOR3 hit;
            // A grid point whose ray misses gets no node and leaves a hole in the net.
            if (pSource->IntersectRay(&hit, origin, kDown))
                m_Net.AddNode(row, column, hit.z);
        }
    }
    // Obstacle nodes are removed before linking, so no link reaches a removed node. Node use
    // counts then start from zero.
    RemoveObstacleNodes();
    m_Net.BuildLinks();
    m_Net.ResetNodeUse();
    // The source and flag are set only after a full build; every failure above leaves the surface
    // reset.
    m_pSource = pSource;
    m_bInitialised = true;
    return true;
}

void WalkableSurface::RemoveObstacleNodes()
{
    for (GeomObject* pObstacle : m_Obstacles)
    {
        const float top = pObstacle->GetBoundingBoxMax(false).z + 1.0f;
        // The last row and column are not tested.
        for (int row = 0; row < m_Net.GetCellsY(); ++row)
        {
            for (int column = 0; column < m_Net.GetCellsX(); ++column)
            {
                const NetNode* pNode = m_Net.GetNode(row, column);
                D3DXVECTOR3 hit;
                // A ray from above the obstacle at the node's x and y removes the node when it
                // hits the obstacle at any height.
                if (pNode &&
                    pObstacle->IntersectRay(&hit, D3DXVECTOR3(pNode->m_Position.x, pNode->m_Position.y, top), kDown))
                    m_Net.RemoveNode(row, column);
            }
        }
    }
    // A net in use must not keep links to the nodes just removed.
    if (m_bInitialised)
        m_Net.BuildLinks();
}

bool WalkableSurface::Load(const std::string& name, GeomObject* pSource, int expectedCellsX, int expectedCellsY)
{
    Reset();
    // The signature comes from the source given here, before the file is read.
    const SurfaceSignature signature = GetSignature(pSource);
    Storage::CMainStorage* pStorage = GetMainStorage();
    Storage::IStorageFile* pFile = pStorage->Open(name);
    if (!pFile)
        return false;
    std::vector<uint8_t> bytes(pFile->GetSize());
    // An empty file skips Read, and the file is closed whether or not the read worked.
    const bool bRead = bytes.empty() || pFile->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    pStorage->Close(pFile);
    if (!bRead)
    {
        LogPrintf(&g_MainLog, "Error while loading surface, cannot read \"%s\". \n", name.c_str());
        return false;
    }
    // On failure the flag stays clear, so queries ignore whatever the net holds.
    if (!SurfaceFile::Read(bytes.data(), bytes.size(), signature, expectedCellsX, expectedCellsY, &m_Net))
        return false;
    m_pSource = pSource;
    m_bInitialised = true;
    return true;
}

bool WalkableSurface::Save(const std::string& path) const
{
    if (!m_bInitialised)
    {
        LogPrintf(&g_MainLog, "Error while saving surface. Trying to save uninitialized surface.\n");
        return false;
    }
    // The signature written is that of the current source, so a later Load with the same source
    // can match it.
    return SurfaceFile::Write(path, GetSignature(m_pSource), m_Net);
}

SurfaceSignature WalkableSurface::GetSignature(GeomObject* pObject)
{
    if (!pObject)
        return SurfaceSignature();
    switch (pObject->GetMeshCount())
    {
    case 0:
        return SurfaceSignature();
    case 1:
        return GetSignature(pObject, 0);
    default:
        // Several meshes give SurfaceSignature(0, 0, 0) rather than a fold of any of them.
        return SurfaceSignature(0, 0, 0);
    }
}

SurfaceSignature WalkableSurface::GetSignature(GeomObject* pObject, unsigned meshIndex)
{
    SurfaceSignature signature;
    if (!pObject || meshIndex >= pObject->GetMeshCount())
        return signature;
    const Mesh* pMesh = pObject->GetMesh(meshIndex);
    std::vector<D3DXVECTOR3> positions(pMesh->GetVertexCount());
    // Positions are copied as plain XYZ and folded in the mesh's vertex order.
    pMesh->CopyVertices(positions.data(), static_cast<uint32_t>(positions.size() * sizeof(D3DXVECTOR3)), D3DFVF_XYZ);
    for (const D3DXVECTOR3& position : positions)
        signature.Fold(position);
    return signature;
}

NetNode* WalkableSurface::GetNode(int row, int column) const
{
    return m_bInitialised ? m_Net.GetNode(row, column) : nullptr;
}

float WalkableSurface::GetMinHeight() const
{
    return m_bInitialised ? m_Net.GetMinHeight() : 0.0f;
}

float WalkableSurface::GetMaxHeight() const
{
    return m_bInitialised ? m_Net.GetMaxHeight() : 0.0f;
}

NetNode* WalkableSurface::GetRandomNode()
{
    return m_bInitialised ? m_Net.GetRandomNode() : nullptr;
}

NetNode* WalkableSurface::GetRandomNodeInRing(const D3DXVECTOR3& centre, float fMinDistance, float fMaxDistance) const
{
    return m_bInitialised ? m_Net.GetRandomNodeInRing(fMinDistance, fMaxDistance, centre) : nullptr;
}

NetNode* WalkableSurface::FindNodeNear(float x, float y) const
{
    return m_bInitialised ? m_Net.FindNodeNear(x, y) : nullptr;
}

bool WalkableSurface::GetHeightAt(float x, float y, D3DXVECTOR3* pOut) const
{
    // An uninitialised surface reports success and leaves pOut untouched.
    return !m_bInitialised || m_Net.GetHeightAt(x, y, pOut);
}

bool WalkableSurface::ProjectOnSurface(float x, float y, D3DXVECTOR3* pPoint) const
{
    return !m_bInitialised || m_Net.ProjectOnSurface(x, y, pPoint);
}

bool WalkableSurface::FindPath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth)
{
    // A path from a node to itself is refused. out is cleared only after these checks, so an early
    // refusal leaves it as it was.
    if (!m_bInitialised || !pStart || !pTarget || pStart == pTarget)
        return false;
    out.clear();
    return m_Net.FindPath(pStart, pTarget, out, bSmooth);
}

bool WalkableSurface::FindPathFromPoint(const D3DXVECTOR3& point, NetNode* pTarget, std::vector<NetNode*>& out,
                                        bool bSmooth)
{
    if (!m_bInitialised)
        return false;
    out.clear();
    return m_Net.FindPathFromPoint(point, pTarget, out, bSmooth);
}

bool WalkableSurface::FindPathAsSpline(NetNode* pStart, NetNode* pTarget, CSpline* pSpline, bool bSmooth)
{
    std::vector<NetNode*> nodes;
    if (!FindPath(pStart, pTarget, nodes, bSmooth))
        return false;
    // The spline is cleared only once a path exists, and every key gets time 0.
    pSpline->Clear();
    for (const NetNode* pNode : nodes)
        pSpline->AddKey({0.0f, pNode->m_Position});
    return true;
}

void WalkableSurface::DrawDebug(CDebugInfo* pDebug, bool bShowSteps, bool bShowUseCounts) const
{
    if (m_bInitialised)
        m_Net.DrawDebug(pDebug, bShowSteps, bShowUseCounts);
}
