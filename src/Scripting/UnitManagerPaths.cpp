// The unit manager's custom paths, built by name from the points scripts
// add, and the node collections of its surface.
#include "Scripting/UnitManager.h"

#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/NodeCollection.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/WalkableSurface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The fillet's step count: at least 5, and held where the loop's point
// count stays an int.
constexpr float kMaxFilletSteps = 65536.0f;
constexpr float kPi = 3.14159265358979f;

// The stadium around the segment from a to b with its two sides at the
// radius, n steps to a side or an end, closed; false when a and b are one
// point.
bool AppendFilletLoop(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float radius, int n, std::vector<D3DXVECTOR3>& loop)
{
    // Appends to loop without clearing it. The loop starts at the middle of the left side, runs
    // towards b, turns round b, runs back along the right side, turns round a and returns to its
    // first point. For a=(0,0,0), b=(10,0,0), radius 2 and n 5, left is +y: (5,2), (7.5,2),
    // (10,2), six arc points round b, (10,-2) to (0,-2) in steps of 2, seven arc points round a
    // ending at (0,2), then (2.5,2) and (5,2) again.
    const D3DXVECTOR3 d = b - a;
    const float length = D3DXVec3Length(&d);
    // A zero length is rejected before anything is appended, since u divides by it.
    if (length == 0.0f)
        return false;
    const D3DXVECTOR3 u = d / length;
    // right is u turned a quarter turn within x and y, with no z part: for u=(1,0,0) it is
    // (0,-1,0).
    const D3DXVECTOR3 right(u.y, -u.x, 0.0f);
    const D3DXVECTOR3 left = -right;
    const D3DXVECTOR3 middle = (a + b) * 0.5f;
    // The left side is walked in two halves of h steps either side of the start. n is at least 5
    // here, so h is at least 2 and halfStep never divides by zero. For odd n the halves use
    // length/(2h), so n 5 gives quarter steps on the left and fifths on the right.
    const int h = n / 2;
    const float halfStep = length / 2.0f / static_cast<float>(h);
    for (int i = 0; i <= h; ++i)
        loop.push_back(middle + left * radius + u * (halfStep * static_cast<float>(i)));
    // Each arc splits a half turn into n+2 slices. theta falls from the left heading, so the arc
    // round b passes the far end and stops one slice short of the right side, whose first point
    // the next loop adds.
    const float turnStep = kPi / static_cast<float>(n + 2);
    const float headingLeft = std::atan2(left.y, left.x);
    for (int j = 1; j <= n + 1; ++j)
    {
        const float theta = headingLeft - static_cast<float>(j) * turnStep;
        loop.push_back(b + D3DXVECTOR3(std::cos(theta), std::sin(theta), 0.0f) * radius);
    }
    // The right side runs the full length from b's end to a's in n steps of length/n, both ends
    // included.
    for (int j = 0; j <= n; ++j)
        loop.push_back(middle + right * radius + u * (length / 2.0f) -
                       u * (length / static_cast<float>(n) * static_cast<float>(j)));
    const float headingRight = std::atan2(right.y, right.x);
    // k reaches n+2, a full half turn, so this arc ends exactly on a's left corner and the last
    // side starts from it.
    for (int k = 1; k <= n + 2; ++k)
    {
        const float theta = headingRight - static_cast<float>(k) * turnStep;
        loop.push_back(a + D3DXVECTOR3(std::cos(theta), std::sin(theta), 0.0f) * radius);
    }
    // These are the left-side points from a's corner back towards the start; with h=2 that is the
    // single quarter point.
    for (int k = 1; k <= h - 1; ++k)
        loop.push_back(a + left * radius + u * (halfStep * static_cast<float>(k)));
    // Repeating the first point closes the loop. The point count is 2h+3n+5, which is 24 for n 5.
    loop.push_back(loop.front());
    return true;
}
} // namespace

