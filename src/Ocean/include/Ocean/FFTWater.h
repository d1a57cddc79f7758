#pragma once
// The animated water surface seen from below. Each vertex of the ocean mesh
// (or of its own ring grid when it was given none) is bound to an integer
// grid cell; every frame the cell's point of the wave spectrum moves the
// vertex, fully up to MinStabRadius cells from the origin and fading to
// flat at MaxStabRadius. Normals, texture coordinates, a crest factor and
// a tangent frame follow, and the vertices go to a pooled dynamic vertex
// buffer drawn as one indexed triangle list.
//
//   CFFTWater water(GetRenderDevice(), 64);
//   water.SetWorldMatrix(ocean->GetWorldMatrix());
//   water.SetMesh(ocean->GetMesh(0));       // or SetMeshGeometry(positions, indices)
//   water.InitSpectrum(0.0034f, 37.0f, D3DXVECTOR2(3, 1), "WaterGeomSpectrum.bin");
//   water.SetHeightScale(0.01f); ... SetChoppiness, SetSpeed ...
//   water.Update();                       // once per frame
//   device->SetFVF(water.GetFVF()); ... water.Render();   // per effect pass
//
// Update and SetSpeed do nothing before a spectrum exists. Render sets no
// state, transform or texture; it issues one draw and needs the render
// device's Direct3D device. Its buffers live in the buffer pools, which
// handle device loss. Main thread only.
//
// For inspection and tools (FFTWaterQueries.cpp): the height of a cell or
// a point, the spectrum file, a text dump beside the log, an arrow at the
// edge of the view towards a surface out of sight, the triangles inside a
// box-shaped volume, and groups of objects with the triangles around them.

#include "Graphics/BufferManager.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GeomObject;
class Mesh;
class Object;
class RenderDevice;

// 64 bytes: position, normal, then (u, v, crest, depth), tangents along x
// and y. The ring grid declares only position, normal and (u, v).
struct WaterVertex
{
    D3DXVECTOR3 Position;
    D3DXVECTOR3 Normal;
    float U;
    float V;
    float Crest;
    float Depth;
    D3DXVECTOR3 TangentX;
    D3DXVECTOR3 TangentY;
};

class CFFTWater
{
public:
    class CSpectrum;

    // Cell coordinate of every vertex, and the vertex of every cell (the
    // last one added for that cell).
    class CGridCorrespond
    {
    public:
        class Error
        {
        };
        class ErrorNoNumByCoord : public Error
        {
        };

        void Add(int x, int y);
        // Throws ErrorNoNumByCoord when no vertex has the cell.
        int GetNum(int x, int y) const;
        const std::pair<int, int>& GetCoord(int n) const { return m_Coords[n]; }
        int GetCount() const { return static_cast<int>(m_Coords.size()); }
        void Clear();

    private:
        std::vector<std::pair<int, int>> m_Coords;
        std::map<std::pair<int, int>, int> m_Numbers;
    };

    static constexpr DWORD kMeshFVF = 0x160312;
    static constexpr DWORD kRingGridFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    // 16-bit indices reach no further.
    static constexpr unsigned kMaxVertices = 65536;
    // Cell coordinates beyond this are held at it, so that a cell's
    // neighbour (x + 1) is still an int.
    static constexpr double kMaxCellCoordinate = 2147483646.0;

    CFFTWater(RenderDevice* pDevice, int n);
    ~CFFTWater();
    CFFTWater(const CFFTWater&) = delete;
    CFFTWater& operator=(const CFFTWater&) = delete;

    void SetWorldMatrix(const D3DXMATRIX& world) { m_World = world; }
    // The positions and triangles of a mesh of the scene, as below.
    void SetMesh(const Mesh* pMesh);
    // The mesh's vertex positions and 16-bit triangle list: each vertex
    // keeps its cell and its depth (-z / 100 below z = 0), the cell length is
    // the shortest triangle edge. Logs a cell length below 0.001.
    void SetMeshGeometry(const std::vector<D3DXVECTOR3>& positions, const std::vector<WORD>& indices);
    // A new spectrum of the surface's N (part of every rebuild).
    void InitSpectrum(float fAmplitude, float fPatchLength, const D3DXVECTOR2& wind, const std::string& fileName);
    // Draws from another surface's spectrum, which that surface evolves and
    // destroys and which must outlive this one. False, logged, for none or
    // one of another N. Its own spectrum given back changes nothing.
    bool SetSpectrum(CSpectrum* pSpectrum);
    bool IsSpectrumShared() const { return m_bSpectrumShared; }
    // Origin (x, y) in mesh units, with height scale 1, unit cells and
    // radii 1 and 2.
    void SetLocation(const D3DXVECTOR2& origin);
    // Builds the ring grid: rings of the given thicknesses, each with cells
    // twice the size of the one inside; half keeps y <= 0 only. Returns 0,
    // or -1 when the grid was refused (over kMaxVertices vertices) or a seam
    // missed a vertex; both are logged and leave no index buffer.
    int InitHoopGrid(std::vector<int> thicks, bool bHalf);
    // The ring grid's thicknesses as it builds them: cut at the first that
    // is not positive ({1} when none is left), and with two rings or more
    // each widened by one where its coarse neighbour's inner edge would miss
    // that ring's own cells.
    void NormalizeHoopThicks();
    // The four bands of quads of one ring: `inner` cells of the ring's
    // step inside it (half on each side), `thick` cells wide; below y = 0
    // only on a half grid. Throws CGridCorrespond::ErrorNoNumByCoord for a
    // cell without a vertex.
    void AddRingQuads(int thick, int inner, int step);

