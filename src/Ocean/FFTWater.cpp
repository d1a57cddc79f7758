/*
 * Builds and draws a water surface whose vertices come either from a supplied mesh (SetMesh,
 * SetMeshGeometry) or from the ring grid, and whose wave heights come from a spectrum it owns
 * (InitSpectrum) or borrows from another surface (SetSpectrum). Each vertex position becomes an
 * integer cell through m_Origin and m_fCellLength, and m_Cells pairs those cells with vertex
 * numbers. Update advances an owned spectrum, then refreshes crests and vertices in that order.
 * Render first calls EnsureReady, which puts defaults in place of any grid, spectrum or location
 * not yet set, then binds the vertex and 16-bit index buffers and draws triangles.
 */
#include "Ocean/FFTWater.h"

#include "Ocean/FFTWaterSpectrum.h"
#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const char* const kBufferTag = "FFTWater";
}

CFFTWater::CFFTWater(RenderDevice* pDevice, int n)
    : m_pDevice(pDevice), m_N(n), m_fMinStabRadius(FLT_MAX), m_fMaxStabRadius(FLT_MAX)
{
    D3DXMatrixIdentity(&m_World);
}

CFFTWater::~CFFTWater() = default;

// Needs m_NumVertices and m_FVF set first, since the size is m_NumVertices * sizeof(WaterVertex):
// 1000 vertices take 64000 bytes. Nothing is written into the buffer here.
void CFFTWater::CreateVertexBuffer()
{
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        m_NumVertices * sizeof(WaterVertex), m_FVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        kBufferTag);
}

// Copies m_Indices as it stands, so it must be complete before this call; each index is narrowed
// to a WORD, so every value must stay below 65536.
void CFFTWater::CreateIndexBuffer()
{
    m_NumIndices = static_cast<int>(m_Indices.size());
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        m_NumIndices * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, kBufferTag);
    WORD* pData = static_cast<WORD*>(m_pIndexBuffer->Lock());
    for (size_t i = 0; i < m_Indices.size(); ++i)
        pData[i] = static_cast<WORD>(m_Indices[i]);
}

void CFFTWater::SetMesh(const Mesh* pMesh)
{
    // The mesh's vertices in the water's own 64-byte layout; only their
    // positions are kept, the rest is recomputed every frame.
    std::vector<WaterVertex> converted(pMesh->GetVertexCount());
    pMesh->CopyVertices(converted.data(), static_cast<uint32_t>(converted.size() * sizeof(WaterVertex)), kMeshFVF);
    std::vector<D3DXVECTOR3> positions(converted.size());
    for (size_t i = 0; i < converted.size(); ++i)
        positions[i] = converted[i].Position;
    std::vector<WORD> indices(pMesh->GetIndexCount());
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = pMesh->GetIndex(i);
    SetMeshGeometry(positions, indices);
}

