/*
 * Serialises an EffectDescription into a compiled-effect byte stream. The stream has a tag, then a
 * length-prefixed base area of dwords holding names, type definitions and values, then a body
 * listing parameters, techniques with their passes and states, and finally a resource table.
 * Writer builds the base area as it goes: Add returns a byte offset, and the body stores those
 * offsets. Texture, shader and other object values get numbers from m_nNextObject, and the final
 * count is written into the body once everything is numbered. Each resource record ties a state to
 * shader code or to a parameter name.
 */
#include "EffectWriter.h"

#include <stdexcept>

namespace
{
const uint32_t kEffectTag = 0xFEFF0901; // compiled effect, version 9.1
const uint32_t kNoIndex = 0xFFFFFFFF;

// D3DXPARAMETER_TYPE and D3DXPARAMETER_CLASS values of the format.
const uint32_t kTypeBool = 1, kTypeInt = 2, kTypeFloat = 3, kTypeTexture = 5;
const uint32_t kTypePixelShader = 15, kTypeVertexShader = 16;
const uint32_t kClassScalar = 0, kClassVector = 1, kClassMatrixRows = 2, kClassObject = 4;

// How the loader takes a resource: byte code to create, or a parameter's name.
const uint32_t kUsageCode = 0, kUsageParameter = 1;

class Writer
{
public:
    // The base area starts with one zero dword at offset 0. Name returns 0 for an empty string,
    // which points at that shared zero.
    explicit Writer(const EffectDescription& effect) : m_Effect(effect)
    {
        m_Base.push_back(0); // offset 0: the empty name
    }

    // The body opens with the parameter count, the technique count, a zero, and a slot for the
    // object count. That slot is filled at the end, after State and Parameter have handed out
    // object numbers.
    std::vector<uint8_t> Write()
    {
        std::vector<uint32_t> body;
        body.push_back(static_cast<uint32_t>(m_Effect.m_Parameters.size()));
        body.push_back(static_cast<uint32_t>(m_Effect.m_Techniques.size()));
        body.push_back(0);
        const size_t objectCountAt = body.size();
        body.push_back(0);

        for (size_t i = 0; i < m_Effect.m_Parameters.size(); ++i)
            Parameter(body, static_cast<uint32_t>(i));
        for (size_t t = 0; t < m_Effect.m_Techniques.size(); ++t)
        {
            const EffectTechnique& technique = m_Effect.m_Techniques[t];
            body.push_back(Name(technique.m_strName));
            body.push_back(0); // annotations
            body.push_back(static_cast<uint32_t>(technique.m_Passes.size()));
            for (size_t p = 0; p < technique.m_Passes.size(); ++p)
            {
                const EffectPass& pass = technique.m_Passes[p];
                body.push_back(Name(pass.m_strName));
                body.push_back(0); // annotations
                body.push_back(static_cast<uint32_t>(pass.m_States.size()));
                for (size_t s = 0; s < pass.m_States.size(); ++s)
                    State(body, pass.m_States[s], static_cast<uint32_t>(t), static_cast<uint32_t>(p),
                          static_cast<uint32_t>(s));
            }
        }
        body.push_back(0); // strings
        body.push_back(m_nResources);
        body.insert(body.end(), m_Resources.begin(), m_Resources.end());
        body[objectCountAt] = m_nNextObject;

        // The tag is followed by the base area's length in bytes: for example, only the initial
        // zero gives 4.
        std::vector<uint32_t> all = {kEffectTag, static_cast<uint32_t>(m_Base.size() * 4)};
        all.insert(all.end(), m_Base.begin(), m_Base.end());
        all.insert(all.end(), body.begin(), body.end());
        std::vector<uint8_t> bytes(all.size() * 4);
        // Writes each dword low byte first on any host, so 0x01020304 becomes the bytes 04 03 02
        // 01.
        for (size_t i = 0; i < all.size(); ++i)
        {
            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + b] = static_cast<uint8_t>(all[i] >> (8 * b));
        }
        return bytes;
    }

private:
    // Returns the byte offset where the dwords will start; the first Add after construction
    // returns 4.
    uint32_t Add(const std::vector<uint32_t>& dwords)
    {
        const uint32_t offset = static_cast<uint32_t>(m_Base.size() * 4);
        m_Base.insert(m_Base.end(), dwords.begin(), dwords.end());
        return offset;
    }

