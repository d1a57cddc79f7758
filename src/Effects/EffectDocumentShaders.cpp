// The shader elements of effect documents: VertexShader, PixelShader, Match,
// Code, Declaration, Stream and Register.
#include "EffectDocumentReader.h"

#include "ErrorShaderLoading.h"
#include "StateTables.h"
#include "Engine/Effect.h"
#include "Render/RenderDevice.h"

#include <dxerr9.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// HLSL type and element count of a constant declaration.
bool DescribeConstant(const std::string& type, int32_t count, const char*& hlslType, uint32_t& written)
{
    struct Row
    {
        const char* type;
        const char* hlsl;
        int divisor; // 0: one element
    };
    // Type names match ignoring case. Divisor 0 means a single element; otherwise the count is
    // divided. A MatrixArray4x3 with count 12 gives 4 float4x3 elements, and a Float4Array with
    // count 5 gives 5 float4 elements.
    static const Row kRows[] = {{"Float4", "float4", 0},
                                {"Matrix", "float4x4", 0},
                                {"MatrixArray", "float4x4", 1},
                                {"MatrixArray4x3", "float4x3", 3},
                                {"Float4Array", "float4", 1}};
    for (const Row& row : kRows)
    {
        if (EqualsIgnoreCase(type, row.type))
        {
            hlslType = row.hlsl;
            written = row.divisor ? static_cast<uint32_t>(count / row.divisor) : 1;
            return true;
        }
    }
    // For an unknown type, DeclareConstant emits nothing for that constant.
    return false;
}

std::string ErrorText(ID3DXBuffer* pErrors)
{
    if (!pErrors)
        return std::string();
    const char* text = static_cast<const char*>(pErrors->GetBufferPointer());
    // strnlen stops at the first NUL or at the buffer size, so the string never extends past the
    // buffer.
    return std::string(text, strnlen(text, pErrors->GetBufferSize()));
}

// A piece of a compiler message that names a position: "...(line,column):...";
// the last such position counts.
bool ParseErrorPosition(const std::string& piece, unsigned& line, unsigned& column)
{
    // Scans each '(' from the last one backwards. The "open ?" test stops after position 0 so that
    // open - 1 never wraps around.
    for (size_t open = piece.rfind('('); open != std::string::npos; open = open ? piece.rfind('(', open - 1) : std::string::npos)
    {
        size_t i = open + 1;
        size_t lineStart = i;
        while (i < piece.size() && isdigit(static_cast<unsigned char>(piece[i])))
            ++i;
        // At least one digit followed by a comma is required; otherwise the previous '(' is tried.
        if (i == lineStart || i >= piece.size() || piece[i] != ',')
            continue;
        size_t columnStart = ++i;
        while (i < piece.size() && isdigit(static_cast<unsigned char>(piece[i])))
            ++i;
        if (i == columnStart || piece.compare(i, 2, "):") != 0)
            continue;
        line = static_cast<unsigned>(strtoul(piece.c_str() + lineStart, nullptr, 10));
        column = static_cast<unsigned>(strtoul(piece.c_str() + columnStart, nullptr, 10));
        return true;
    }
    return false;
}

// Every separator ends a piece, so adjacent separators give empty pieces and the result always
// holds at least one element. "a\r\nb" split on "\r\n" gives "a", "", "b".
std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = text.find_first_of(separators); i != std::string::npos; i = text.find_first_of(separators, start))
    {
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}
}

// Keeps only message pieces that carry a position, and drops the rest. Each kept piece is followed
// by its quoted source line and a caret preceded by column spaces. For an error at (2,4) in
// "a\nfloat4 x;", the report gets the message, "float4 x;" and then four spaces before "^".
std::string EffectDocumentReader::FormatShaderErrors(const std::string& source, const std::string& errors)
{
    // The source is split on '\n' only. Any trailing '\r' is stripped when a line is quoted, so
    // CRLF sources print cleanly.
    std::vector<std::string> sourceLines = Split(source, "\n");
    std::string report;
    for (const std::string& piece : Split(errors, "\r\n"))
    {
        unsigned line = 0;
        unsigned column = 0;
        if (!ParseErrorPosition(piece, line, column))
            continue;
        report += piece + "\n";
        if (line == 0 || line > sourceLines.size())
            continue;
        std::string sourceLine = sourceLines[line - 1];
        while (!sourceLine.empty() && sourceLine.back() == '\r')
            sourceLine.pop_back();
        report += sourceLine + "\n";
        report += std::string(column, ' ') + "^\n";
    }
    return report;
}

// The compiled source is this header plus the code, so compiler line numbers also count the
// declaration lines prepended here.
std::string EffectDocumentReader::BuildVertexShaderHeader(const std::string& code) const
{
    std::string source;
    for (const ShaderConstantDeclaration& constant : m_VertexConstants)
        source += DeclareConstant(constant);
    return source + code;
}