// Points collect in m_CustomPathPoints until a build consumes them. Once kMaxCustomPathPoints are
// held, each further point is logged and dropped.
void UnitManager::AddCustomPathPoint(const D3DXVECTOR3& point)
{
    if (m_CustomPathPoints.size() >= kMaxCustomPathPoints)
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::AddCustomPathPoint, too many path points: a path is built from at "
                  "most %u.\n",
                  static_cast<unsigned>(kMaxCustomPathPoints));
        return;
    }
    m_CustomPathPoints.push_back(point);
}

// Order matters to the builders: Points and Polyline follow it, PointsSurface walks its legs in
// it, and FilletRect reads the first three entries, so reversing changes which entries play a, b
// and the settings.
void UnitManager::ReversePathPoints()
{
    std::reverse(m_CustomPathPoints.begin(), m_CustomPathPoints.end());
}

void UnitManager::BuildCustomPath(const std::string& name, const std::string& kind)
{
    DispatchCustomPath(name, kind, false, "BuildCustomPath");
}

// For a registered name this replaces the path. For an unknown name it builds one as
// BuildCustomPath would, under the same limits.
void UnitManager::RebuildCustomPath(const std::string& name, const std::string& kind)
{
    DispatchCustomPath(name, kind, true, "RebuildCustomPath");
}

void UnitManager::DispatchCustomPath(const std::string& name, const std::string& kind, bool bReuse,
                                     const char* function)
{
    // Checks run in order: empty name, duplicate name (only when not reusing), limits for a name
    // not yet registered, then pending points. The first three failures discard the pending
    // points, so a script must add them again before retrying.
    if (name.empty())
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::%s failed to build new path, path name is empty string.\n", function);
        m_CustomPathPoints.clear();
        return;
    }
    if (!bReuse && m_CustomPaths.count(name))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::%s failed to build new path, path with name %s already exist.\n",
                  function, name.c_str());
        m_CustomPathPoints.clear();
        return;
    }
    // The limit helpers get the caller's name qualified with the class, e.g.
    // "UnitManager::BuildCustomPath".
    const std::string qualified = std::string("UnitManager::") + function;
    // A registered name is exempt from these limits, since rebuilding it adds no entry.
    if (!m_CustomPaths.count(name) &&
        !(CScriptLimits::IsKeepable(name, qualified.c_str()) &&
          CScriptLimits::HasRoomIn(m_CustomPaths.size(), "paths", qualified.c_str(), kMaxCustomPaths)))
    {
        m_CustomPathPoints.clear();
        return;
    }
    if (m_CustomPathPoints.empty())
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s failed to build new path, no added path points.\n",
                  function);
        return;
    }
    // An unknown kind is only logged, and the pending points stay queued.
    if (kind == "Points")
        BuildCustomPathPoints(name, bReuse);
    else if (kind == "Polyline")
        BuildCustomPathPolyline(name, bReuse);
    else if (kind == "PointsSurface")
        BuildCustomPathPointsSurface(name, bReuse);
    else if (kind == "FilletRect")
        BuildCustomPathFilletRect(name, bReuse);
    else
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s failed to build new path, bad path type.\n", function);
}

// A rebuild of a registered name works on the stored path in place, and a failed build then erases
// that name. Otherwise the path is built in a local and copied into the map only on success, so a
// failed new build leaves no entry. Pending points are cleared on every outcome.
bool UnitManager::BuildNamedPath(const std::string& name, bool bReuse, const char* builder,
                                 const std::function<bool(CPath&)>& build)
{
    const auto registered = m_CustomPaths.find(name);
    const bool bInPlace = bReuse && registered != m_CustomPaths.end();
    CPath fresh;
    CPath& path = bInPlace ? registered->second : fresh;
    path.SetSurface(m_pSurface);
    const bool bBuilt = build(path);
    if (!bBuilt)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s failed to build new path.\n", builder);
        if (bInPlace)
            m_CustomPaths.erase(registered);
    }
    else if (!bInPlace)
        m_CustomPaths[name] = fresh;
    m_CustomPathPoints.clear();
    return bBuilt;
}

