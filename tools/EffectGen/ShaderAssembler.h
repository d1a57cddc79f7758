#pragma once
// Turns Direct3D 9 shader assembler text (vs_1_1, vs_2_0, ps_2_0) into shader
// byte code with a constant table, the form an effect carries its shaders in.
//
//   std::vector<uint32_t> code = AssembleShader("vs_1_1\n m4x4 oPos, v0, c0\n", {{"World", ...}});
//
// Knows only the instructions the water shaders use; anything else, a bad
// register or operand count throws std::runtime_error naming the line. Does
// not validate the shader model's limits (constant reads per instruction,
// dependent-read levels): the text has to respect them itself.

#include <cstdint>
#include <string>
#include <vector>

// One entry of the constant table: how an effect parameter reaches the
// shader's registers (D3DXSHADER_CONSTANTINFO with its type).
struct ShaderConstant
{
    std::string m_strName;
    uint16_t m_nRegisterSet; // D3DXREGISTER_SET
    uint16_t m_nRegisterIndex;
    uint16_t m_nRegisterCount;
    uint16_t m_nClass; // D3DXPARAMETER_CLASS
    uint16_t m_nType;  // D3DXPARAMETER_TYPE
    uint16_t m_nRows;
    uint16_t m_nColumns;
};

std::vector<uint32_t> AssembleShader(const std::string& text, const std::vector<ShaderConstant>& constants);