// Samplers come first, then a blank line, then the pixel constants, then another blank line before
// the code. Each sampler is bound to the s register of its stage.
std::string EffectDocumentReader::BuildPixelShaderHeader(const std::string& code) const
{
    std::string source;
    char line[512];
    for (const SamplerDeclaration& sampler : m_Samplers)
    {
        snprintf(line, sizeof(line), "sampler %s : register(s%u);\n", sampler.texture.c_str(),
                 static_cast<unsigned>(sampler.stage));
        source += line;
    }
    source += "\n";
    for (const ShaderConstantDeclaration& constant : m_PixelConstants)
        source += DeclareConstant(constant);
    source += "\n";
    return source + code;
}

// {reg 4, "MatrixArray", "bones", count 3} gives "float4x4 bones[3] : register(c4);". An element
// count of 1 or less produces the form without brackets.
std::string EffectDocumentReader::DeclareConstant(const ShaderConstantDeclaration& constant)
{
    const char* hlslType = nullptr;
    uint32_t count = 0;
    if (!DescribeConstant(constant.type, constant.count, hlslType, count))
        return std::string();
    char line[512];
    if (count > 1)
        snprintf(line, sizeof(line), "%s %s[%u] : register(c%u);\n", hlslType, constant.variable.c_str(), count,
                 static_cast<unsigned>(constant.reg));
    else
        snprintf(line, sizeof(line), "%s %s : register(c%u);\n", hlslType, constant.variable.c_str(),
                 static_cast<unsigned>(constant.reg));
    return line;
}

// Clears the selector so a Match from an earlier shader element does not carry over. A default of
// -1 means no default.
void EffectDocumentReader::BeginShaderElement(const TiXmlElement* pElement)
{
    m_SelectorName.clear();
    m_SelectorEqual = 0;
    m_SelectorDefault = -1;
    const char* name = pElement->Attribute("Name");
    m_ShaderName = name ? name : "";
}

// Children are handled in document order. A Declaration and any Match must come before the Code
// they apply to, because compiling reads the current declaration and selector state.
void EffectDocumentReader::ReadVertexShader(const TiXmlElement* pElement)
{
    BeginShaderElement(pElement);
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "Declaration"))
            ReadDeclaration(pChild);
        else if (IsNamed(pChild, "Code"))
            CompileVertexShaderCode(pChild);
        else if (IsNamed(pChild, "Match"))
            ReadMatch(pChild);
    }

    // Link reuses a shader that this reader compiled earlier under that Name, together with its
    // declaration and semantics, keyed by this element's Match. An element with both Code and Link
    // adds two shaders to the pass.
    const char* link = pElement->Attribute("Link");
    if (!link)
        return;
    auto found = m_NamedVertexShaders.find(link);
    if (found == m_NamedVertexShaders.end())
    {
        AddMessage("Can't find link to vertex shader %s\n", link);
        return;
    }
    DWORD key = 0;
    EffectVariablePtr selector = BindSelector(key);
    m_Pass.AddVertexShader(found->second.shader.Get(), found->second.declaration.Get(), key, selector);
    m_Pass.SetVertexInputs(found->second.semantics);
}

void EffectDocumentReader::ReadPixelShader(const TiXmlElement* pElement)
{
    BeginShaderElement(pElement);
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "Code"))
            CompilePixelShaderCode(pChild);
        else if (IsNamed(pChild, "Match"))
            ReadMatch(pChild);
    }

    const char* link = pElement->Attribute("Link");
    if (!link)
        return;
    auto found = m_NamedPixelShaders.find(link);
    if (found == m_NamedPixelShaders.end())
    {
        AddMessage("Can't find link to pixel shader %s\n", link);
        return;
    }
    DWORD key = 0;
    EffectVariablePtr selector = BindSelector(key);
    m_Pass.AddPixelShader(found->second.Get(), key, selector);
}

void EffectDocumentReader::ReadMatch(const TiXmlElement* pElement)
{
    std::string name;
    if (!ParseVariableReference(pElement->Attribute("Value"), name))
    {
        AddMessage("Expected variable in 'Value' attribute\n");
        return;
    }
    m_SelectorName = name;
    const char* equal = pElement->Attribute("Equal");
    unsigned value = 0;
    if (!equal || sscanf(equal, "%u", &value) != 1)
    {
        AddMessage("Expected integer in 'Equal' attribute\n");
        return;
    }
    m_SelectorEqual = value;
    const char* defaultText = pElement->Attribute("Default");
    int defaultValue = -1;
    // "%i" also accepts hex and octal forms. A missing or unparsable Default, or any negative
    // value, means the selector variable keeps its own value.
    if (!defaultText || sscanf(defaultText, "%i", &defaultValue) != 1)
        defaultValue = -1;
    m_SelectorDefault = defaultValue;
}

