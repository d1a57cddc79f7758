#pragma once
// The ground that units walk on: a regular net of height samples taken from
// one scene object (the source) by vertical rays, with holes where an
// obstacle stands. Filled once, by Generate or from a surface file saved
// earlier for the same object (SurfaceSignature), then asked for nodes,
// heights and paths.
//
//   WalkableSurface surface;
//   surface.AddObstacle(pRock);
//   if (!surface.Load("Ground.surface", pGround, 64, 64) && surface.Generate(pGround, 64, 64))
//       surface.Save("Ground.surface");
//   D3DXVECTOR3 p;
//   if (surface.GetHeightAt(x, y, &p)) ...
//
// Failures are logged and answered with false; a missing file is silent. A
// failed Generate or Load leaves the surface empty and not initialised, and
// until it is initialised every query answers with nothing (null, false or
// 0), except GetHeightAt and ProjectOnSurface, which answer true and leave
// the point as it was (there is no ground to follow). Does not own the
// source or the obstacles: the scene does, and they must outlive the
// surface. Main thread only.

#include "Scripting/RegularNet.h"
#include "Scripting/SurfaceSignature.h"

#include <string>
#include <vector>

class CDebugInfo;
class CSpline;
class GeomObject;

class WalkableSurface
{
public:
    WalkableSurface() = default;
    WalkableSurface(const WalkableSurface&) = delete;
    WalkableSurface& operator=(const WalkableSurface&) = delete;

    // Null is ignored. Takes effect at the next Generate, or at once
    // through RemoveObstacleNodes.
    void AddObstacle(GeomObject* pObstacle);
    // A grid of cellsX x cellsY cells over the source's bounding box; a node
    // wherever a vertical ray hits the source and no obstacle.
    bool Generate(GeomObject* pSource, int cellsX, int cellsY);
    // Cuts the obstacles out of the present net.
    void RemoveObstacleNodes();
    // From a surface file found through the main storage, when it was saved
    // for the source and, for each expected count that is not 0, with that
    // many cells. Obstacles are not applied: the file holds the nodes that
    // survived generation.
    bool Load(const std::string& name, GeomObject* pSource, int expectedCellsX, int expectedCellsY);
    // Writes a plain file on disk, not through the storage.
    bool Save(const std::string& path) const;

    // The vertex positions of the object's one mesh folded in order: no mesh
    // keeps the start words, two or more give 0, 0, 0.
    static SurfaceSignature GetSignature(GeomObject* pObject);
    // The same over the mesh of that index only.
    static SurfaceSignature GetSignature(GeomObject* pObject, unsigned meshIndex);

    bool IsInitialised() const { return m_bInitialised; }
    GeomObject* GetSource() const { return m_pSource; }
    RegularNet& GetNet() { return m_Net; }
    const RegularNet& GetNet() const { return m_Net; }

    NetNode* GetNode(int row, int column) const;
    float GetMinHeight() const;
    float GetMaxHeight() const;
    NetNode* GetRandomNode();
    NetNode* GetRandomNodeInRing(const D3DXVECTOR3& centre, float fMinDistance, float fMaxDistance) const;
    NetNode* FindNodeNear(float x, float y) const;
    bool GetHeightAt(float x, float y, D3DXVECTOR3* pOut) const;
    bool ProjectOnSurface(float x, float y, D3DXVECTOR3* pPoint) const;
    // These clear out first. FindPath and FindPathAsSpline also refuse a
    // missing or equal start and target.
    bool FindPath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth);
    bool FindPathFromPoint(const D3DXVECTOR3& point, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth);
    // On success the spline holds one key per path node, each at time 0,
    // and rebuilds its pieces on next use.
    bool FindPathAsSpline(NetNode* pStart, NetNode* pTarget, CSpline* pSpline, bool bSmooth);
    void DrawDebug(CDebugInfo* pDebug, bool bShowSteps, bool bShowUseCounts) const;

private:
    // Back to empty, before a fill.
    void Reset();

    GeomObject* m_pSource = nullptr;
    bool m_bInitialised = false;
    std::vector<GeomObject*> m_Obstacles;
    RegularNet m_Net;
};
