/*
 * Tests the name and value texts for render states and texture stage states, then tests
 * DumpDeviceState. Each dump test sets some device state, dumps it into a folder under the temp
 * path, and reads the text and bitmap files back. TempFolder empties that folder first, so files
 * from earlier runs cannot satisfy a check. The helpers take the place of small file utilities:
 * Bits turns a float into the DWORD form in which float states are passed, ReadText loads a whole
 * file, and Exists checks for a path.
 */
#include "DeviceFixture.h"
#include "Effects/DeviceStateDump.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
DWORD Bits(float value)
{
    DWORD bits;
    // Copying the bytes reinterprets the float without a cast; for example, 1.5f must come back as
    // "1.500000".
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::string ReadText(const std::string& path)
{
    // If the file cannot be opened, the stream copy inserts nothing and an empty string is
    // returned.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    // True for folders as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TempFolder(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends its path with a backslash, so the name is appended directly.
    std::string path = std::string(folder) + name;
    // Start from an empty folder: earlier runs leave their files.
    WIN32_FIND_DATAA data;
    // Deletes plain files only: "." and ".." and any subfolders fail DeleteFileA and are skipped.
    // The folder itself is neither created nor removed here.
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
            DeleteFileA((path + "\\" + data.cFileName).c_str());
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return path;
}
}

TEST(DeviceStateNames, StatesAndValuesByTheirTables)
{
    struct Case
    {
        std::string text;
        const char* expected;
    } cases[] = {
        {RenderStateName(D3DRS_SRCBLEND), "SrcBlend"},
        {RenderStateValueText(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR), ""},
        {RenderStateValueText(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), "InvSrcAlpha"},
        {RenderStateValueText(D3DRS_FOGSTART, Bits(1.5f)), "1.500000"},
        {RenderStateValueText(D3DRS_ZENABLE, 2), "True"},
        {RenderStateValueText(D3DRS_CULLMODE, D3DCULL_CW), "Front"},
        {RenderStateValueText(D3DRS_TEXTUREFACTOR, 0x80ff0010), "0x80ff0010"},
        {RenderStateName(D3DRS_MULTISAMPLEMASK), "MustisampleMask"},
        {RenderStateName(D3DRS_SEPARATEALPHABLENDENABLE), "Undefined: 206"},
        {RenderStateValueText(D3DRS_SEPARATEALPHABLENDENABLE, 1), "Undefined: 206"},
        {TextureStageStateName(D3DTSS_BUMPENVLSCALE), "BumpenvScale"},
        {TextureStageStateName(D3DTSS_CONSTANT), "Undefined: 32"},
        {TextureStageStateValueText(D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR), "ModulateAlpha_AddColor"},
        {TextureStageStateValueText(D3DTSS_COLORARG1, D3DTA_TEXTURE), "Texture"},
        {TextureStageStateValueText(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT), ""},
        {TextureStageStateValueText(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED), ""},
        {TextureStageStateValueText(D3DTSS_TEXCOORDINDEX, 0x20001), "0x00020001"},
        {TextureStageStateValueText(D3DTSS_BUMPENVMAT01, Bits(-0.25f)), "-0.250000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.text);
}

class DeviceStateDumpTest : public DeviceFixture
{
};

TEST_F(DeviceStateDumpTest, WritesStatesMatricesMaterialAndShaders)
{
    const std::string folder = TempFolder("VelunarsDump");
    // Fog density goes straight to the device while the transforms go through the render device;
    // the dump must show both.
    m_Device->SetRenderState(D3DRS_FOGDENSITY, Bits(0.5f));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 3, 4);
    GetRenderDevice()->SetTransform(D3DTS_TEXTURE7, &scale);
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 5, 6, 7);
    GetRenderDevice()->SetTransform(D3DTS_WORLD, &move);
    D3DMATERIAL9 material = {};
    material.Power = 8;
    material.Diffuse.g = 0.5f;
    m_Device->SetMaterial(&material);
    DumpDeviceState(folder);

    std::string states = ReadText(folder + "\\RenderStates.txt");
    // The dump holds 69 lines in a fixed order that starts with ZEnable and FillMode; the adjacent
    // FogDensity, DepthBias and RangeFogEnable lines check that order and that DepthBias prints in
    // hex.
    EXPECT_EQ(69, std::count(states.begin(), states.end(), '\n'));
    EXPECT_EQ(0u, states.find("ZEnable = True\nFillMode = Solid\n")) << states;
    EXPECT_NE(std::string::npos, states.find("FogDensity = 0.500000\nDepthBias = 0x00000000\nRangeFogEnable = False\n"));
    EXPECT_NE(std::string::npos, states.find("BlendOp = Add\n"));

    std::string stages = ReadText(folder + "\\TextureStageStates.txt");
    EXPECT_EQ(0u, stages.find("Stage: 0\n\tColorOp = Modulate\n\tColorArg1 = Texture\n"));
    EXPECT_NE(std::string::npos, stages.find("Stage: 7\n\tColorOp = Disable\n"));
    // Eight stages of 18 lines each: a "Stage: n" line followed by 17 tab-indented states.
    EXPECT_EQ(8 * 18, std::count(stages.begin(), stages.end(), '\n'));

    std::string matrices = ReadText(folder + "\\Matrices.txt");
    // Matrices print row by row, so the translation 5, 6, 7 is the fourth row of World, just
    // before the View heading; texture stages are labelled with two digits, as in Texture07.
    EXPECT_EQ(0u, matrices.find("World:\n1.000000 0.000000 0.000000 0.000000 \n")) << matrices;
    EXPECT_NE(std::string::npos, matrices.find("5.000000 6.000000 7.000000 1.000000 \nView:\n"));
    EXPECT_NE(std::string::npos, matrices.find("Projections:\n"));
    EXPECT_NE(std::string::npos, matrices.find("Texture07:\n2.000000 0.000000 0.000000 0.000000 \n"
                                               "0.000000 3.000000 0.000000 0.000000 \n"));

    // Each colour prints R, G, B and A with six decimals; here only Diffuse green is 0.5 and Power
    // is 8.
    EXPECT_EQ("Ambient: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
              "Diffuse: R:0.000000 G:0.500000 B:0.000000 A:0.000000\n"
              "Emissive: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
              "Specular: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
              "Power: 8.000000\n",
              ReadText(folder + "\\Material.txt"));
    std::string shaders = ReadText(folder + "\\Shaders.txt");
    // Only the "0x" prefix is checked because the shader addresses change from run to run.
    EXPECT_NE(std::string::npos, shaders.find("VertexShader: 0x")) << shaders;
    EXPECT_NE(std::string::npos, shaders.find("PixelShader: 0x")) << shaders;
}