// Without a Match this returns null with key 0. Otherwise the variable is registered as read by
// the pass. Match Value="Variable:Quality" Equal="2" Default="1" gives key 2 and sets Quality to
// 1.
EffectVariablePtr EffectDocumentReader::BindSelector(DWORD& key)
{
    key = 0;
    if (m_SelectorName.empty())
        return EffectVariablePtr();
    EffectVariablePtr variable = UseVariable(m_SelectorName);
    if (m_SelectorDefault >= 0)
        variable->SetDWORD(static_cast<DWORD>(m_SelectorDefault));
    key = m_SelectorEqual;
    return variable;
}

void EffectDocumentReader::ReadDeclaration(const TiXmlElement* pElement)
{
    // Each Declaration starts a fresh element list, stream numbering, semantics list and usage
    // counters.
    m_StreamIndex = 0;
    m_VertexElements.clear();
    m_Semantics.clear();
    m_UsageCounters.clear();
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "Stream"))
            ReadStream(pChild);
    }
    // CreateVertexDeclaration requires this terminator to end the element array.
    m_VertexElements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
    m_bHasDeclaration = true;
}

void EffectDocumentReader::ReadStream(const TiXmlElement* pElement)
{
    // Offsets restart in each stream, and registers within a stream are packed one after another.
    m_StreamOffset = 0;
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "Register"))
            ReadStreamRegister(pChild);
    }
    ++m_StreamIndex;
}

void EffectDocumentReader::ReadStreamRegister(const TiXmlElement* pElement)
{
    const char* numberText = pElement->Attribute("Number");
    const char* typeText = pElement->Attribute("Type");
    const char* semantics = pElement->Attribute("Semantics");
    if (!semantics)
    {
        AddMessage("Error in Declaration->Stream->Register->Semantics: empty value\n");
        return;
    }
    int number = -1;
    // Number must parse as an integer other than -1.
    if (!numberText || sscanf(numberText, "%i", &number) != 1 || number == -1)
    {
        AddMessage("Error in Declaration->Stream->Register->Number: Find %s; Expected Integer\n",
                   numberText ? numberText : "nothing");
        return;
    }

    std::string typeExpected;
    std::string usageExpected;
    int32_t type = LookupDeclarationType(typeText ? typeText : "", typeExpected);
    int32_t usage = LookupDeclarationUsage(semantics, usageExpected);
    // Usage indices count per usage across the whole declaration, so two TEXCOORD registers get
    // indices 0 and 1 even in different streams. The counter advances even when the register is
    // rejected.
    int usageIndex = m_UsageCounters[usage]++;
    if (!typeExpected.empty())
        AddMessage("Error in Declaration->Stream->Register->Type: Find %s; Expected one of: %s\n",
                   typeText ? typeText : "", typeExpected.c_str());
    if (!usageExpected.empty())
        AddMessage("Error in Declaration->Stream->Register->Semantic: Find %s; Expected one of: %s\n", semantics,
                   usageExpected.c_str());
    // Only registers whose type and semantic are both known become elements and advance the
    // offset, by GetDeclarationTypeSize of the type.
    if (typeExpected.empty() && usageExpected.empty())
    {
        D3DVERTEXELEMENT9 element = {static_cast<WORD>(m_StreamIndex), static_cast<WORD>(m_StreamOffset),
                                     static_cast<BYTE>(type),         D3DDECLMETHOD_DEFAULT,
                                     static_cast<BYTE>(usage),        static_cast<BYTE>(usageIndex)};
        m_VertexElements.push_back(element);
        m_StreamOffset += static_cast<int32_t>(GetDeclarationTypeSize(type));
    }
    // Recorded even for rejected registers, so m_Semantics can hold more entries than there are
    // elements.
    m_Semantics.push_back(semantics);
}

