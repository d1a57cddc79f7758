/*
 * Tests Pass::Apply against a test device through the fixture's read-back helpers. Each state,
 * texture, shader and constant entry can name a variable, which is read at every Apply, or carry a
 * literal when the variable is null. Shader entries are picked by comparing a selector variable
 * with each entry's value, and constants are written only for the chosen shader. The fixture adds
 * a 1x1 texture, created after the device fixture's SetUp and released before its TearDown.
 */
#include "DeviceFixture.h"
#include "Effects/Pass.h"
#include "Effects/Technique.h"

#include <vector>

namespace
{
// Builds a shared variable with no value set; callers set one as needed.
EffectVariablePtr Variable(const char* name)
{
    return std::make_shared<EffectVariable>(name, "Test");
}

EffectVariablePtr DWORDVariable(const char* name, DWORD value)
{
    EffectVariablePtr variable = Variable(name);
    variable->SetDWORD(value);
    return variable;
}

class PassApply : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(D3D_OK, m_Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTexture, nullptr));
    }
    void TearDown() override
    {
        m_pTexture->Release();
        DeviceFixture::TearDown();
    }

    IDirect3DTexture9* m_pTexture = nullptr;
};
}

TEST_F(PassApply, StatesComeFromTheirVariablesAtApplyTime)
{
    EffectVariablePtr factor = DWORDVariable("Factor", 0x11223344);
    Pass pass;
    // The literal 0 is ignored because a variable is given; the other entries pass null and use
    // their literals.
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, factor);
    pass.AddRenderState(D3DRS_ZWRITEENABLE, FALSE, nullptr);
    pass.AddTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD, nullptr);
    pass.AddSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR, nullptr);
    pass.Apply();
    EXPECT_EQ(0x11223344u, RenderState(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ(static_cast<DWORD>(FALSE), RenderState(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_ADD), StageState(2, D3DTSS_COLOROP));
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_MIRROR), SamplerState(3, D3DSAMP_ADDRESSU));

    factor->SetDWORD(0x55667788);
    // The variable is read again on each Apply, so the new value reaches the device.
    pass.Apply();
    EXPECT_EQ(0x55667788u, RenderState(D3DRS_TEXTUREFACTOR));
}

TEST_F(PassApply, ACopiedTechniqueAppliesItsOwnVariables)
{
    const std::string noTuning[4];
    Technique source;
    source.AddVariable("Factor", 0, noTuning);
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, source.GetVariable("Factor"));
    source.AddPass(pass);
    // Both the copy constructor and assignment rebind the copied pass to the new technique's own
    // Factor, so the three values 1, 2 and 3 stay apart.
    Technique copy(source);
    Technique assigned;
    assigned = source;

    source.SetVariableDWORD("Factor", 1);
    copy.SetVariableDWORD("Factor", 2);
    assigned.SetVariableDWORD("Factor", 3);
    const std::pair<Technique*, DWORD> cases[] = {{&source, 1}, {&copy, 2}, {&assigned, 3}};
    for (const auto& c : cases)
    {
        c.first->ApplyPass(0);
        EXPECT_EQ(c.second, RenderState(D3DRS_TEXTUREFACTOR));
    }
}

// Apply switches off the colour and alpha ops and unbinds the texture on the stage just past the
// highest stage the pass uses, or on stage 0 when it uses none. A pass reaching stage 7 switches
// nothing off within the stages checked.
TEST_F(PassApply, TheStageAfterTheHighestIsSwitchedOff)
{
    struct Case
    {
        const char* label;
        void (*fill)(Pass&, const EffectVariablePtr& texture);
        int disabledStage; // -1: none
    } cases[] = {
        {"texture at stage 0", [](Pass& p, const EffectVariablePtr& t) { p.AddTexture(0, t); }, 1},
        {"nothing", [](Pass&, const EffectVariablePtr&) {}, 0},
        {"sampler at stage 4",
         [](Pass& p, const EffectVariablePtr&) { p.AddSamplerState(4, D3DSAMP_MAGFILTER, D3DTEXF_POINT, nullptr); }, 5},
        {"stage state at stage 7",
         [](Pass& p, const EffectVariablePtr&) { p.AddTextureStageState(7, D3DTSS_COLOROP, D3DTOP_ADD, nullptr); },
         -1},
    };
    for (const Case& c : cases)
    {
        // All eight stages are reset for each case, so one case's disabled stage does not carry
        // into the next.
        for (DWORD stage = 0; stage < 8; ++stage)
        {
            GetRenderDevice()->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            GetRenderDevice()->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            m_Device->SetTexture(stage, m_pTexture);
        }
        EffectVariablePtr texture = Variable("Diffuse");
        texture->SetTexture(m_pTexture);
        Pass pass;
        c.fill(pass, texture);
        pass.Apply();
        // Stage 7 is left out because the last case sets its colour op to ADD.
        for (int stage = 0; stage < 7; ++stage)
        {
            bool bOff = stage == c.disabledStage;
            DWORD op = bOff ? D3DTOP_DISABLE : D3DTOP_MODULATE;
            EXPECT_EQ(op, StageState(stage, D3DTSS_COLOROP)) << c.label << " stage " << stage;
            EXPECT_EQ(op, StageState(stage, D3DTSS_ALPHAOP)) << c.label << " stage " << stage;
            EXPECT_EQ(bOff ? nullptr : m_pTexture, BoundTexture(stage)) << c.label << " stage " << stage;
        }
    }
}

