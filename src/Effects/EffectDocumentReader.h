#pragma once
// Reads one effect document (XML) into an Effect: its name, condition and
// techniques. A problem never stops the read: the element is skipped and a
// message collected; the caller logs the messages afterwards.
//
//   EffectDocumentReader reader;
//   reader.Read(text, length, &effect);
//   reader.LogMessages("Messages on load effect file %s:\n", fileName);

#include "Render/ComReference.h"
#include "Effects/Pass.h"
#include "Effects/Technique.h"
#include "Platform/FormatString.h"

#include <d3dx9.h>
#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Effect;

class EffectDocumentReader
{
public:
    explicit EffectDocumentReader(Effect* pEffect = nullptr) : m_pEffect(pEffect) {}

    bool Read(const char* text, size_t length, Effect* pEffect);
    bool ReadDocument(const TiXmlDocument& document);
    // Adds the Texture children of a Condition element to the effect.
    void ReadCondition(const TiXmlElement* pElement);

    const std::vector<std::string>& GetMessages() const { return m_Messages; }
    void LogMessages(const char* heading, const std::string& name) const;

    static std::string GetElementText(const TiXmlElement* pElement);
    static std::string FormatShaderErrors(const std::string& source, const std::string& errors);
    std::string BuildVertexShaderHeader(const std::string& code) const;
    std::string BuildPixelShaderHeader(const std::string& code) const;

private:
    struct ShaderConstantDeclaration
    {
        int32_t reg;
        std::string type;
        std::string variable;
        int32_t count;
    };
    struct SamplerDeclaration
    {
        int32_t stage;
        std::string texture;
    };
    struct NamedVertexShader
    {
        ComReference<IDirect3DVertexShader9> shader;
        std::vector<std::string> semantics;
        ComReference<IDirect3DVertexDeclaration9> declaration;
    };
    // What tells the vertex and pixel forms of the shared readers apart.
    struct ShaderKind
    {
        const char* constantElement;
        int32_t EffectDocumentReader::*nextRegister;
        std::vector<ShaderConstantDeclaration> EffectDocumentReader::*declarations;
        void (Pass::*addConstant)(int, int, const EffectVariablePtr&, int);
        void (Pass::*addConstantValue)(int, int, const EffectVariable&);
        int32_t registerCount;
        const char* defaultProfile;
        const char* compileError;
    };
    static const ShaderKind s_VertexKind;
    static const ShaderKind s_PixelKind;

    template <class... TArgs>
    void AddMessage(const char* format, TArgs... args)
    {
        m_Messages.push_back(FormatString(format, args...));
    }

    void ReadEffect(const TiXmlElement* pElement);
    void ReadTechnique(const TiXmlElement* pElement);
    void ReadPass(const TiXmlElement* pElement);
    void ReadStage(const TiXmlElement* pElement, int stage);
    void ReadStateAssignment(const TiXmlElement* pElement, int kind, int stage);
    void ReadStageTexture(const TiXmlElement* pElement, int stage);
    void ReadTransform(const TiXmlElement* pElement);
    void ReadShaderConstant(const TiXmlElement* pElement, const ShaderKind& kind);
    // The variable named by a reference, registered as read by the current pass.
    EffectVariablePtr UseVariable(const std::string& name, const std::string (&tuningNames)[4]);
    EffectVariablePtr UseVariable(const std::string& name);
    // Element names are compared ignoring ASCII case.
    static bool IsNamed(const TiXmlElement* pElement, const char* name);
    // "Variable:" (any case) followed by the name as written.
    static bool ParseVariableReference(const char* value, std::string& name);
    static std::string DeclareConstant(const ShaderConstantDeclaration& constant);
    // A required attribute, or null after a message.
    const char* RequireAttribute(const TiXmlElement* pElement, const char* name);

    // A shader element starts with no selector and its own name.
    void BeginShaderElement(const TiXmlElement* pElement);
    void ReadVertexShader(const TiXmlElement* pElement);
    void ReadPixelShader(const TiXmlElement* pElement);
    void ReadMatch(const TiXmlElement* pElement);
    void ReadDeclaration(const TiXmlElement* pElement);
    void ReadStream(const TiXmlElement* pElement);
    void ReadStreamRegister(const TiXmlElement* pElement);
    void CompileVertexShaderCode(const TiXmlElement* pElement);
    void CompilePixelShaderCode(const TiXmlElement* pElement);
    // Compiles (HLSL) or assembles the code of a Code element; null when there
    // is no code or it failed (with a message).
    ID3DXBuffer* BuildShaderCode(const TiXmlElement* pElement, const ShaderKind& kind);
    // Registers the selector variable; returns it (null for none) and the key.
    EffectVariablePtr BindSelector(DWORD& key);

    std::vector<std::string> m_Messages;
    Effect* m_pEffect;
    Technique m_Technique;
    Pass m_Pass;
    int32_t m_PassIndex = 0;

    int32_t m_StreamIndex = 0;
    std::vector<D3DVERTEXELEMENT9> m_VertexElements;
    std::vector<std::string> m_Semantics;
    std::map<int, int> m_UsageCounters;
    int32_t m_StreamOffset = 0;
    bool m_bHasDeclaration = false;
    std::string m_ShaderName;
    std::map<std::string, NamedVertexShader> m_NamedVertexShaders;
    std::map<std::string, ComReference<IDirect3DPixelShader9>> m_NamedPixelShaders;
    std::string m_SelectorName;
    uint32_t m_SelectorEqual = 0;
    int32_t m_SelectorDefault = -1;

    int32_t m_NextVertexRegister = 0;
    int32_t m_NextPixelRegister = 0;
    std::vector<ShaderConstantDeclaration> m_VertexConstants;
    std::vector<ShaderConstantDeclaration> m_PixelConstants;
    std::vector<SamplerDeclaration> m_Samplers;
};
