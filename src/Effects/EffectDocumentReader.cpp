/*
 * Turns an effect's XML into Techniques and Passes. ReadDocument walks Effect, then Technique,
 * then Pass, then Stage elements. It builds each technique in m_Technique and each pass in m_Pass,
 * resets them at the start of each one, and copies them out only when the element completes.
 * Errors do not stop reading; AddMessage collects them and LogMessages writes them out. A value
 * written as "VARIABLE:name" registers that variable on the technique, tagged with the current
 * pass index. ShaderKind records, built from member and method pointers, let one routine read both
 * vertex and pixel shader constants, each assigning registers from its own running counter.
 */
#include "EffectDocumentReader.h"

#include "ErrorShaderLoading.h"
#include "StateTables.h"
#include "Engine/Effect.h"
#include "Effects/XmlText.h"
#include "Platform/LogFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// The texture stages and samplers the render device caches.
const int kStageCount = 8;

// Every form of a shader element's constant registers must fit in the
// device's register file (vs_3_0: c0 to c255, ps_3_0: c0 to c223).
const int32_t kVertexShaderRegisters = 256;
const int32_t kPixelShaderRegisters = 224;

// Searched case-insensitively. The index found is what is compared with ConstantMatrix and its
// siblings below, so this order must follow theirs.
const char* const kConstantTypes[] = {"Float4", "Matrix", "MatrixArray", "MatrixArray4x3", "Float4Array"};

int ParseConstantType(const std::string& text)
{
    for (int i = 0; i < static_cast<int>(sizeof(kConstantTypes) / sizeof(kConstantTypes[0])); ++i)
    {
        if (EqualsIgnoreCase(text, kConstantTypes[i]))
            return i;
    }
    return -1;
}

// Clamps, for example 5000000000 to 2147483647 and -5000000000 to -2147483648.
int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// What "%i" (base 0) or atoi (base 10) reads, saturated to 32 bits: out of
// range the C conversions are undefined. False when no digit is read.
bool ReadDocumentInteger(const char* text, int base, int64_t& value)
{
    char* end = nullptr;
    long long number = strtoll(text, &end, base);
    // On failure the caller's value is left untouched. Base 0 reads "0x10" as 16 and "010" as 8.
    if (end == text)
        return false;
    value = SaturateToInt32(number);
    return true;
}

bool ParseVectorLiteral(const char* text, EffectVariable& variable)
{
    D3DXVECTOR4 v;
    // Each space in the format matches any run of whitespace, including none, so "(1,2,3,4)" and
    // "( 1 , 2 , 3 , 4 )" both read. A closing parenthesis is not checked.
    if (sscanf(text, "(%f ,%f ,%f ,%f", &v.x, &v.y, &v.z, &v.w) != 4)
        return false;
    variable.SetVector(v);
    return true;
}

// A name lookup returns the state code and reports failure by filling the text listing what was
// expected. Value parsers report failure the same way.
typedef int32_t (*NameLookup)(const std::string&, std::string&);
typedef int32_t (*ValueParser)(int32_t state, const std::string& text, std::string& expected);

// Adapts ParseRenderStateValue's argument order to the ValueParser signature.
int32_t ParseRenderValue(int32_t state, const std::string& text, std::string& expected)
{
    return ParseRenderStateValue(text, state, expected);
}

// The three state elements: their name table and value parsing.
struct StateKind
{
    NameLookup lookupName;
    ValueParser parseValue;
};
// Indexed by the enum below, so the two must stay in the same order.
const StateKind kStateKinds[] = {
    {LookupTextureStageState, ParseTextureStageValue},
    {LookupSamplerState, ParseSamplerValue},
    {LookupRenderState, ParseRenderValue},
};
enum
{
    StateTextureStage,
    StateSampler,
    StateRender
};
}