TEST_F(DeviceStateDumpTest, TexturesUpToTheFirstEmptyStage)
{
    const std::string folder = TempFolder("VelunarsDumpTextures");
    IDirect3DTexture9* pFlat = nullptr;
    IDirect3DCubeTexture9* pCube = nullptr;
    // The flat texture has two mip levels and the cube texture three, giving 2 and 6 x 3 = 18
    // bitmap files.
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pFlat, nullptr));
    ASSERT_EQ(D3D_OK, m_Device->CreateCubeTexture(4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr));
    m_Device->SetTexture(0, pFlat);
    m_Device->SetTexture(1, pCube);
    m_Device->SetTexture(3, pFlat);
    DumpDeviceState(folder);

    EXPECT_TRUE(Exists(folder + "\\Texture_0_0.bmp"));
    EXPECT_TRUE(Exists(folder + "\\Texture_0_1.bmp"));
    // Stage 2 is empty, so stage 3 is never written even though a texture is bound there.
    EXPECT_FALSE(Exists(folder + "\\Texture_3_0.bmp"));
    int cubeFiles = 0;
    for (const char* face : {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"})
        for (int level = 0; level < 3; ++level)
            cubeFiles += Exists(folder + "\\Texture_1_" + face + "_" + std::to_string(level) + ".bmp");
    EXPECT_EQ(18, cubeFiles);
    // Unbinding first makes the device drop its references before the final Release calls.
    m_Device->SetTexture(0, nullptr);
    m_Device->SetTexture(1, nullptr);
    m_Device->SetTexture(3, nullptr);
    pFlat->Release();
    pCube->Release();
}
