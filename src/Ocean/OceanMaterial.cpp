/*
 * Wraps a D3DX effect read from main storage and keeps its own copy of every shader value, so that
 * a newly compiled effect can be given all of them at once. Each setter stores its value and then
 * calls Apply, which does nothing while there is no effect or no handle. LoadEffect reads and
 * compiles the file, and GetParameterHandles then collects the techniques and the semantic handles
 * and pushes every stored value and the chosen technique. Begin loads through EnsureEffect at most
 * once, until OnLostDevice drops the effect and clears the tried flag; the pass calls do nothing
 * without an effect.
 */
#include "Ocean/OceanMaterial.h"

#include "Platform/LogFile.h"
#include "Render/D3DErrorName.h"
#include "Render/RenderDevice.h"
#include "Storage/MainStorage.h"

#include <cstring>

namespace
{
// GetParameterHandles looks these up by the Parameter value as the index, so the order here must
// match that enumeration entry for entry.
const char* const kSemantics[] = {
    "TextureDiffuse",     "TextureEnvironment", "TextureSpecular",
    "EyePosition",        "MatrixWorld",        "MatrixWorldViewProjection",
    "FogColor",           "FogDensity2",        "TextureBump",
    "BumpTexCoordTile",   "BumpTexCoordDispl1", "BumpTexCoordDispl2",
    "BumpTexCoordDispl3", "BumpLevel",          "SpecularLevel",
    "RefractionFactor",
};
}

// The handles start null, so setters called before any load only store their values.
OceanMaterial::OceanMaterial()
    : m_strEffectFileName("Underwater.fx"), m_WorldMatrix(D3DMATRIX()), m_WorldViewProjectionMatrix(D3DMATRIX())
{
    ResetHandles();
}

// Only the effect is released here; the texture pointers are stored as given, with no AddRef or
// Release in this file.
OceanMaterial::~OceanMaterial()
{
    if (m_pEffect)
        m_pEffect->Release();
}

void OceanMaterial::OnLostDevice()
{
    // The effect goes whole: the state it saved at its last Begin holds the
    // textures then bound, which a reset needs gone. The next Begin makes it
    // again with every value set.
    if (m_pEffect)
    {
        m_pEffect->Release();
        m_pEffect = nullptr;
        // The handles belong to the released effect and must not be used with the next one.
        ResetHandles();
        m_bLoadTried = false;
    }
}

void OceanMaterial::ResetHandles()
{
    // The technique list goes too, so a SetTechnique before the next load only records its index.
    m_Techniques.clear();
    for (D3DXHANDLE& handle : m_Handles)
        handle = nullptr;
}

// Gives false for a missing file, an empty file or a failed read; once the file is opened, it is
// closed on every path.
bool OceanMaterial::ReadEffectFile(std::vector<char>& buffer)
{
    Storage::CMainStorage* pStorage = GetMainStorage();
    Storage::IStorageFile* pFile = pStorage->Open(m_strEffectFileName);
    if (!pFile)
        return false;
    buffer.resize(pFile->GetSize());
    // For an empty file the short circuit skips Read entirely.
    const bool bRead = !buffer.empty() && pFile->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    pStorage->Close(pFile);
    return bRead;
}

bool OceanMaterial::LoadEffect()
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    if (m_pEffect)
    {
        m_pEffect->Release();
        m_pEffect = nullptr;
    }
    ResetHandles();
    // Set before anything can fail, so a missing file or a compile error is tried only once, not
    // on every Begin.
    m_bLoadTried = true;
    m_strCompileError.clear();

    // A missing or empty file never reaches the compiler.
    std::vector<char> buffer;
    if (!ReadEffectFile(buffer))
    {
        LogPrintf(&g_MainLog, "FAILED to read effect %s\n", m_strEffectFileName.c_str());
        return true;
    }

    ID3DXBuffer* pErrors = nullptr;
    const HRESULT hr = D3DXCreateEffect(pRenderDevice->GetDevice(), buffer.data(), static_cast<UINT>(buffer.size()),
                                        nullptr, nullptr, 0, nullptr, &m_pEffect, &pErrors);
    if (FAILED(hr))
    {
        // No partial effect is kept after a failed compile; failure shows as a null effect, with
        // the compiler's text kept in m_strCompileError.
        m_pEffect = nullptr;
        // strnlen bounds the copy by the buffer size in case the error text has no terminator.
        if (pErrors && pErrors->GetBufferSize())
            m_strCompileError.assign(
                static_cast<const char*>(pErrors->GetBufferPointer()),
                strnlen(static_cast<const char*>(pErrors->GetBufferPointer()), pErrors->GetBufferSize()));
        LogPrintf(&g_MainLog, "FAILED to compile effect %s (%s): %s\n", m_strEffectFileName.c_str(),
                  GetD3DErrorName(hr), m_strCompileError.c_str());
    }
    else
    {
        GetParameterHandles();
    }
    if (pErrors)
        pErrors->Release();
    return true;
}