ID3DXBuffer* EffectDocumentReader::BuildShaderCode(const TiXmlElement* pElement, const ShaderKind& kind)
{
    // The code must be the element's first child and a text node; otherwise null is returned with
    // no message.
    const TiXmlNode* pChild = pElement->FirstChild();
    if (!pChild || !pChild->ToText())
        return nullptr;
    const std::string code = pChild->ValueStr();

    ID3DXBuffer* pShader = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    std::string source;
    HRESULT hr;
    const char* type = pElement->Attribute("Type");
    if (type && EqualsIgnoreCase(type, "hlsl"))
    {
        // The kind is told apart by its address, to choose which header to prepend. Assembled code
        // gets no header.
        source = &kind == &s_VertexKind ? BuildVertexShaderHeader(code) : BuildPixelShaderHeader(code);
        const char* entry = pElement->Attribute("Entry");
        const char* profile = pElement->Attribute("Profile");
        hr = D3DXCompileShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr,
                               entry ? entry : "main", profile ? profile : kind.defaultProfile, 0, &pShader, &pErrors,
                               nullptr);
    }
    else
    {
        source = code;
        hr = D3DXAssembleShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr, 0, &pShader,
                                &pErrors);
    }
    // The error text is copied before the buffer is released, since the report is built
    // afterwards.
    std::string errors = ErrorText(pErrors);
    if (pErrors)
        pErrors->Release();
    // A failed result and a missing buffer both count as failure. The report uses the same source
    // that was compiled, so its line numbers match.
    if (FAILED(hr) || !pShader)
    {
        if (pShader)
            pShader->Release();
        AddMessage(kind.compileError, FormatShaderErrors(source, errors).c_str());
        return nullptr;
    }
    return pShader;
}

void EffectDocumentReader::CompileVertexShaderCode(const TiXmlElement* pElement)
{
    ID3DXBuffer* pCode = BuildShaderCode(pElement, s_VertexKind);
    if (!pCode)
        return;
    // Adopt takes over the reference returned by BuildShaderCode, so the buffer is released on
    // every return and throw below.
    ComReference<ID3DXBuffer> code = ComReference<ID3DXBuffer>::Adopt(pCode);
    // Checked after compiling, so compile errors are still reported when a Declaration is missing.
    if (!m_bHasDeclaration)
    {
        AddMessage("Effect %s: vertex shader without a Declaration\n", m_pEffect->GetName().c_str());
        return;
    }

    IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice();
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    // A missing device counts as an E_POINTER failure. Messages added before a throw stay in
    // m_Messages.
    HRESULT hr = pDevice ? pDevice->CreateVertexDeclaration(m_VertexElements.data(), &pDeclaration) : E_POINTER;
    if (FAILED(hr))
    {
        AddMessage("Effect %s: Failed to create vertex declaration: %s\n", m_pEffect->GetName().c_str(),
                   DXGetErrorString9A(hr));
        throw ErrorVertexShaderLoading();
    }
    auto declaration = ComReference<IDirect3DVertexDeclaration9>::Adopt(pDeclaration);

    IDirect3DVertexShader9* pShader = nullptr;
    hr = pDevice->CreateVertexShader(static_cast<const DWORD*>(code.Get()->GetBufferPointer()), &pShader);
    if (FAILED(hr))
    {
        AddMessage("Effect %s: Failed to create vertex shader: %s\n", m_pEffect->GetName().c_str(),
                   DXGetErrorString9A(hr));
        throw ErrorVertexShaderLoading();
    }
    auto shader = ComReference<IDirect3DVertexShader9>::Adopt(pShader);

    DWORD key = 0;
    EffectVariablePtr selector = BindSelector(key);
    m_Pass.AddVertexShader(shader.Get(), declaration.Get(), key, selector);
    m_Pass.SetVertexInputs(m_Semantics);
    // Stores the shader, its declaration and a copy of the semantics for later Link elements. A
    // repeated name replaces the earlier entry.
    if (!m_ShaderName.empty())
        m_NamedVertexShaders[m_ShaderName] = NamedVertexShader{shader, m_Semantics, declaration};
}

void EffectDocumentReader::CompilePixelShaderCode(const TiXmlElement* pElement)
{
    ID3DXBuffer* pCode = BuildShaderCode(pElement, s_PixelKind);
    if (!pCode)
        return;
    ComReference<ID3DXBuffer> code = ComReference<ID3DXBuffer>::Adopt(pCode);

    IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice();
    IDirect3DPixelShader9* pShader = nullptr;
    // Pixel shaders need no Declaration. A missing device counts as an E_POINTER failure and
    // throws ErrorPixelShaderLoading.
    HRESULT hr = pDevice ? pDevice->CreatePixelShader(static_cast<const DWORD*>(code.Get()->GetBufferPointer()),
                                                      &pShader)
                         : E_POINTER;
    if (FAILED(hr))
    {
        AddMessage("Effect %s: Failed to create pixel shader: %s\n", m_pEffect->GetName().c_str(),
                   DXGetErrorString9A(hr));
        throw ErrorPixelShaderLoading();
    }
    auto shader = ComReference<IDirect3DPixelShader9>::Adopt(pShader);

    DWORD key = 0;
    EffectVariablePtr selector = BindSelector(key);
    m_Pass.AddPixelShader(shader.Get(), key, selector);
    // Stores the shader for later Link elements; a repeated name replaces the earlier one.
    if (!m_ShaderName.empty())
        m_NamedPixelShaders[m_ShaderName] = shader;
}
