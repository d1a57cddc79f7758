#pragma once
// One named, typed value that the passes of an effect read when they are
// applied. The first single value fixes the kind for life; a value of
// another kind is ignored. Arrays and textures are borrowed: the caller
// keeps them alive while passes read them.

#include <d3dx9.h>

#include <cstdint>
#include <string>

enum TVariableType : int32_t
{
    TVUndefined = 0,
    TVDWORD = 1,
    TVVector = 2,
    TVMatrix = 3,
    TVTexture = 4,
    TVMatrixArray = 5,
    TVVectorArray = 6
};

class EffectVariable
{
public:
    EffectVariable(const char* name, const char* effectName);

    void SetDWORD(DWORD value);
    void SetVector(const D3DXVECTOR4& value);
    void SetMatrix(const D3DXMATRIX& value);
    void SetTexture(IDirect3DBaseTexture9* pTexture);
    void SetMatrixArray(const D3DXMATRIX* pMatrices, unsigned count);
    void SetVectorArray(const D3DXVECTOR4* pVectors, unsigned count);
    void SetArraySize(unsigned size) { m_ArraySize = size; }
    void SetEffectName(const char* effectName) { m_EffectName = effectName; }

    const DWORD* GetDWORD() const { return &m_DWORD; }
    const D3DXVECTOR4* GetVector() const { return &m_Vector; }
    const D3DXMATRIX* GetMatrix() const { return &m_Matrix; }
    IDirect3DBaseTexture9* const* GetTexture() const { return &m_pTexture; }
    const D3DXMATRIX* GetMatrixArray() const { return m_pMatrixArray; }
    unsigned GetMatrixArrayCount() const { return m_MatrixArrayCount; }
    const D3DXVECTOR4* GetVectorArray() const { return m_pVectorArray; }
    unsigned GetVectorArrayCount() const { return m_VectorArrayCount; }
    unsigned GetArraySize() const { return m_ArraySize; }
    TVariableType GetType() const { return m_Type; }
    std::string GetName() const { return m_Name; }
    const std::string& GetEffectName() const { return m_EffectName; }

    void PrintValue() const;

private:
    // The kind rule of the single-value setters: true when the value may be stored.
    bool TakeKind(TVariableType type);
    // The array rule: the stored count, with the message when the array is too big.
    unsigned LimitArrayCount(unsigned count, const char* what) const;

    DWORD m_DWORD = 0;
    D3DXVECTOR4 m_Vector;
    D3DXMATRIX m_Matrix;
    IDirect3DBaseTexture9* m_pTexture = nullptr;
    TVariableType m_Type = TVUndefined;
    std::string m_Name;
    std::string m_EffectName;
    const D3DXMATRIX* m_pMatrixArray = nullptr;
    unsigned m_MatrixArrayCount = 0;
    const D3DXVECTOR4* m_pVectorArray = nullptr;
    unsigned m_VectorArrayCount = 0;
    unsigned m_ArraySize = 0;
};