void OceanMaterial::EnsureEffect()
{
    // This allows one attempt per load cycle; only OnLostDevice clears the flag again.
    if (!m_pEffect && !m_bLoadTried)
        LoadEffect();
}

void OceanMaterial::GetParameterHandles()
{
    // Enumeration stops at the first null handle, and the position in m_Techniques is the index
    // SetTechnique takes.
    for (UINT i = 0;; ++i)
    {
        D3DXHANDLE technique = m_pEffect->GetTechnique(i);
        if (!technique)
            break;
        m_Techniques.push_back(technique);
    }
    for (int i = 0; i < kParameterCount; ++i)
        m_Handles[i] = m_pEffect->GetParameterBySemantic(nullptr, kSemantics[i]);
    // The values stored while there was no effect reach the new one only here.
    for (int i = 0; i < kParameterCount; ++i)
        Apply(static_cast<Parameter>(i));
    // A new effect starts with its first technique.
    m_nAppliedTechnique = 0;
    // A requested index out of range leaves the first technique in place, while m_nTechnique keeps
    // the request for a later effect with more techniques.
    if (m_nTechnique < m_Techniques.size())
    {
        m_pEffect->SetTechnique(m_Techniques[m_nTechnique]);
        m_nAppliedTechnique = m_nTechnique;
    }
}

void OceanMaterial::Apply(Parameter parameter)
{
    // The handle is null when the effect has no parameter with that semantic; the value is then
    // only kept.
    const D3DXHANDLE handle = m_Handles[parameter];
    if (!m_pEffect || !handle)
        return;
    switch (parameter)
    {
    case kTextureDiffuse:
        m_pEffect->SetTexture(handle, m_pDiffuseTexture);
        break;
    case kTextureEnvironment:
        m_pEffect->SetTexture(handle, m_pEnvironmentTexture);
        break;
    case kTextureSpecular:
        m_pEffect->SetTexture(handle, m_pSpecularTexture);
        break;
    case kTextureBump:
        m_pEffect->SetTexture(handle, m_pBumpTexture);
        break;
    case kEyePosition:
        m_pEffect->SetVector(handle, &m_EyePosition);
        break;
    case kMatrixWorld:
        m_pEffect->SetMatrix(handle, &m_WorldMatrix);
        break;
    case kMatrixWorldViewProjection:
        m_pEffect->SetMatrix(handle, &m_WorldViewProjectionMatrix);
        break;
    case kFogColor:
        m_pEffect->SetVector(handle, &m_FogColor);
        break;
    case kFogDensity2:
        m_pEffect->SetFloat(handle, m_fFogDensity2);
        break;
    case kBumpTexCoordTile:
        m_pEffect->SetFloat(handle, m_fBumpTexCoordTile);
        break;
    case kBumpTexCoordDispl1:
    case kBumpTexCoordDispl2:
    case kBumpTexCoordDispl3:
        // The three displacements share one array, indexed by the offset from the first:
        // kBumpTexCoordDispl3 gives 3 − 1 = 2. This holds only while the three enumeration values
        // stay consecutive.
        m_pEffect->SetVector(handle, &m_BumpTexCoordDispl[parameter - kBumpTexCoordDispl1]);
        break;
    case kBumpLevel:
        m_pEffect->SetFloat(handle, m_fBumpLevel);
        break;
    case kSpecularLevel:
        m_pEffect->SetFloat(handle, m_fSpecularLevel);
        break;
    case kRefractionFactor:
        m_pEffect->SetFloat(handle, m_fRefractionFactor);
        break;
    // This is the count, not a parameter, and it has no handle.
    case kParameterCount:
        break;
    }
}