TEST_F(PassApply, TheFirstMatchingPixelShaderIsChosen)
{
    IDirect3DPixelShader9* pA = MakePixelShader(kPixelShaderA);
    IDirect3DPixelShader9* pB = MakePixelShader(kPixelShaderB);
    IDirect3DPixelShader9* pC = MakePixelShader(kPixelShaderC);
    ASSERT_TRUE(pA && pB && pC);
    EffectVariablePtr selector = DWORDVariable("SpecularPow", 0);
    Pass pass;
    // Entries are tried in order. Selector 1 picks B. Selector 5 matches neither selector entry
    // and falls to C, whose null selector matches any value. Selector 0 picks A even though C
    // would match too.
    pass.AddPixelShader(pA, 0, selector);
    pass.AddPixelShader(pB, 1, selector);
    pass.AddPixelShader(pC, 0, nullptr);
    const std::pair<DWORD, IDirect3DPixelShader9*> cases[] = {{1, pB}, {5, pC}, {0, pA}};
    for (const auto& c : cases)
    {
        selector->SetDWORD(c.first);
        pass.Apply();
        EXPECT_EQ(c.second, BoundPixelShader()) << "selector " << c.first;
    }
    // The pass holds its own references.
    pA->Release();
    pB->Release();
    pC->Release();
    selector->SetDWORD(1);
    pass.Apply();
    EXPECT_EQ(pB, BoundPixelShader());
}

TEST_F(PassApply, UnmatchedPixelShadersClearTheShaderAndWriteNoConstants)
{
    IDirect3DPixelShader9* pA = MakePixelShader(kPixelShaderA);
    ASSERT_TRUE(pA);
    m_Device->SetPixelShader(pA);
    const D3DXVECTOR4 before(9, 9, 9, 9);
    m_Device->SetPixelShaderConstantF(0, before, 1);

    EffectVariable literal("", "");
    literal.SetVector(D3DXVECTOR4(1, 2, 3, 4));
    Pass pass;
    pass.AddPixelShaderConstantValue(0, ConstantFloat4, literal);
    // The selector holds 2 but the only shader wants 3, so no shader is bound.
    pass.AddPixelShader(pA, 3, DWORDVariable("Select", 2));
    pA->Release();
    pass.Apply();
    EXPECT_EQ(nullptr, BoundPixelShader());
    // The literal constant is not written when no pixel shader is chosen, so register 0 keeps the
    // 9s.
    EXPECT_EQ(before, PixelConstant(0));
}