// Everything ReadShaderConstant needs for vertex constants: the element name, the member holding
// the next free register, the list of declarations, the Pass methods to add to, and the register
// limit.
const EffectDocumentReader::ShaderKind EffectDocumentReader::s_VertexKind = {
    "VertexShaderConstant",
    &EffectDocumentReader::m_NextVertexRegister,
    &EffectDocumentReader::m_VertexConstants,
    &Pass::AddVertexShaderConstant,
    &Pass::AddVertexShaderConstantValue,
    kVertexShaderRegisters,
    "vs_2_0",
    "Error in vertex shader: %s\n"};

const EffectDocumentReader::ShaderKind EffectDocumentReader::s_PixelKind = {"PixelShaderConstant",
                                                                            &EffectDocumentReader::m_NextPixelRegister,
                                                                            &EffectDocumentReader::m_PixelConstants,
                                                                            &Pass::AddPixelShaderConstant,
                                                                            &Pass::AddPixelShaderConstantValue,
                                                                            kPixelShaderRegisters,
                                                                            "ps_2_0",
                                                                            "Error in pixel shader: \n%s\n"};

bool EffectDocumentReader::IsNamed(const TiXmlElement* pElement, const char* name)
{
    return EqualsIgnoreCase(pElement->ValueStr(), name);
}

bool EffectDocumentReader::ParseVariableReference(const char* value, std::string& name)
{
    static const std::string kPrefix = "VARIABLE:";
    std::string text = value ? value : "";
    // The prefix is matched in any letter case, so "variable:Tint" gives "Tint". A null or shorter
    // value is not a reference.
    if (text.size() < kPrefix.size() || ToUpperAscii(text.substr(0, kPrefix.size())) != kPrefix)
        return false;
    name = text.substr(kPrefix.size());
    return true;
}

// The heading is a format string with one %s for the name. Nothing is logged when there are no
// messages.
void EffectDocumentReader::LogMessages(const char* heading, const std::string& name) const
{
    if (m_Messages.empty())
        return;
    LogPrintf(&g_MainLog, heading, name.c_str());
    for (const std::string& message : m_Messages)
        LogPrintf(&g_MainLog, "%s\n", message.c_str());
}

std::string EffectDocumentReader::GetElementText(const TiXmlElement* pElement)
{
    // Only a first child that is text counts, so "<Name><b/>x</Name>" gives empty text.
    const TiXmlNode* pChild = pElement->FirstChild();
    if (pChild && pChild->ToText())
        return pChild->ValueStr();
    return std::string();
}

const char* EffectDocumentReader::RequireAttribute(const TiXmlElement* pElement, const char* name)
{
    // A missing attribute is recorded as an error and returned as null, which callers check before
    // use.
    const char* value = pElement->Attribute(name);
    if (!value)
        AddMessage("Error: attribute %s missing in %s\n", name, pElement->Value());
    return value;
}

bool EffectDocumentReader::Read(const char* text, size_t length, Effect* pEffect)
{
    TiXmlDocument document;
    ParsePaddedXml(document, std::string(text, length), TIXML_DEFAULT_ENCODING);
    // Must be set before ReadDocument, since every reader step writes into this effect.
    m_pEffect = pEffect;
    return ReadDocument(document);
}

bool EffectDocumentReader::ReadDocument(const TiXmlDocument& document)
{
    // Messages are cleared per document, so LogMessages shows only the last read.
    m_Messages.clear();
    bool bFound = false;
    for (const TiXmlElement* pElement = document.FirstChildElement(); pElement;
         pElement = pElement->NextSiblingElement())
    {
        // Only top-level Effect elements are read. Several are all read into the same effect.
        if (IsNamed(pElement, "Effect"))
        {
            ReadEffect(pElement);
            bFound = true;
        }
    }
    return bFound;
}

