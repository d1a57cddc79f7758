#pragma once
// The water surface's effect, "Underwater.fx" from the main storage, with a
// copy of every value it passes on: values may be set before the effect
// exists, and each successful (re)compilation looks the parameters up again
// and hands it all stored values.
//
//   OceanMaterial material;
//   material.SetBumpLevel(0.31f);                  // stored, passed once compiled
//   for (UINT i = 0, n = material.Begin(); i < n; ++i)
//   {
//       material.BeginPass(i); ... draw ...; material.EndPass();
//   }
//   material.End();
//
// The effect is compiled on the first Begin, and again on the first after a
// device reset (Render/DeviceObject.h); after a failure (logged)
// nothing is drawn and no further attempt is made until LoadEffect is called
// again, the reload. Textures are not owned: the material passes pointers on.
// Main thread only, like the render device.

#include "Render/DeviceObject.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class OceanMaterial : public CDeviceObject
{
public:
    OceanMaterial();
    ~OceanMaterial() override;
    OceanMaterial(const OceanMaterial&) = delete;
    OceanMaterial& operator=(const OceanMaterial&) = delete;

    // Releases the effect (its saved device state holds the textures bound
    // when it was last drawn); the next Begin compiles it again.
    void OnLostDevice() override;

    // Drops the effect and compiles it again; returns true.
    bool LoadEffect();
    // LoadEffect when no compilation was tried since the last LoadEffect.
    void EnsureEffect();
    // Number of passes of the current technique; 0 without an effect.
    UINT Begin();
    void BeginPass(UINT pass);
    void EndPass();
    void End();

    void SetDiffuseTexture(IDirect3DTexture9* pTexture);
    void SetEnvironmentTexture(IDirect3DCubeTexture9* pTexture);
    void SetSpecularTexture(IDirect3DCubeTexture9* pTexture);
    void SetBumpTexture(IDirect3DTexture9* pTexture);
    void SetEyePosition(float x, float y, float z);
    void SetWorldMatrix(const D3DXMATRIX& matrix);
    void SetWorldViewProjectionMatrix(const D3DXMATRIX& matrix);
    void SetFogColor(float r, float g, float b, float a);
    void SetFogDensity2(float value);
    void SetBumpTexCoordTile(float value);
    void SetBumpTexCoordDispl1(float x, float y, float z, float w);
    void SetBumpTexCoordDispl2(float x, float y, float z, float w);
    void SetBumpTexCoordDispl3(float x, float y, float z, float w);
    void SetBumpLevel(float value);
    void SetSpecularLevel(float value);
    void SetRefractionFactor(float value);

    // Stored always; applied when the effect has a technique of that index
    // (0 "main", 1 "simple", 2 "specular").
    void SetTechnique(unsigned index);
    unsigned GetTechnique() const { return m_nTechnique; }
    // The index the effect draws with: the choice, unless the effect lacks it.
    unsigned GetAppliedTechnique() const { return m_nAppliedTechnique; }

    ID3DXEffect* GetEffect() const { return m_pEffect; }
    // The compiler's text of the last failed compilation; "" after a success
    // and when the file could not be read.
    const std::string& GetCompileError() const { return m_strCompileError; }
    size_t GetTechniqueCount() const { return m_Techniques.size(); }

private:
    // Handle slots, in the order the semantics are looked up.
    enum Parameter
    {
        kTextureDiffuse,
        kTextureEnvironment,
        kTextureSpecular,
        kEyePosition,
        kMatrixWorld,
        kMatrixWorldViewProjection,
        kFogColor,
        kFogDensity2,
        kTextureBump,
        kBumpTexCoordTile,
        kBumpTexCoordDispl1,
        kBumpTexCoordDispl2,
        kBumpTexCoordDispl3,
        kBumpLevel,
        kSpecularLevel,
        kRefractionFactor,
        kParameterCount
    };

    void ResetHandles();
    void GetParameterHandles();
    // Passes the stored value of one parameter when the effect has it.
    void Apply(Parameter parameter);
    bool ReadEffectFile(std::vector<char>& buffer);

    ID3DXEffect* m_pEffect = nullptr;
    std::string m_strCompileError;
    std::string m_strEffectFileName;
    D3DXHANDLE m_Handles[kParameterCount] = {};

    IDirect3DTexture9* m_pDiffuseTexture = nullptr;
    IDirect3DCubeTexture9* m_pEnvironmentTexture = nullptr;
    IDirect3DCubeTexture9* m_pSpecularTexture = nullptr;
    IDirect3DTexture9* m_pBumpTexture = nullptr;
    D3DXVECTOR4 m_EyePosition = {0.0f, 0.0f, 0.0f, 0.0f};
    D3DXMATRIX m_WorldMatrix;
    D3DXMATRIX m_WorldViewProjectionMatrix;
    D3DXVECTOR4 m_FogColor = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFogDensity2 = 0.0f;
    float m_fBumpTexCoordTile = 0.0f;
    D3DXVECTOR4 m_BumpTexCoordDispl[3] = {};
    float m_fBumpLevel = 0.0f;
    float m_fSpecularLevel = 0.0f;
    float m_fRefractionFactor = 0.0f;

    unsigned m_nTechnique = 0;
    unsigned m_nAppliedTechnique = 0;
    std::vector<D3DXHANDLE> m_Techniques;
    bool m_bLoadTried = false;
};
