/*
 * Holds one named effect value and can write it to the log for debugging. The first scalar setter
 * fixes the value's kind through TakeKind, so a variable first set as a DWORD ignores later
 * vector, matrix or texture writes. The array setters instead switch the kind outright and keep
 * only the caller's pointer, with a count clipped to m_ArraySize.
 */
#include "Effects/EffectVariable.h"

#include "Platform/LogFile.h"

// The vector starts at zero and the matrix at identity, so reading a variable before any setter
// runs yields these values.
EffectVariable::EffectVariable(const char* name, const char* effectName)
    : m_Vector(0.0f, 0.0f, 0.0f, 0.0f), m_Name(name), m_EffectName(effectName)
{
    D3DXMatrixIdentity(&m_Matrix);
}

// The first call on an undefined variable claims the kind. After that it only reports whether the
// requested kind matches, and each setter drops a value of the wrong kind.
bool EffectVariable::TakeKind(TVariableType type)
{
    if (m_Type == TVUndefined)
        m_Type = type;
    return m_Type == type;
}

void EffectVariable::SetDWORD(DWORD value)
{
    if (TakeKind(TVDWORD))
        m_DWORD = value;
}

void EffectVariable::SetVector(const D3DXVECTOR4& value)
{
    if (TakeKind(TVVector))
        m_Vector = value;
}

void EffectVariable::SetMatrix(const D3DXMATRIX& value)
{
    if (TakeKind(TVMatrix))
        m_Matrix = value;
}

void EffectVariable::SetTexture(IDirect3DBaseTexture9* pTexture)
{
    if (TakeKind(TVTexture))
        m_pTexture = pTexture;
}

// Clips an array length to the declared size and logs any overflow. For example, count 6 with
// m_ArraySize 4 logs "6 > 4" and returns 4.
unsigned EffectVariable::LimitArrayCount(unsigned count, const char* what) const
{
    if (count <= m_ArraySize)
        return count;
    LogPrintf(&g_MainLog, "Error: constant %s array too big (%u > %u) [%s: %s]\n", what, count, m_ArraySize,
              m_EffectName.c_str(), m_Name.c_str());
    return m_ArraySize;
}

void EffectVariable::SetMatrixArray(const D3DXMATRIX* pMatrices, unsigned count)
{
    m_MatrixArrayCount = LimitArrayCount(count, "float4x4 matrix");
    // Only the pointer is stored, so the caller's array must stay alive for as long as the
    // variable is applied or printed.
    m_pMatrixArray = pMatrices;
    // Unlike the scalar setters, this replaces whatever kind was set before.
    m_Type = TVMatrixArray;
}

void EffectVariable::SetVectorArray(const D3DXVECTOR4* pVectors, unsigned count)
{
    m_VectorArrayCount = LimitArrayCount(count, "float4 vector");
    m_pVectorArray = pVectors;
    m_Type = TVVectorArray;
}

namespace
{
// Four rows; the later rows are indented under the first by the heading's width.
void PrintMatrix(const char* heading, const char* indent, const D3DXMATRIX& m)
{
    LogPrintf(&g_MainLog, "%s(%f, %f, %f, %f\n", heading, m._11, m._12, m._13, m._14);
    LogPrintf(&g_MainLog, "%s%f, %f, %f, %f\n", indent, m._21, m._22, m._23, m._24);
    LogPrintf(&g_MainLog, "%s%f, %f, %f, %f\n", indent, m._31, m._32, m._33, m._34);
    LogPrintf(&g_MainLog, "%s%f, %f, %f, %f)", indent, m._41, m._42, m._43, m._44);
}
}

void EffectVariable::PrintValue() const
{
    switch (m_Type)
    {
    case TVUndefined:
        LogPrintf(&g_MainLog, "TVUndefined:?;");
        break;
    case TVDWORD:
        LogPrintf(&g_MainLog, "TVDWORD:%i", static_cast<int>(m_DWORD));
        break;
    case TVVector:
        LogPrintf(&g_MainLog, "TVVector:(%f, %f, %f, %f)", m_Vector.x, m_Vector.y, m_Vector.z, m_Vector.w);
        break;
    case TVMatrix:
        // The indent is ten spaces, the width of the heading plus the opening parenthesis, so the
        // four rows line up under each other.
        PrintMatrix("TVMatrix:", "          ", m_Matrix);
        break;
    case TVTexture:
        LogPrintf(&g_MainLog, "TVTexture:(-----)");
        break;
    case TVMatrixArray:
        for (unsigned i = 0; i < m_MatrixArrayCount; ++i)
        {
            char heading[40];
            snprintf(heading, sizeof(heading), "TVMatrixArray[%i]:", static_cast<int>(i));
            PrintMatrix(heading, "                  ", m_pMatrixArray[i]);
        }
        break;
    case TVVectorArray:
        for (unsigned i = 0; i < m_VectorArrayCount; ++i)
        {
            const D3DXVECTOR4& v = m_pVectorArray[i];
            LogPrintf(&g_MainLog, "TVVectorArray[%i]:(%f, %f, %f, %f)", static_cast<int>(i), v.x, v.y, v.z, v.w);
        }
        break;
    default:
        LogPrintf(&g_MainLog, "Error in %s, line %u\n", "include/Engine/Effect", 86u);
        break;
    }
}