    // A string with its terminating zero, padded to whole dwords.
    static std::vector<uint32_t> Blob(const std::string& text)
    {
        // text.size()/4 + 1 dwords always leaves room for at least one zero byte: "abcd" needs 2
        // dwords with the second all zero, while "abc" fits in 1 with its top byte zero.
        std::vector<uint32_t> dwords(text.size() / 4 + 1, 0);
        for (size_t i = 0; i < text.size(); ++i)
            dwords[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * (i % 4));
        return dwords;
    }

    // Length with the terminating zero, then the characters, padded to 4 bytes.
    uint32_t Name(const std::string& name)
    {
        // A non-empty name such as "Tech" is written as {5, "Tech", 0}, a length that counts the
        // terminating zero followed by the padded text.
        if (name.empty())
            return 0;
        std::vector<uint32_t> dwords = {static_cast<uint32_t>(name.size() + 1)};
        const std::vector<uint32_t> text = Blob(name);
        dwords.insert(dwords.end(), text.begin(), text.end());
        return Add(dwords);
    }

    // Each call appends a new definition, and equal types are not shared. Vectors store columns
    // before rows, scalars and matrices store rows before columns, and objects store neither:
    // Float4 gives {3, 1, name, semantic, 0, 4, 1}.
    uint32_t TypeDefinition(uint32_t type, uint32_t typeClass, const std::string& name, const std::string& semantic,
                            uint32_t rows, uint32_t columns)
    {
        std::vector<uint32_t> dwords = {type, typeClass, Name(name), Name(semantic), 0};
        if (typeClass == kClassVector)
            dwords.insert(dwords.end(), {columns, rows});
        else if (typeClass != kClassObject)
            dwords.insert(dwords.end(), {rows, columns});
        return Add(dwords);
    }

    // The size is in bytes: the name length plus its zero for parameters, or the code's dword
    // count times 4 for shaders. The data always follows padded to whole dwords.
    void Resource(uint32_t technique, uint32_t index, uint32_t state, uint32_t usage, const std::vector<uint32_t>& data,
                  uint32_t size)
    {
        m_Resources.insert(m_Resources.end(), {technique, index, kNoIndex, state, usage, size});
        m_Resources.insert(m_Resources.end(), data.begin(), data.end());
        ++m_nResources;
    }

    // A linear search for an exact, case-sensitive name.
    bool HasParameter(const std::string& name) const
    {
        for (const EffectParameter& parameter : m_Effect.m_Parameters)
        {
            if (parameter.m_strName == name)
                return true;
        }
        return false;
    }

    // owner/index: the technique and pass of a pass state, or kNoIndex and
    // the parameter of a sampler state.
    void State(std::vector<uint32_t>& out, const EffectState& state, uint32_t owner, uint32_t index, uint32_t number)
    {
        uint32_t type = 0, value = 0;
        switch (state.m_Kind)
        {
        case EffectState::kBool:
            type = TypeDefinition(kTypeBool, kClassScalar, "", "", 1, 1);
            value = Add({state.m_nValue});
            break;
        case EffectState::kDword:
            type = TypeDefinition(kTypeInt, kClassScalar, "", "", 1, 1);
            value = Add({state.m_nValue});
            break;
        case EffectState::kParameter:
        {
            // A state naming a parameter the effect lacks throws, and the exception leaves Write
            // without returning any bytes.
            if (!HasParameter(state.m_strParameter))
                throw std::runtime_error("state refers to unknown parameter '" + state.m_strParameter + "'");
            type = TypeDefinition(kTypeTexture, kClassObject, "", "", 0, 0);
            // Each texture state gets its own object number, and the resource record holds the
            // name of the parameter it refers to.
            value = Add({m_nNextObject++});
            Resource(owner, index, number, kUsageParameter, Blob(state.m_strParameter),
                     static_cast<uint32_t>(state.m_strParameter.size() + 1));
            break;
        }
        case EffectState::kVertexShader:
        case EffectState::kPixelShader:
            if (state.m_Code.empty())
            {
                // "no shader" is written as the integer 0.
                type = TypeDefinition(kTypeInt, kClassScalar, "", "", 1, 1);
                value = Add({0});
                break;
            }
            type = TypeDefinition(state.m_Kind == EffectState::kVertexShader ? kTypeVertexShader : kTypePixelShader,
                                  kClassObject, "", "", 0, 0);
            value = Add({m_nNextObject++});
            // Shader code is stored as a resource, with its length given in bytes.
            Resource(owner, index, number, kUsageCode, state.m_Code, static_cast<uint32_t>(state.m_Code.size() * 4));
            break;
        }
        out.insert(out.end(), {state.m_nOperation, state.m_nIndex, type, value});
    }