    void SetHeightScale(float fScale) { m_fHeightScale = fScale; }
    void SetMinStabRadius(float fRadius) { m_fMinStabRadius = fRadius; }
    void SetMaxStabRadius(float fRadius) { m_fMaxStabRadius = fRadius; }
    void SetChoppiness(float fChoppiness);
    void SetSpeed(float fSpeed);

    void Update();
    void Render();

    DWORD GetFVF() const { return m_FVF; }
    CSpectrum* GetSpectrum() const { return m_pSpectrum; }
    float GetHeightScale() const { return m_fHeightScale; }
    float GetCellLength() const { return m_fCellLength; }
    const D3DXVECTOR2& GetOrigin() const { return m_Origin; }
    // 1 within MinStabRadius cells of the origin, 0 from MaxStabRadius on.
    float GetStabFactor(int x, int y) const;
    // The vertices of the last update (read back from the vertex buffer
    // where the update wrote them).
    const std::vector<WaterVertex>& GetVertices() const;
    const std::vector<unsigned>& GetIndices() const { return m_Indices; }
    const std::vector<int>& GetHoopThicks() const { return m_HoopThicks; }
    const CGridCorrespond& GetCells() const { return m_Cells; }
    float GetCrest(int x, int y) const { return m_Crest[x * m_N + y]; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }

    // The spectrum's height of cell (x, y) times the height scale, and with
    // attenuate times its stab factor; 0 without a spectrum.
    float GetHeight(int x, int y, bool bAttenuate) const;
    // The attenuated height of the cell holding the mesh point (x, y).
    float GetHeightAt(const D3DXVECTOR2& point) const;
    // The spectrum file of the spectrum; false without one.
    bool SaveSpectrum(const std::string& fileName) const;
    // "FFTWater.txt" in the log's folder: the vertex count and size, then
    // each vertex's number and position. False while the log has no file or
    // the dump cannot be written.
    bool DumpInfo() const;
    // With the device's world, view and projection: an arrow at the edge of
    // the viewport where the centre of the surface's box, held inside the
    // viewport, lies on that edge; nothing while the centre is inside.
    void DrawOffscreenMarker();
    enum EEdge
    {
        EDGE_LEFT = 0,
        EDGE_TOP = 1,
        EDGE_RIGHT = 2,
        EDGE_BOTTOM = 3,
    };
    // A screen triangle with its tip at (x, y), 25 pixels deep and wide,
    // pointing out of the viewport over that edge. Every state it sets goes
    // through the render device and is put back.
    void DrawEdgeArrow(const D3DXCOLOR& colour, EEdge edge, float x, float y);
    // The triangles whose corners all lie inside the box of the volume's
    // first mesh, placed by its world matrix, into an index buffer of their
    // own ("FFTWater_custom"); none when the volume has no mesh.
    void BuildVisibleIndices(const GeomObject& volume);
    // True when the point lies on the inner side of every clip plane (and
    // when there are none).
    bool IsInsideClipPlanes(const D3DXVECTOR3& point) const;
    const std::shared_ptr<CManagedIndexBuffer>& GetVisibleIndexBuffer() const { return m_pVisibleIndexBuffer; }
    int GetVisibleIndexCount() const { return m_NumVisibleIndices; }
    const std::vector<D3DXPLANE>& GetClipPlanes() const { return m_ClipPlanes; }

    // Objects over the water gathered in numbered groups (not owned; each
    // must outlive its group) and the triangles within a radius of their
    // mean position, measured across the water.
    struct TObjectGroup
    {
        std::vector<const Object*> Objects;
        std::vector<WORD> Triangles;
        bool bValid = false;
    };
    void AddGroupObject(int group, const Object* pObject);
    void CollectGroupTriangles(int group, float fRadius);
    // Collects the group's triangles again when they are stale or the
    // radius changed; the crossing point itself is always (0, 0, 0).
    void GetGroupCrossing(D3DXVECTOR3* pOut, int group, float fRadius);
    // Wire cylinders of the group radius into the debug overlay, one on the
    // centre of every group that has objects.
    void DrawGroups(bool bEnabled);
    const std::vector<TObjectGroup>& GetGroups() const { return m_Groups; }
    float GetGroupRadius() const { return m_fGroupRadius; }

private:
    // Four vertices' worth of what only the grid changes (the stab factors
    // also follow the radii): their cells' grid indices, the cells' places
    // x / N, y / N, (x + 1) / N and (y + 1) / N, and the fixed attributes.
    struct TVertexQuad
    {
        int Point00[4], Point10[4], Point01[4];
        float X[4], Y[4], NextX[4], NextY[4];
        float Stab[4];
        float U[4], V[4], Depth[4];
    };