bool UnitManager::BuildCustomPathPoints(const std::string& name, bool bReuse)
{
    return BuildNamedPath(name, bReuse, "BuildCustomPathPoints",
                          [this](CPath& path) { return path.BuildCustomPath(m_CustomPathPoints); });
}

bool UnitManager::BuildCustomPathPolyline(const std::string& name, bool bReuse)
{
    return BuildNamedPath(name, bReuse, "BuildCustomPathPolyline",
                          [this](CPath& path) { return path.BuildCustomPathPolyline(m_CustomPathPoints); });
}

bool UnitManager::BuildCustomPathPointsSurface(const std::string& name, bool bReuse)
{
    // Each consecutive pair of points is a leg found on the walkable net, and the legs' node
    // positions are joined into one list for the path.
    const std::vector<D3DXVECTOR3>& points = m_CustomPathPoints;
    // Fewer than two points return before BuildNamedPath, leaving the pending points and any
    // stored path untouched.
    if (points.size() < 2)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::BuildCustomPathPointsSurface not enough points.\n");
        return false;
    }
    std::vector<D3DXVECTOR3> route;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const D3DXVECTOR3& from = points[i - 1];
        const D3DXVECTOR3& to = points[i];
        NetNode* pTarget = m_pSurface ? m_pSurface->FindNodeNear(to.x, to.y) : nullptr;
        // A leg whose destination has no nearby node is skipped. The next leg still starts from
        // that skipped point, so the route jumps past it.
        if (!pTarget)
        {
            LogPrintf(&g_MainLog,
                      "Warning at function UnitManager::BuildCustomPathPointsSurface destination node not found\n");
            continue;
        }
        // A point on the target node has no corner that leads towards it:
        // it starts there.
        NetNode* pStart = m_pSurface->GetNet().FindEntryNode(from, pTarget);
        if (!pStart && from == pTarget->m_Position)
            pStart = pTarget;
        std::vector<NetNode*> nodes;
        if (pStart == pTarget)
            nodes.push_back(pTarget);
        // Without a start node the whole build fails. When start and target coincide, the one-node
        // list stands in for a search. Failure clears the pending points without reaching
        // BuildNamedPath, so a path being rebuilt keeps its old form.
        if (!pStart || (nodes.empty() && !m_pSurface->FindPath(pStart, pTarget, nodes, true)))
        {
            LogPrintf(&g_MainLog, "Error at function UnitManager::BuildCustomPathPointsSurface failed to build one of "
                                  "paths.\n");
            m_CustomPathPoints.clear();
            return false;
        }
        for (const NetNode* pNode : nodes)
        {
            // The node where one leg ends is where the next begins.
            if (route.empty() || route.back() != pNode->m_Position)
                route.push_back(pNode->m_Position);
        }
    }
    // When the script's points close on themselves the route is closed too, unless its ends
    // already match: legs giving A,B,C and C,D,A yield A,B,C,D,A with nothing added.
    if (points.front() == points.back() && !route.empty() && route.front() != route.back())
        route.push_back(route.front());
    return BuildNamedPath(name, bReuse, "BuildCustomPathPointsSurface",
                          [&route](CPath& path) { return path.BuildCustomPath(route); });
}

bool UnitManager::BuildCustomPathFilletRect(const std::string& name, bool bReuse)
{
    // Fewer than three points return false before the points are cleared. Points after the third
    // are ignored.
    if (m_CustomPathPoints.size() < 3)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::BuildCustomPathFilletRect, failed to build path, number "
                              "of points for fillet rect path must be 3.\n");
        return false;
    }
    const D3DXVECTOR3 a = m_CustomPathPoints[0];
    const D3DXVECTOR3 b = m_CustomPathPoints[1];
    // The third point is not a position: its x is the radius and its y the step count.
    const float radius = m_CustomPathPoints[2].x;
    const float steps = m_CustomPathPoints[2].y;
    // Counts below 5, and NaN, become 5. Larger counts are truncated and capped, so 7.9 gives 7
    // and 1e6 gives 65536.
    const int n = steps >= 5.0f ? static_cast<int>(std::min(steps, kMaxFilletSteps)) : 5;
    // The pending points are replaced by the loop, which the lambda then passes to the path.
    m_CustomPathPoints.clear();
    // A and B in one place give no direction to run along: the build fails
    // like any other, and a path being rebuilt goes.
    const bool bApart = AppendFilletLoop(a, b, radius, n, m_CustomPathPoints);
    if (!bApart)
        LogPrintf(&g_MainLog, "Error at function UnitManager::BuildCustomPathFilletRect, failed to build path, points "
                              "1 and 2 are equal.\n");
    return BuildNamedPath(name, bReuse, "BuildCustomPathFilletRect",
                          [this, bApart](CPath& path) { return bApart && path.BuildCustomPath(m_CustomPathPoints); });
}

