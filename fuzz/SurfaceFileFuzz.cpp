// The surface file of a walkable surface: its checks, then the net it fills
// answering the unit code's questions at, between and huge from its nodes,
// and a path search across it.
#include "Scripting/RegularNet.h"
#include "SurfaceFile.h"

#include <cmath>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The signature of no object, as the seeds carry it.
    RegularNet net;
    if (!SurfaceFile::Read(data, size, SurfaceSignature(), 0, 0, &net) || net.GetNodes().empty())
        return 0;
    NetNode* pFirst = net.GetNodes().front();
    NetNode* pLast = net.GetNodes().back();
    const float huge = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const D3DXVECTOR3 halfCell(net.GetCellSizeX() * 0.5f, net.GetCellSizeY() * 0.5f, 0.0f);
    const D3DXVECTOR3 points[] = {pFirst->m_Position,
                                  pLast->m_Position + halfCell,
                                  pFirst->m_Position - halfCell,
                                  D3DXVECTOR3(huge, -huge, 0.0f),
                                  D3DXVECTOR3(-1e9f, 1e9f, 0.0f),
                                  D3DXVECTOR3(nan, 0.0f, nan)};
    std::vector<NetNode*> path;
    for (const D3DXVECTOR3& point : points)
    {
        D3DXVECTOR3 ground = point;
        net.GetHeightAt(point.x, point.y, &ground);
        net.ProjectOnSurface(point.x, point.y, &ground);
        net.FindNearestNode(point);
        net.FindNodeNear(point.x, point.y);
        net.IsWalkable(point);
        net.GetRandomNodeInRing(0.0f, 3.0f * (net.GetCellSizeX() + net.GetCellSizeY()), point);
        net.GetRandomNodeInRing(0.0f, huge, point);
        path.clear();
        net.FindPathFromPoint(point, pLast, path, true);
    }
    net.IsSegmentWalkable(pFirst->m_Position, pLast->m_Position, 16);
    path.clear();
    net.FindPath(pFirst, pLast, path, true);
    return 0;
}