    void EnsureReady();
    D3DXVECTOR3 GroupCentre(const TObjectGroup& group) const;
    D3DXVECTOR3 WorldVertex(unsigned index) const;
    void CreateVertexBuffer();
    void CreateIndexBuffer();
    void UpdateCrests();
    // Positions four vertices at a time, then the triangles' normals four at
    // a time, then each vertex whole, four at a time, written once to the
    // vertex buffer (FFTWaterVertices.cpp).
    void UpdateVertices();
    // After the cells or triangles change: the layout is built anew at the
    // next update, and Vertices holds the vertices again.
    void ForgetLayout();
    void BuildLayout();
    void UpdateStabFactors();
    void UpdatePositions();
    void UpdateTriangleNormals();
    // Each vertex's normal is the sum of those of its triangles, turned to
    // face below, in the triangles' order.
    void FinishVertices(WaterVertex* pTarget);
    // Fixed by the cells: once per grid.
    void ComputeTexCoords();
    // trunc(offset / CellLength), within +-kMaxCellCoordinate.
    int CellCoordinate(float offset) const;
    // value mod n in [0, n); a mask where n is a power of two, as the
    // transform's sizes are, since a division per lookup costs the frame.
    static int WrapCell(int value, int n)
    {
        if ((n & (n - 1)) == 0)
            return value & (n - 1);
        const int r = value % n;
        return r < 0 ? r + n : r;
    }
    // Index of cell (x mod n, y mod n) in n x n tables.
    static int CellIndex(int x, int y, int n) { return WrapCell(x, n) * n + WrapCell(y, n); }

    void BuildRingVertices();
    void AddRing(int thick, int inner, int step);
    void BuildRingTriangles();
    void AddQuads(int step, int x0, int y0, int x1, int y1);
    void AddTriangle(int x0, int y0, int x1, int y1, int x2, int y2);
    void StitchRings(int q, int step);
    void StitchHalfRings(int q, int step);

    bool m_bHalfGrid = false;
    std::vector<int> m_HoopThicks;
    CGridCorrespond m_Cells;
    RenderDevice* m_pDevice;
    unsigned m_NumVertices = 0;
    int m_NumIndices = 0;
    // Stale while m_bVerticesInBuffer: the update writes the vertex buffer
    // alone, and GetVertices copies it back when asked.
    mutable std::vector<WaterVertex> m_Vertices;
    mutable bool m_bVerticesInBuffer = false;
    DWORD m_FVF = 0;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    // The spectrum drawn from: the own one, or a shared one.
    std::unique_ptr<CSpectrum> m_pOwnSpectrum;
    CSpectrum* m_pSpectrum = nullptr;
    bool m_bSpectrumShared = false;
    int m_N;
    float m_fHeightScale = 1.0f;
    float m_fCellLength = 1.0f;
    D3DXVECTOR2 m_Origin = D3DXVECTOR2(0.0f, 0.0f);
    float m_fMinStabRadius;
    float m_fMaxStabRadius;
    bool m_bSpectrumReady = false;
    bool m_bGridReady = false;
    bool m_bLocationReady = false;
    std::vector<unsigned> m_Indices;
    // Built at the first update of a grid: one quad per four vertices (the
    // last one's spare lanes repeat its last vertex), and the triangles of
    // every vertex in the triangles' order: a few in slots of their own per
    // vertex, those beyond of vertex v at MoreTriangles[MoreTriangleStart[v]] on.
    bool m_bLayoutReady = false;
    float m_fLayoutMinStabRadius = 0.0f;
    float m_fLayoutMaxStabRadius = 0.0f;
    std::vector<TVertexQuad> m_Layout;
    // In bytes into TriangleNormals.
    std::vector<int> m_VertexTriangleOffsets;
    std::vector<int> m_MoreTriangleStart;
    std::vector<int> m_MoreTriangles;
    // Every triangle's corners in bytes into Positions, in whole fours of
    // triangles.
    std::vector<int> m_CornerOffsets;
    // Per frame, as four floats each for whole-vector loads: the vertices'
    // positions (padded to whole quads) and the triangles' unit normals.
    std::vector<D3DXVECTOR4> m_Positions;
    std::vector<D3DXVECTOR4> m_TriangleNormals;
    std::vector<float> m_Crest;
    // UpdateCrests' rows of heights, wrapped on at either end.
    std::vector<float> m_CrestHeights;
    D3DXMATRIX m_World;
    std::vector<TObjectGroup> m_Groups;
    float m_fGroupRadius = -1.0f;
    std::shared_ptr<CManagedIndexBuffer> m_pVisibleIndexBuffer;
    int m_NumVisibleIndices = 0;
    std::vector<D3DXPLANE> m_ClipPlanes;
};
