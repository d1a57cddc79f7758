/*
 * Gives effect tests a gtest fixture whose SetUp hands m_Device to the render device and whose
 * TearDown detaches it again, so every test body runs with that device attached. Helpers build
 * pixel and vertex shaders from assembler text and a position-only vertex declaration. Query
 * helpers read render, stage and sampler states, bound objects and shader constants back from the
 * same device. The tests then compare what the code under test set against these readings.
 */
#pragma once
// A real device handed to the render device, and small shaders made with the
// assembler (which works under Wine for every profile the tests use).

#include "TestSupport/D3DTestDevice.h"
#include "Render/RenderDevice.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <string>

class DeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here stops gtest from running the test body.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    // Assembles and creates a shader; the caller releases it.
    IDirect3DPixelShader9* MakePixelShader(const std::string& code)
    {
        // Returns null if assembly fails or the device refuses the bytecode; a non-null shader
        // belongs to the caller.
        ID3DXBuffer* pCode = Assemble(code);
        IDirect3DPixelShader9* pShader = nullptr;
        if (pCode)
        {
            m_Device->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
            pCode->Release();
        }
        return pShader;
    }
    IDirect3DVertexShader9* MakeVertexShader(const std::string& code)
    {
        ID3DXBuffer* pCode = Assemble(code);
        IDirect3DVertexShader9* pShader = nullptr;
        if (pCode)
        {
            m_Device->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
            pCode->Release();
        }
        return pShader;
    }
    IDirect3DVertexDeclaration9* MakePositionDeclaration()
    {
        // One float3 position in stream 0 at offset 0, followed by the end marker.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* pDeclaration = nullptr;
        m_Device->CreateVertexDeclaration(elements, &pDeclaration);
        return pDeclaration;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        // Starts at 0, so a failed query also reads as 0.
        DWORD value = 0;
        m_Device->GetRenderState(state, &value);
        return value;
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD value = 0;
        m_Device->GetTextureStageState(stage, type, &value);
        return value;
    }
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0;
        m_Device->GetSamplerState(sampler, type, &value);
        return value;
    }
    // The bound object compared by address; the device's reference is dropped.
    template <class T> static T* Unref(T* p)
    {
        // Direct3D Get calls add a reference to what they return; releasing it at once keeps the
        // count unchanged, and the pointer stays meaningful only while the device still holds the
        // object.
        if (p)
            p->Release();
        return p;
    }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage)
    {
        IDirect3DBaseTexture9* p = nullptr;
        m_Device->GetTexture(stage, &p);
        return Unref(p);
    }
    IDirect3DPixelShader9* BoundPixelShader()
    {
        IDirect3DPixelShader9* p = nullptr;
        m_Device->GetPixelShader(&p);
        return Unref(p);
    }
    IDirect3DVertexShader9* BoundVertexShader()
    {
        IDirect3DVertexShader9* p = nullptr;
        m_Device->GetVertexShader(&p);
        return Unref(p);
    }
    IDirect3DVertexDeclaration9* BoundDeclaration()
    {
        IDirect3DVertexDeclaration9* p = nullptr;
        m_Device->GetVertexDeclaration(&p);
        return Unref(p);
    }
    D3DXVECTOR4 VertexConstant(UINT reg)
    {
        D3DXVECTOR4 v;
        // Reads one register, four floats, into v.
        m_Device->GetVertexShaderConstantF(reg, v, 1);
        return v;
    }
    D3DXVECTOR4 PixelConstant(UINT reg)
    {
        D3DXVECTOR4 v;
        m_Device->GetPixelShaderConstantF(reg, v, 1);
        return v;
    }

    D3DTestDevice m_Device;

private:
    static ID3DXBuffer* Assemble(const std::string& code)
    {
        ID3DXBuffer* pCode = nullptr;
        ID3DXBuffer* pErrors = nullptr;
        // Assembler error text is thrown away; a failure shows only as a null code buffer.
        D3DXAssembleShader(code.c_str(), static_cast<UINT>(code.size()), nullptr, nullptr, 0, &pCode, &pErrors);
        if (pErrors)
            pErrors->Release();
        return pCode;
    }
};

// Assembler texts that the device accepts.
constexpr const char* kPixelShaderA = "ps_2_0\nmov oC0, c0\n";
// The three pixel shaders differ only in the constant register they copy to the colour output, so
// they are separate shader objects.
constexpr const char* kPixelShaderB = "ps_2_0\nmov oC0, c1\n";
constexpr const char* kPixelShaderC = "ps_2_0\nmov oC0, c2\n";
// Transforms the position by the 4x4 matrix held in c0 to c3.
constexpr const char* kVertexShader = "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n";