// Replaces whatever grid was there. The order matters: the vertex buffer is sized from the
// position count and the cell length is measured over the kept triangles. Only then are positions
// turned into cells, in vertex order, so entry i in m_Cells is vertex i.
void CFFTWater::SetMeshGeometry(const std::vector<D3DXVECTOR3>& positions, const std::vector<WORD>& indices)
{
    ForgetLayout();
    m_bGridReady = true;
    m_FVF = kMeshFVF;
    m_NumVertices = static_cast<unsigned>(positions.size());
    m_Vertices.assign(m_NumVertices, WaterVertex{});
    CreateVertexBuffer();

    for (unsigned i = 0; i < m_NumVertices; ++i)
    {
        m_Vertices[i].Position = positions[i];
        // Depth is zero above z = 0 and -z / 100 at or below it: z = -250 gives 2.5.
        m_Vertices[i].Depth = positions[i].z <= 0.0f ? -positions[i].z / 100.0f : 0.0f;
    }

    m_Cells.Clear();
    // Starts at FLT_MAX so the first edge sets it; if no triangle is kept it stays there, and
    // every finite offset then falls in cell 0.
    m_fCellLength = FLT_MAX;
    m_Indices.clear();
    // Whole triangles only, and none that names a vertex the mesh lacks.
    int nSkipped = 0;
    // A trailing one or two indices are ignored: 8 indices give the triangles at 0 and 3.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const WORD i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= m_NumVertices || i1 >= m_NumVertices || i2 >= m_NumVertices)
        {
            ++nSkipped;
            continue;
        }
        m_Indices.insert(m_Indices.end(), {i0, i1, i2});
        const D3DXVECTOR3 e01 = positions[i0] - positions[i1];
        const D3DXVECTOR3 e02 = positions[i0] - positions[i2];
        const D3DXVECTOR3 e12 = positions[i1] - positions[i2];
        m_fCellLength = std::min({m_fCellLength, D3DXVec3Length(&e01), D3DXVec3Length(&e02), D3DXVec3Length(&e12)});
    }
    CreateIndexBuffer();
    if (nSkipped)
        LogPrintf(&g_MainLog, "ERROR: %d water triangles name vertices beyond %u: left out\n", nSkipped, m_NumVertices);
    if (m_fCellLength < 0.001f)
        LogPrintf(&g_MainLog, "ERROR: Water cell length too small (%f)\n", m_fCellLength);

    for (const D3DXVECTOR3& p : positions)
        m_Cells.Add(CellCoordinate(p.x - m_Origin.x), CellCoordinate(p.y - m_Origin.y));
    ComputeTexCoords();
    // Marked ready so that EnsureReady does not call SetLocation, which would overwrite the
    // measured cell length with 1.
    m_bLocationReady = true;
}

// Truncation goes toward zero: with a cell length of 2, offsets 7.9 and -7.9 give 3 and -3, so
// cell 0 spans -2 to 2, twice the width of the others.
int CFFTWater::CellCoordinate(float offset) const
{
    // A zero cell length (a degenerate triangle) gives infinity or NaN, and a
    // wide mesh of tiny cells more cells than an int holds: NaN is cell 0,
    // the rest is held inside the ints.
    const double cell = std::trunc(static_cast<double>(offset / m_fCellLength));
    if (std::isnan(cell))
        return 0;
    return static_cast<int>(std::max(-kMaxCellCoordinate, std::min(kMaxCellCoordinate, cell)));
}

// Drops any previous spectrum first. When N is below 1 it returns with no spectrum and leaves
// m_bSpectrumReady as it was. m_Crest is sized to N x N, and resize keeps any values already
// there.
void CFFTWater::InitSpectrum(float fAmplitude, float fPatchLength, const D3DXVECTOR2& wind, const std::string& fileName)
{
    m_pOwnSpectrum.reset();
    m_pSpectrum = nullptr;
    m_bSpectrumShared = false;
    if (m_N < 1)
    {
        // Cells wrap modulo N: without a grid there is no sea to sample.
        LogPrintf(&g_MainLog, "ERROR: Water grid size %d too small: no spectrum\n", m_N);
        return;
    }
    m_pOwnSpectrum = std::make_unique<CSpectrum>(m_N, wind, fPatchLength, fileName, fAmplitude);
    m_pSpectrum = m_pOwnSpectrum.get();
    m_bSpectrumReady = true;
    m_Crest.resize(static_cast<size_t>(m_N) * m_N, 0.0f);
}