    // Non-object parameters get rows times columns zero dwords as their value (16 for Float4x4).
    // Sampler types 10 to 14 store a state count and then their states, each with owner kNoIndex
    // and index set to this parameter. Any other object, such as a texture, gets one object
    // number.
    void Parameter(std::vector<uint32_t>& body, uint32_t index)
    {
        const EffectParameter& parameter = m_Effect.m_Parameters[index];
        const uint32_t type = TypeDefinition(parameter.m_nType, parameter.m_nClass, parameter.m_strName,
                                             parameter.m_strSemantic, parameter.m_nRows, parameter.m_nColumns);
        uint32_t value;
        if (parameter.m_nClass != kClassObject)
        {
            value = Add(std::vector<uint32_t>(parameter.m_nRows * parameter.m_nColumns, 0));
        }
        else if (parameter.m_nType >= 10 && parameter.m_nType <= 14) // samplers
        {
            std::vector<uint32_t> states = {static_cast<uint32_t>(parameter.m_SamplerStates.size())};
            for (size_t s = 0; s < parameter.m_SamplerStates.size(); ++s)
                State(states, parameter.m_SamplerStates[s], kNoIndex, index, static_cast<uint32_t>(s));
            value = Add(states);
        }
        else
        {
            value = Add({m_nNextObject++});
        }
        // Each parameter entry is four dwords: type offset, value offset and two zeros.
        body.insert(body.end(), {type, value, 0, 0}); // flags, annotations
    }

    const EffectDescription& m_Effect;
    std::vector<uint32_t> m_Base;
    std::vector<uint32_t> m_Resources;
    uint32_t m_nResources = 0;
    // Numbers are handed out in call order and start at 1, so after numbering n objects the count
    // written into the body is n + 1.
    uint32_t m_nNextObject = 1; // object 0 stays unused
};
}

// The other state factories start from this one and then overwrite the kind and value fields.
EffectState EffectState::Bool(uint32_t operation, bool value, uint32_t index)
{
    EffectState state;
    state.m_nOperation = operation;
    state.m_nIndex = index;
    state.m_Kind = kBool;
    state.m_nValue = value ? 1 : 0;
    return state;
}

EffectState EffectState::Dword(uint32_t operation, uint32_t value, uint32_t index)
{
    EffectState state = Bool(operation, false, index);
    state.m_Kind = kDword;
    state.m_nValue = value;
    return state;
}

// The state always uses kStateTexture, and the parameter name is looked up only when the effect is
// written.
EffectState EffectState::TextureOf(const std::string& parameterName, uint32_t index)
{
    EffectState state = Bool(kStateTexture, false, index);
    state.m_Kind = kParameter;
    state.m_strParameter = parameterName;
    return state;
}

// An empty code vector is written as the integer 0, meaning no shader.
EffectState EffectState::VertexShader(std::vector<uint32_t> code)
{
    EffectState state = Bool(kStateVertexShader, false);
    state.m_Kind = kVertexShader;
    state.m_Code = std::move(code);
    return state;
}

EffectState EffectState::PixelShader(std::vector<uint32_t> code)
{
    EffectState state = Bool(kStatePixelShader, false);
    state.m_Kind = kPixelShader;
    state.m_Code = std::move(code);
    return state;
}

EffectParameter EffectParameter::Float(const std::string& name, const std::string& semantic)
{
    return {name, semantic, kTypeFloat, kClassScalar, 1, 1, {}};
}

EffectParameter EffectParameter::Float4(const std::string& name, const std::string& semantic)
{
    return {name, semantic, kTypeFloat, kClassVector, 1, 4, {}};
}

EffectParameter EffectParameter::Float4x4(const std::string& name, const std::string& semantic)
{
    // Effects keep matrices by rows; the shader's constant table says how
    // they reach the registers.
    return {name, semantic, kTypeFloat, kClassMatrixRows, 4, 4, {}};
}

// The caller chooses the parameter type; the value is written as one object number.
EffectParameter EffectParameter::Texture(const std::string& name, const std::string& semantic, uint32_t type)
{
    return {name, semantic, type, kClassObject, 0, 0, {}};
}

// Holds one texture state pointing at textureName. WriteEffect throws if the effect has no
// parameter with that name.
EffectParameter EffectParameter::Sampler(const std::string& name, uint32_t type, const std::string& textureName)
{
    return {name, "", type, kClassObject, 0, 0, {EffectState::TextureOf(textureName)}};
}

// Each call uses a new Writer, so offsets and object numbers start afresh.
std::vector<uint8_t> WriteEffect(const EffectDescription& effect)
{
    return Writer(effect).Write();
}