TEST_F(PassApply, UnmatchedVertexShadersLeaveTheVertexStateAlone)
{
    IDirect3DVertexShader9* pShader = MakeVertexShader(kVertexShader);
    IDirect3DVertexDeclaration9* pDeclaration = MakePositionDeclaration();
    ASSERT_TRUE(pShader && pDeclaration);
    EffectVariablePtr selector = DWORDVariable("Skinned", 0);
    EffectVariablePtr matrix = Variable("WorldViewProjection");
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    matrix->SetMatrix(m);
    Pass pass;
    pass.AddVertexShaderConstant(0, ConstantMatrix, matrix, 1);
    pass.AddVertexShader(pShader, pDeclaration, 1, selector);

    // These stage 3 settings show what a chosen vertex shader overrides: it sets the stage's
    // coordinate index to 3 and disables its texture transform.
    GetRenderDevice()->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 1);
    GetRenderDevice()->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pass.Apply();
    EXPECT_EQ(nullptr, BoundVertexShader());
    EXPECT_EQ(nullptr, BoundDeclaration());
    EXPECT_EQ(1u, StageState(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_COUNT2), StageState(3, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), VertexConstant(0));

    selector->SetDWORD(1);
    pass.Apply();
    EXPECT_EQ(pShader, BoundVertexShader());
    EXPECT_EQ(pDeclaration, BoundDeclaration());
    EXPECT_EQ(3u, StageState(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(static_cast<DWORD>(D3DTTFF_DISABLE), StageState(3, D3DTSS_TEXTURETRANSFORMFLAGS));
    // The matrix is written row by row from register 0: row one is 1 to 4, and row four, in
    // register 3, is 13 to 16.
    EXPECT_EQ(D3DXVECTOR4(1, 2, 3, 4), VertexConstant(0));
    EXPECT_EQ(D3DXVECTOR4(13, 14, 15, 16), VertexConstant(3));
    pShader->Release();
    pDeclaration->Release();
}

TEST_F(PassApply, ConstantsWriteTheRegistersOfTheirType)
{
    IDirect3DVertexShader9* pShader = MakeVertexShader(kVertexShader);
    IDirect3DVertexDeclaration9* pDeclaration = MakePositionDeclaration();
    ASSERT_TRUE(pShader && pDeclaration);

    D3DXMATRIX matrices[2];
    // Element j of matrix i is 100 * (i + 1) + j, so matrix 0 starts at 100 and matrix 1's last
    // row is 212 to 215.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 16; ++j)
            matrices[i].m[j / 4][j % 4] = static_cast<float>(100 * (i + 1) + j);
    D3DXVECTOR4 rows[3] = {D3DXVECTOR4(1, 1, 1, 1), D3DXVECTOR4(2, 2, 2, 2), D3DXVECTOR4(3, 3, 3, 3)};

    EffectVariablePtr bones = Variable("Bones");
    bones->SetArraySize(2);
    bones->SetMatrixArray(matrices, 2);
    EffectVariablePtr emptyBones = Variable("NoBones");
    emptyBones->SetArraySize(4);
    emptyBones->SetMatrixArray(nullptr, 0);
    EffectVariablePtr vectors = Variable("Rows");
    vectors->SetArraySize(3);
    vectors->SetVectorArray(rows, 3);
    EffectVariable literal("", "");
    literal.SetVector(D3DXVECTOR4(7, 8, 9, 10));

    const D3DXVECTOR4 untouched(-1, -1, -1, -1);
    // Every register starts at -1 so that unwritten ones can be told apart.
    for (UINT reg = 0; reg < 40; ++reg)
        m_Device->SetVertexShaderConstantF(reg, untouched, 1);

    Pass pass;
    // Two matrices of four registers each, starting at 4, fill registers 4 to 11; register 11
    // holds matrix 1's last row.
    pass.AddVertexShaderConstant(4, ConstantMatrixArray, bones, 2);
    // The variable has an array size of 4 but no data, so nothing is written at 20.
    pass.AddVertexShaderConstant(20, ConstantMatrixArray, emptyBones, 4);
    // The 4x3 entry over a variable of three vectors writes registers 30 to 32 only, and register
    // 33 stays untouched.
    pass.AddVertexShaderConstant(30, ConstantMatrixArray4x3, vectors, 3);
    pass.AddVertexShaderConstantValue(35, ConstantFloat4, literal);
    pass.AddVertexShader(pShader, pDeclaration, 0, nullptr);
    pShader->Release();
    pDeclaration->Release();
    pass.Apply();

    EXPECT_EQ(untouched, VertexConstant(3));
    EXPECT_EQ(D3DXVECTOR4(100, 101, 102, 103), VertexConstant(4));
    EXPECT_EQ(D3DXVECTOR4(212, 213, 214, 215), VertexConstant(11));
    EXPECT_EQ(untouched, VertexConstant(12));
    EXPECT_EQ(untouched, VertexConstant(20));
    EXPECT_EQ(D3DXVECTOR4(3, 3, 3, 3), VertexConstant(32));
    EXPECT_EQ(untouched, VertexConstant(33));
    EXPECT_EQ(D3DXVECTOR4(7, 8, 9, 10), VertexConstant(35));
}

// Two constants name one array variable; the variable's array size is the
// larger one's, yet each entry writes only the registers it declared.
TEST_F(PassApply, ArrayConstantsWriteNoMoreThanTheirEntryDeclares)
{
    IDirect3DVertexShader9* pShader = MakeVertexShader(kVertexShader);
    IDirect3DVertexDeclaration9* pDeclaration = MakePositionDeclaration();
    ASSERT_TRUE(pShader && pDeclaration);

    std::vector<D3DXVECTOR4> rows(200);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = D3DXVECTOR4(static_cast<float>(i), 0, 0, 1);
    D3DXMATRIX matrices[2];
    D3DXMatrixIdentity(&matrices[0]);
    D3DXMatrixIdentity(&matrices[1]);
    EffectVariablePtr vectors = Variable("Rows");
    vectors->SetArraySize(200);
    vectors->SetVectorArray(rows.data(), 200);
    EffectVariablePtr bones = Variable("Bones");
    bones->SetArraySize(2);
    bones->SetMatrixArray(matrices, 2);

    const D3DXVECTOR4 untouched(-1, -1, -1, -1);
    // Filling all 256 covers every register the checks read.
    for (UINT reg = 0; reg < 256; ++reg)
        m_Device->SetVertexShaderConstantF(reg, untouched, 1);

    Pass pass;
    // Added first with only 4 registers, this entry writes vectors 0 to 3 to registers 250 to 253
    // and stops before 254.
    pass.AddVertexShaderConstant(250, ConstantFloat4Array, vectors, 4);
    // The full entry writes vectors 0 to 199 to registers 0 to 199, leaving 200 untouched.
    pass.AddVertexShaderConstant(0, ConstantFloat4Array, vectors, 200);
    // Count 1 limits the two-matrix variable to one identity matrix in registers 240 to 243.
    pass.AddVertexShaderConstant(240, ConstantMatrixArray, bones, 1);
    pass.AddVertexShader(pShader, pDeclaration, 0, nullptr);
    pShader->Release();
    pDeclaration->Release();
    pass.Apply();

    EXPECT_EQ(D3DXVECTOR4(199, 0, 0, 1), VertexConstant(199));
    EXPECT_EQ(untouched, VertexConstant(200));
    EXPECT_EQ(D3DXVECTOR4(1, 0, 0, 0), VertexConstant(240));
    EXPECT_EQ(untouched, VertexConstant(244));
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 1), VertexConstant(250));
    EXPECT_EQ(D3DXVECTOR4(3, 0, 0, 1), VertexConstant(253));
    EXPECT_EQ(untouched, VertexConstant(254));
}