// Returns false and changes nothing when the spectrum is null or of another size. Update does not
// evolve a borrowed spectrum here, and speed or choppiness set through this surface change it for
// its owner too.
bool CFFTWater::SetSpectrum(CSpectrum* pSpectrum)
{
    // The crests and vertices read N x N grid points.
    if (!pSpectrum || pSpectrum->GetN() != m_N)
    {
        LogPrintf(&g_MainLog, "ERROR: Water spectrum of size %d cannot be shared by a surface of size %d\n",
                  pSpectrum ? pSpectrum->GetN() : 0, m_N);
        return false;
    }
    // Its own spectrum stays its own (resetting it would free what it keeps).
    if (pSpectrum == m_pSpectrum)
        return true;
    m_pOwnSpectrum.reset();
    m_pSpectrum = pSpectrum;
    m_bSpectrumShared = true;
    // Ready, so that the first draw does not put a flat sea in its place.
    m_bSpectrumReady = true;
    m_Crest.resize(static_cast<size_t>(m_N) * m_N, 0.0f);
    return true;
}

// SetMeshGeometry reads m_Origin, so the origin must be set before it; calling SetLocation after a
// mesh would replace the measured cell length with 1.
void CFFTWater::SetLocation(const D3DXVECTOR2& origin)
{
    m_fHeightScale = 1.0f;
    m_fCellLength = 1.0f;
    m_Origin = origin;
    m_fMinStabRadius = 1.0f;
    m_fMaxStabRadius = 2.0f;
    m_bLocationReady = true;
}

void CFFTWater::SetChoppiness(float fChoppiness)
{
    if (m_pSpectrum)
        m_pSpectrum->SetChoppiness(fChoppiness);
}

void CFFTWater::SetSpeed(float fSpeed)
{
    if (m_pSpectrum)
        m_pSpectrum->SetSpeed(fSpeed);
}

void CFFTWater::Update()
{
    if (!m_pSpectrum)
        return;
    // A shared spectrum moves with the surface that owns it.
    if (!m_bSpectrumShared)
        m_pSpectrum->Evolve();
    UpdateCrests();
    UpdateVertices();
}

// Each missing setup is filled with a logged default: a full ring grid of one ring 16 cells thick,
// a spectrum of amplitude 0 with patch length 180 and wind (30, 10), and a location at the origin.
// A spectrum that cannot be made (N below 1) is tried and logged again on every call.
void CFFTWater::EnsureReady()
{
    if (!m_bGridReady)
    {
        InitHoopGrid({16}, false);
        LogPrintf(&g_MainLog, "GridHoopThicks not init (CFFTWater) \n");
    }
    if (!m_bSpectrumReady)
    {
        InitSpectrum(0.0f, 180.0f, D3DXVECTOR2(30.0f, 10.0f), "nullname");
        LogPrintf(&g_MainLog, "grid not init (CFFTWater) \n");
    }
    if (!m_bLocationReady)
    {
        SetLocation(D3DXVECTOR2(0.0f, 0.0f));
        LogPrintf(&g_MainLog, "location not init (CFFTWater) \n");
    }
}

// Draws nothing when either buffer is missing or there are no indices, as after a refused ring
// grid. The start index is the index buffer's byte offset divided by its element size, and 300
// indices draw 100 triangles.
void CFFTWater::Render()
{
    EnsureReady();
    if (!m_pVertexBuffer || !m_pIndexBuffer || m_NumIndices == 0)
        return;
    IDirect3DDevice9* pDevice = m_pDevice->GetDevice();
    m_pVertexBuffer->Update();
    pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(WaterVertex));
    m_pIndexBuffer->Update();
    pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(m_Vertices.size()),
                                  m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), m_NumIndices / 3);
}

// A repeated coordinate makes the map point to the newer number while the list keeps both, so list
// positions always follow call order.
void CFFTWater::CGridCorrespond::Add(int x, int y)
{
    m_Numbers[{x, y}] = static_cast<int>(m_Coords.size());
    m_Coords.emplace_back(x, y);
}

int CFFTWater::CGridCorrespond::GetNum(int x, int y) const
{
    const auto found = m_Numbers.find({x, y});
    if (found == m_Numbers.end())
        throw ErrorNoNumByCoord();
    return found->second;
}

void CFFTWater::CGridCorrespond::Clear()
{
    m_Coords.clear();
    m_Numbers.clear();
}