void EffectDocumentReader::ReadEffect(const TiXmlElement* pElement)
{
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        // A later Name overwrites an earlier one. Techniques added before it keep the name they
        // got at that point.
        if (IsNamed(pChild, "Name"))
            m_pEffect->SetName(GetElementText(pChild));
        else if (IsNamed(pChild, "Condition"))
            ReadCondition(pChild);
        else if (IsNamed(pChild, "Technique"))
            ReadTechnique(pChild);
    }
}

void EffectDocumentReader::ReadCondition(const TiXmlElement* pElement)
{
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (!IsNamed(pChild, "Texture"))
            continue;
        std::string texture = GetElementText(pChild);
        // Textures with empty text are skipped.
        if (!texture.empty())
            m_pEffect->AddConditionTexture(texture, pChild->Attribute("Type"));
    }
}

void EffectDocumentReader::ReadTechnique(const TiXmlElement* pElement)
{
    // Reused for every technique, so state from an earlier technique must be cleared before
    // reading the next.
    m_Technique.Clear();
    m_Technique.SetEffectName(m_pEffect->GetName());
    m_PassIndex = 0;
    try
    {
        // A Disabled child returns before AddTechnique, dropping the whole technique, including
        // passes already read.
        for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
        {
            if (IsNamed(pChild, "Name"))
                m_Technique.SetName(GetElementText(pChild));
            else if (IsNamed(pChild, "Pass"))
                ReadPass(pChild);
            else if (IsNamed(pChild, "Disabled"))
                return;
        }
        m_pEffect->AddTechnique(m_Technique);
    }
    catch (const ErrorShaderLoading&)
    {
    }
}

void EffectDocumentReader::ReadPass(const TiXmlElement* pElement)
{
    // All per-pass state is reset, and both register counters restart at 0 for each pass.
    m_Pass.Clear();
    m_VertexConstants.clear();
    m_PixelConstants.clear();
    m_Samplers.clear();
    m_NextVertexRegister = 0;
    m_NextPixelRegister = 0;
    int stage = 0;
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "Stage"))
        {
            // Stages are numbered by the order of their elements. Extra stages are reported, but
            // the count still rises, so later messages show their true position.
            if (stage < kStageCount)
                ReadStage(pChild, stage);
            else
                AddMessage("Error: Find Stage %i; Expected at most %i stages in a pass\n", stage, kStageCount);
            ++stage;
        }
        else if (IsNamed(pChild, "RenderState"))
            ReadStateAssignment(pChild, StateRender, 0);
        else if (IsNamed(pChild, "Transform"))
            ReadTransform(pChild);
        else if (IsNamed(pChild, "VertexShaderConstant"))
            ReadShaderConstant(pChild, s_VertexKind);
        else if (IsNamed(pChild, "PixelShaderConstant"))
            ReadShaderConstant(pChild, s_PixelKind);
        else if (IsNamed(pChild, "VertexShader"))
            ReadVertexShader(pChild);
        else if (IsNamed(pChild, "PixelShader"))
            ReadPixelShader(pChild);
        else if (IsNamed(pChild, "Disabled"))
            return;
    }
    m_Technique.AddPass(m_Pass);
    // Counts only added passes, so variables are tagged with the index the pass will have in the
    // technique.
    ++m_PassIndex;
}