// An unknown name is ignored without a log.
void UnitManager::SetPathLoop(const std::string& name, bool bLoop)
{
    const auto found = m_CustomPaths.find(name);
    if (found != m_CustomPaths.end())
        found->second.SetLoop(bLoop);
}

CPath* UnitManager::GetCustomPath(const std::string& name)
{
    const auto found = m_CustomPaths.find(name);
    return found != m_CustomPaths.end() ? &found->second : nullptr;
}

// An unknown name logs and returns 0, the same value a zero-length path gives.
float UnitManager::GetCustomPathLength(const std::string& name)
{
    CPath* pPath = GetCustomPath(name);
    if (!pPath)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::GetCustomPathLength no path with name %s\n",
                  name.c_str());
        return 0.0f;
    }
    return pPath->GetLength();
}

void UnitManager::DrawCustomPaths(CDebugInfo* pDebug)
{
    for (auto& entry : m_CustomPaths)
        entry.second.DrawDebug(pDebug);
}

// With no surface, or no node in the collection, the origin is returned, which a caller cannot
// tell from a node at the origin.
D3DXVECTOR3 UnitManager::GetRandomCollectionPosition(const std::string& name) const
{
    const NetNode* pNode = m_pSurface ? m_pSurface->GetNet().GetRandomCollectionNode(name) : nullptr;
    return pNode ? pNode->m_Position : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// An existing collection is only checked for node room. A new name must also pass the name check
// and the collection count limit. Callers dereference m_pSurface only after a true result, which
// requires a surface.
bool UnitManager::MayAddToCollection(const std::string& name, const char* function) const
{
    if (!m_pSurface)
        return false;
    const RegularNet& net = m_pSurface->GetNet();
    if (const NodeCollection* pCollection = net.FindCollection(name))
        return CScriptLimits::HasRoomIn(pCollection->GetNodes().size(), "nodes in the collection", function,
                                        kMaxCollectionNodes);
    return CScriptLimits::IsKeepable(name, function) &&
           CScriptLimits::HasRoomIn(net.GetCollectionCount(), "node collections", function, kMaxCollections);
}

void UnitManager::AddNodesToCollectionByPosition(const std::string& name, const D3DXVECTOR3& point, float radius)
{
    // The net takes radius, name, point, an order unlike this method's.
    if (MayAddToCollection(name, "UnitManager::AddNodesToCollectionByPosition"))
        m_pSurface->GetNet().AddNodesToCollectionByPosition(radius, name, point);
}

void UnitManager::AddNodesToCollectionByBoundingBox(const std::string& name, const std::string& geometryName)
{
    // The scene answers a name that is not geometry with the next geometry
    // object: only the object of exactly that name counts.
    GeomObject* pArea = m_pScene ? m_pScene->GetGeomObject(geometryName) : nullptr;
    if (!pArea || pArea->GetName() != geometryName)
    {
        LogPrintf(&g_MainLog, "Error at UnitManager::AddNodesToCollectionByBoundingBox, no geom object with name %s.\n",
                  geometryName.c_str());
        return;
    }
    if (MayAddToCollection(name, "UnitManager::AddNodesToCollectionByBoundingBox"))
        m_pSurface->GetNet().AddNodesToCollection(name, pArea);
}