TEST_F(PassApply, TransformsGoThroughTheRenderDevice)
{
    EffectVariablePtr matrix = Variable("DiffuseTransformMatrix");
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 3, 4);
    matrix->SetMatrix(scale);
    Pass pass;
    pass.AddTransform(D3DTS_TEXTURE1, matrix);
    // With no variable, this transform ends as identity on the device.
    pass.AddTransform(D3DTS_TEXTURE2, nullptr);
    pass.Apply();
    D3DXMATRIX onDevice;
    m_Device->GetTransform(D3DTS_TEXTURE1, &onDevice);
    EXPECT_EQ(scale, onDevice);
    // The render device's own slot holds the same matrix it sent to the device.
    EXPECT_EQ(scale, *reinterpret_cast<D3DXMATRIX*>(GetRenderDevice()->GetTransformSlot(D3DTS_TEXTURE1)));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_Device->GetTransform(D3DTS_TEXTURE2, &onDevice);
    EXPECT_EQ(identity, onDevice);
}

TEST(PassInputs, VertexInputNamesAreCaseSensitive)
{
    Pass pass;
    // Names match case-sensitively, so "normal" is not recognised. Tangent sets NeedsTangents, and
    // position counts as present without being listed.
    pass.SetVertexInputs({"Tangent", "normal"});
    EXPECT_TRUE(pass.NeedsTangents());
    EXPECT_TRUE(pass.HasVertexInput(InputPosition));
    EXPECT_FALSE(pass.HasVertexInput(InputNormal));
    // Clear drops every input, position included.
    pass.Clear();
    EXPECT_FALSE(pass.NeedsTangents());
    EXPECT_FALSE(pass.HasVertexInput(InputPosition));
}

TEST(PassInputs, RelinkReplacesVariablesByName)
{
    EffectVariablePtr original = std::make_shared<EffectVariable>("Factor", "");
    EffectVariablePtr replacement = std::make_shared<EffectVariable>("Factor", "");
    EffectVariablePtr kept = std::make_shared<EffectVariable>("Other", "");
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, original);
    pass.AddRenderState(D3DRS_AMBIENT, 0, kept);
    EffectVariableTable table;
    table["Factor"].variable = replacement;
    // Only variables whose name is in the table are replaced; Other is kept.
    pass.RelinkVariables(table);
    // The original is now held only here, and kept is held by this test and the pass.
    EXPECT_EQ(1, original.use_count());
    EXPECT_EQ(3, replacement.use_count()); // here, in the table and in the pass
    EXPECT_EQ(2, kept.use_count());
}