void EffectDocumentReader::ReadStage(const TiXmlElement* pElement, int stage)
{
    // A Disabled child stops reading this stage, but assignments already read stay in the pass.
    for (const TiXmlElement* pChild = pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
    {
        if (IsNamed(pChild, "TextureStageState"))
            ReadStateAssignment(pChild, StateTextureStage, stage);
        else if (IsNamed(pChild, "Texture"))
            ReadStageTexture(pChild, stage);
        else if (IsNamed(pChild, "SamplerState"))
            ReadStateAssignment(pChild, StateSampler, stage);
        else if (IsNamed(pChild, "Disabled"))
            return;
    }
}

EffectVariablePtr EffectDocumentReader::UseVariable(const std::string& name, const std::string (&tuningNames)[4])
{
    // Registers the variable with the current pass index, then returns the technique's variable of
    // that name, so every use of a name shares one variable.
    m_Technique.AddVariable(name, m_PassIndex, tuningNames);
    return m_Technique.GetVariable(name);
}

EffectVariablePtr EffectDocumentReader::UseVariable(const std::string& name)
{
    // Four empty names for uses that carry no tuning parameters.
    static const std::string kNoTuningNames[4];
    return UseVariable(name, kNoTuningNames);
}

void EffectDocumentReader::ReadStateAssignment(const TiXmlElement* pElement, int kind, int stage)
{
    const char* stateText = RequireAttribute(pElement, "State");
    // Value is required only once State is present, so a single missing attribute produces a
    // single message.
    const char* valueText = stateText ? RequireAttribute(pElement, "Value") : nullptr;
    if (!valueText)
        return;
    const StateKind& table = kStateKinds[kind];
    std::string expected;
    int32_t state = table.lookupName(stateText, expected);
    // The lookup's return value is used only when expected stays empty.
    if (!expected.empty())
    {
        AddMessage("Error: Find: %s; expected: %s.", stateText, expected.c_str());
        return;
    }

    EffectVariablePtr variable;
    DWORD value = 0;
    std::string name;
    if (ParseVariableReference(valueText, name))
    {
        // For a variable, the value stays 0 and the pass takes its value from the variable
        // instead.
        variable = UseVariable(name);
    }
    else
    {
        // Parsed with the state code, since the state decides which value names are valid.
        value = static_cast<DWORD>(table.parseValue(state, valueText, expected));
        if (!expected.empty())
        {
            AddMessage("Error: Find: %s; expected: %s.", valueText, expected.c_str());
            return;
        }
    }

    // The stage number is ignored for render states.
    if (kind == StateTextureStage)
        m_Pass.AddTextureStageState(stage, state, value, variable);
    else if (kind == StateSampler)
        m_Pass.AddSamplerState(stage, state, value, variable);
    else
        m_Pass.AddRenderState(state, value, variable);
}

void EffectDocumentReader::ReadStageTexture(const TiXmlElement* pElement, int stage)
{
    const char* valueText = RequireAttribute(pElement, "Value");
    if (!valueText)
        return;
    std::string name;
    // Textures can only come from variables; any literal is warned about and skipped.
    if (!ParseVariableReference(valueText, name))
    {
        AddMessage("Warning: Texture value is not a variable(\"%s\").", valueText);
        return;
    }
    m_Pass.AddTexture(stage, UseVariable(name));
    // Records which variable feeds each stage's sampler.
    m_Samplers.push_back({stage, name});
}

void EffectDocumentReader::ReadTransform(const TiXmlElement* pElement)
{
    const char* stateText = RequireAttribute(pElement, "State");
    const char* valueText = stateText ? RequireAttribute(pElement, "Value") : nullptr;
    if (!valueText)
        return;
    std::string expected;
    int32_t transform = LookupTransform(stateText, expected);
    if (!expected.empty())
    {
        AddMessage("Error: Find %s; Expected: %s\n", stateText, expected.c_str());
        return;
    }
    std::string name;
    // As with textures, a transform can only come from a variable.
    if (!ParseVariableReference(valueText, name))
    {
        AddMessage("Transformation value must be variable\n");
        return;
    }
    m_Pass.AddTransform(transform, UseVariable(name));
}

void EffectDocumentReader::ReadShaderConstant(const TiXmlElement* pElement, const ShaderKind& kind)
{
    const char* typeText = RequireAttribute(pElement, "Type");
    // Type is checked first, so a missing Value is only reported when Type is present.
    const char* valueText = typeText ? RequireAttribute(pElement, "Value") : nullptr;
    if (!valueText)
        return;
    const char* registerText = pElement->Attribute("Register");
    const char* arraySizeText = pElement->Attribute("ArraySize");

    int type = ParseConstantType(typeText);
    if (type < 0)
    {
        AddMessage("Error in %s->Type: Find %s; Expected %s\n", kind.constantElement, typeText,
                   "\"Matrix\", \"Float4\", \"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"");
        return;
    }

    // 64-bit throughout: document numbers are saturated to 32 bits, so no
    // product or sum below can wrap to a small, accepted register range.
    int32_t& nextRegister = this->*kind.nextRegister;
    // With no Register attribute, the constant takes the next free register after the previous
    // one.
    int64_t reg = nextRegister;
    if (registerText && !ReadDocumentInteger(registerText, 0, reg))
        reg = -1;
    int64_t count = 1;
    if (arraySizeText && !ReadDocumentInteger(arraySizeText, 10, count))
        count = 0;
    int64_t registersPerElement = 1;
    // A matrix takes four registers per element. A 4x3 matrix array is counted as three vectors
    // per matrix, so ArraySize 10 becomes 30 elements.
    if (type == ConstantMatrix || type == ConstantMatrixArray)
        registersPerElement = 4;
    else if (type == ConstantMatrixArray4x3)
        count *= 3;
    // The counter advances before validation, so a rejected entry still moves it. For example, a
    // Matrix at c0 leaves the next free register at c4, and a 4x3 array of 10 at c8 leaves it at
    // c38.
    nextRegister = SaturateToInt32(reg + count * registersPerElement);
    if (reg == -1)
    {
        AddMessage("Error in %s->Register: Find %s; Expected Integer\n", kind.constantElement, registerText);
        return;
    }
    // Registers outside the device's file would be written past its end; the
    // pass never writes more elements than this entry declares.
    if (reg < 0 || count < 0 || reg + count * registersPerElement > kind.registerCount)
    {
        // For vertex constants, a Matrix at c252 ends at 256 and is accepted; at c253 it would end
        // at 257 and is rejected.
        AddMessage("Error in %s->ArraySize: Find c%lld with %lld elements; Expected registers below c%i\n",
                   kind.constantElement, static_cast<long long>(reg), static_cast<long long>(count),
                   kind.registerCount);
        return;
    }

    std::string name;
    if (ParseVariableReference(valueText, name))
    {
        std::string tuningNames[4];
        // Params names all four tuning parameters, and ParamX to ParamW then override single
        // components.
        if (const char* params = pElement->Attribute("Params"))
        {
            for (std::string& tuningName : tuningNames)
                tuningName = params;
        }
        const char* const componentAttributes[4] = {"ParamX", "ParamY", "ParamZ", "ParamW"};
        for (int i = 0; i < 4; ++i)
        {
            if (const char* param = pElement->Attribute(componentAttributes[i]))
                tuningNames[i] = param;
        }
        EffectVariablePtr variable = UseVariable(name, tuningNames);
        // For a 4x3 matrix array this is the tripled count, not the number of matrices.
        variable->SetArraySize(static_cast<unsigned>(count));
        // Array variables start with empty contents, so they hold no values until the application
        // sets them.
        if (type == ConstantMatrixArray)
            variable->SetMatrixArray(nullptr, 0);
        else if (type == ConstantMatrixArray4x3 || type == ConstantFloat4Array)
            variable->SetVectorArray(nullptr, 0);
        (m_Pass.*kind.addConstant)(static_cast<int>(reg), type, variable, static_cast<int>(count));
        (this->*kind.declarations).push_back({static_cast<int32_t>(reg), typeText, name, static_cast<int32_t>(count)});
        return;
    }

    // A literal constant needs no name. It holds one vector, and any ArraySize is not passed on.
    EffectVariable literal("", "");
    if (!ParseVectorLiteral(valueText, literal))
    {
        AddMessage("Error in %s->Value: Find %s; Expected variable or vector\n", kind.constantElement, valueText);
        return;
    }
    (m_Pass.*kind.addConstantValue)(static_cast<int>(reg), type, literal);
}