UINT OceanMaterial::Begin()
{
    EnsureEffect();
    if (!m_pEffect)
        return 0;
    UINT passes = 0;
    // A failed Begin reports zero passes, so the caller's pass loop runs no pass.
    if (FAILED(m_pEffect->Begin(&passes, 0)))
        return 0;
    return passes;
}

void OceanMaterial::BeginPass(UINT pass)
{
    if (m_pEffect)
        m_pEffect->BeginPass(pass);
}

void OceanMaterial::EndPass()
{
    if (m_pEffect)
        m_pEffect->EndPass();
}

void OceanMaterial::End()
{
    if (m_pEffect)
        m_pEffect->End();
}

void OceanMaterial::SetDiffuseTexture(IDirect3DTexture9* pTexture)
{
    m_pDiffuseTexture = pTexture;
    Apply(kTextureDiffuse);
}

void OceanMaterial::SetEnvironmentTexture(IDirect3DCubeTexture9* pTexture)
{
    m_pEnvironmentTexture = pTexture;
    Apply(kTextureEnvironment);
}

void OceanMaterial::SetSpecularTexture(IDirect3DCubeTexture9* pTexture)
{
    m_pSpecularTexture = pTexture;
    Apply(kTextureSpecular);
}

void OceanMaterial::SetBumpTexture(IDirect3DTexture9* pTexture)
{
    m_pBumpTexture = pTexture;
    Apply(kTextureBump);
}

void OceanMaterial::SetEyePosition(float x, float y, float z)
{
    // The eye position is sent with w set to 0.
    m_EyePosition = D3DXVECTOR4(x, y, z, 0.0f);
    Apply(kEyePosition);
}

void OceanMaterial::SetWorldMatrix(const D3DXMATRIX& matrix)
{
    m_WorldMatrix = matrix;
    Apply(kMatrixWorld);
}

void OceanMaterial::SetWorldViewProjectionMatrix(const D3DXMATRIX& matrix)
{
    m_WorldViewProjectionMatrix = matrix;
    Apply(kMatrixWorldViewProjection);
}

void OceanMaterial::SetFogColor(float r, float g, float b, float a)
{
    m_FogColor = D3DXVECTOR4(r, g, b, a);
    Apply(kFogColor);
}

void OceanMaterial::SetFogDensity2(float value)
{
    m_fFogDensity2 = value;
    Apply(kFogDensity2);
}

void OceanMaterial::SetBumpTexCoordTile(float value)
{
    m_fBumpTexCoordTile = value;
    Apply(kBumpTexCoordTile);
}

void OceanMaterial::SetBumpTexCoordDispl1(float x, float y, float z, float w)
{
    m_BumpTexCoordDispl[0] = D3DXVECTOR4(x, y, z, w);
    Apply(kBumpTexCoordDispl1);
}

void OceanMaterial::SetBumpTexCoordDispl2(float x, float y, float z, float w)
{
    m_BumpTexCoordDispl[1] = D3DXVECTOR4(x, y, z, w);
    Apply(kBumpTexCoordDispl2);
}

void OceanMaterial::SetBumpTexCoordDispl3(float x, float y, float z, float w)
{
    m_BumpTexCoordDispl[2] = D3DXVECTOR4(x, y, z, w);
    Apply(kBumpTexCoordDispl3);
}

void OceanMaterial::SetBumpLevel(float value)
{
    m_fBumpLevel = value;
    Apply(kBumpLevel);
}

void OceanMaterial::SetSpecularLevel(float value)
{
    m_fSpecularLevel = value;
    Apply(kSpecularLevel);
}

void OceanMaterial::SetRefractionFactor(float value)
{
    m_fRefractionFactor = value;
    Apply(kRefractionFactor);
}

void OceanMaterial::SetTechnique(unsigned index)
{
    // The index is remembered even without an effect and is applied when GetParameterHandles next
    // runs, provided it is in range.
    m_nTechnique = index;
    if (m_pEffect && index < m_Techniques.size())
    {
        m_pEffect->SetTechnique(m_Techniques[index]);
        m_nAppliedTechnique = index;
    }
}
