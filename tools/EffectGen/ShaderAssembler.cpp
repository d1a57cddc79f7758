/*
 * Turns Direct3D 9 shader assembler text into a token stream. AssembleShader feeds each line to an
 * Assembler, which needs the version as its first non-blank line and then emits the version token
 * and a constant-table comment built from the given constants. Each later line becomes a
 * declaration, a constant definition or an instruction: an opcode token followed by parameter
 * tokens that DestinationToken and SourceToken build, both parsing register names through
 * ParseRegister. Finish appends the end token, and any error thrown during a line is rethrown with
 * that line's number.
 */
#include "ShaderAssembler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace
{
// Register types of the token format; bits 0-2 go to 28-30, bits 3-4 to 11-12.
enum RegisterType : uint32_t
{
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kTexture = 3, // ps t#
    kRastOut = 4,
    kAttrOut = 5,
    kTexCoordOut = 6,
    kColorOut = 8,
    kSampler = 10,
};

const uint32_t kOpDcl = 31;
const uint32_t kOpDef = 81;
const uint32_t kOpComment = 0xFFFE;
const uint32_t kEndToken = 0x0000FFFF;
const uint32_t kParameterBit = 0x80000000u;
const uint32_t kSaturate = 1u << 20;
const uint32_t kNegate = 1u << 24;
// Two bits per component from bit 0 up: 0xE4 is binary 11 10 01 00, so the fields read 0, 1, 2, 3,
// which is x, y, z, w in order.
const uint32_t kIdentitySwizzle = 0xE4;

// m_nSources counts source operands only; Instruction expects one more operand, for the
// destination.
struct Opcode
{
    uint32_t m_nCode;
    int m_nSources;
};

// Built once, on the first call; looked up by mnemonic after any "_sat" suffix has been stripped.
const std::map<std::string, Opcode>& Opcodes()
{
    static const std::map<std::string, Opcode> table = {
        {"mov", {1, 1}},  {"add", {2, 2}},    {"sub", {3, 2}},   {"mad", {4, 3}},   {"mul", {5, 2}},   {"rcp", {6, 1}},
        {"rsq", {7, 1}},  {"dp3", {8, 2}},    {"dp4", {9, 2}},   {"min", {10, 2}},  {"max", {11, 2}},  {"exp", {14, 1}},
        {"lrp", {18, 3}}, {"frc", {19, 1}},   {"m4x4", {20, 2}}, {"m4x3", {21, 2}}, {"m3x3", {23, 2}}, {"abs", {35, 1}},
        {"nrm", {36, 1}}, {"texld", {66, 2}}, {"expp", {78, 1}}, {"cmp", {88, 3}},
    };
    return table;
}

// D3DDECLUSAGE by the name that follows "dcl_".
const std::map<std::string, uint32_t>& Usages()
{
    // Digits after the name give the usage index: "dcl_texcoord1" becomes usage 5 with index 1.
    static const std::map<std::string, uint32_t> table = {
        {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4},  {"texcoord", 5},
        {"tangent", 6},  {"binormal", 7},    {"color", 10},       {"fog", 11},   {"depth", 12},
    };
    return table;
}

struct Register
{
    uint32_t m_nType;
    uint32_t m_nIndex;
};

// Thrown while parsing one line; AssembleShader catches it, and any other std::exception such as
// those from stoul or stof, and adds the line number.
class LineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string Trim(const std::string& s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

// Only bare digits pass, so "r" and "r1x" both throw.
uint32_t ParseIndex(const std::string& digits, const std::string& operand)
{
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        throw LineError("bad register '" + operand + "'");
    return static_cast<uint32_t>(std::stoul(digits));
}

Register ParseRegister(const std::string& name, bool pixelShader)
{
    if (name == "oPos")
        return {kRastOut, 0};
    if (name == "oFog")
        return {kRastOut, 1};
    if (name == "oPts")
        return {kRastOut, 2};
    // A prefix matches only when a digit follows it, so "oPos" can never fall through to these
    // entries; "oPts" and the other fixed names are tested first.
    static const struct
    {
        const char* m_szPrefix;
        uint32_t m_nType;
    } prefixes[] = {{"oT", kTexCoordOut}, {"oD", kAttrOut}, {"oC", kColorOut}, {"r", kTemp},
                    {"v", kInput},        {"c", kConst},    {"s", kSampler}};
    for (const auto& prefix : prefixes)
    {
        const size_t length = std::strlen(prefix.m_szPrefix);
        if (name.compare(0, length, prefix.m_szPrefix) == 0 && name.size() > length &&
            std::isdigit(static_cast<unsigned char>(name[length])))
            return {prefix.m_nType, ParseIndex(name.substr(length), name)};
    }
    // t# registers exist only in pixel shaders; in a vertex shader "t0" ends up at the
    // unknown-register error.
    if (pixelShader && name.size() > 1 && name[0] == 't')
        return {kTexture, ParseIndex(name.substr(1), name)};
    throw LineError("unknown register '" + name + "'");
}

uint32_t RegisterBits(const Register& reg)
{
    // Example s2: type 10 gives (10 & 7) << 28 = 0x20000000 and (10 & 0x18) << 8 = 0x800, so the
    // result is 0x20000802.
    return reg.m_nIndex | ((reg.m_nType & 7) << 28) | ((reg.m_nType & 0x18) << 8);
}

int ComponentIndex(char c, const std::string& operand)
{
    // Either naming is accepted, so ".rgb" and ".xyz" give the same indices 0 to 2.
    const char* xyzw = "xyzw";
    const char* rgba = "rgba";
    for (int i = 0; i < 4; ++i)
    {
        if (c == xyzw[i] || c == rgba[i])
            return i;
    }
    throw LineError("bad component in '" + operand + "'");
}

// The write mask goes into bits 16-19 and is all four components when there is no dot. The
// components must rise strictly: ".xz" gives mask 0b0101 = 5, while ".zx" or ".xx" throws.
// modifiers carries kSaturate from Instruction.
uint32_t DestinationToken(const std::string& operand, bool pixelShader, uint32_t modifiers)
{
    const size_t dot = operand.find('.');
    const Register reg = ParseRegister(operand.substr(0, dot), pixelShader);
    uint32_t mask = 0xF;
    if (dot != std::string::npos)
    {
        mask = 0;
        int last = -1;
        for (char c : operand.substr(dot + 1))
        {
            const int index = ComponentIndex(c, operand);
            if (index <= last)
                throw LineError("write mask out of order in '" + operand + "'");
            last = index;
            mask |= 1u << index;
        }
    }
    return kParameterBit | RegisterBits(reg) | (mask << 16) | modifiers;
}

// A leading '-' sets the negate bit, and the swizzle fills bits 16-23. Example ".zy": the fields
// become 2, 1, 1, 1, which is 2 | 4 | 16 | 64 = 0x56.
uint32_t SourceToken(std::string operand, bool pixelShader)
{
    uint32_t modifier = 0;
    if (!operand.empty() && operand[0] == '-')
    {
        modifier = kNegate;
        operand = Trim(operand.substr(1));
    }
    const size_t dot = operand.find('.');
    const Register reg = ParseRegister(operand.substr(0, dot), pixelShader);
    uint32_t swizzle = kIdentitySwizzle;
    if (dot != std::string::npos)
    {
        const std::string components = operand.substr(dot + 1);
        if (components.empty() || components.size() > 4)
            throw LineError("bad swizzle in '" + operand + "'");
        swizzle = 0;
        for (size_t i = 0; i < 4; ++i)
        {
            // A short swizzle repeats its last component (".x" is ".xxxx").
            const char c = components[i < components.size() ? i : components.size() - 1];
            swizzle |= static_cast<uint32_t>(ComponentIndex(c, operand)) << (2 * i);
        }
    }
    return kParameterBit | RegisterBits(reg) | (swizzle << 16) | modifier;
}

// The whole text has to be a number ("1.5f" throws). Empty text makes stof itself throw. The
// float's raw bits are copied out, so "1" becomes 0x3F800000.
uint32_t FloatBits(const std::string& text)
{
    size_t used = 0;
    const float value = std::stof(text, &used);
    if (used != text.size())
        throw LineError("bad number '" + text + "'");
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Blank text yields no operands, but "a,,b" keeps an empty middle operand, which ParseRegister
// then rejects.
std::vector<std::string> SplitOperands(const std::string& rest)
{
    std::vector<std::string> operands;
    std::stringstream stream(rest);
    std::string operand;
    while (std::getline(stream, operand, ','))
        operands.push_back(Trim(operand));
    if (operands.size() == 1 && operands[0].empty())
        operands.clear();
    return operands;
}

// Pads the buffer as a whole to a multiple of 4. This keeps string starts aligned only because
// every caller's buffer is already aligned: 28 + 36 bytes per constant, then padded strings.
void PutString(std::vector<uint8_t>& bytes, const std::string& s)
{
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    while (bytes.size() % 4)
        bytes.push_back(0);
}

// Writes little-endian, whatever the host byte order.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The "CTAB" comment: header, constant infos, type infos, then the strings;
// every offset counts from the start of the header.
std::vector<uint32_t> ConstantTableComment(uint32_t version, const std::vector<ShaderConstant>& constants)
{
    // The header and both fixed-size arrays are reserved and zeroed first. Strings are then
    // appended after them, so each string's offset is known before the field that points to it is
    // filled in. Fields not written stay 0.
    const size_t headerSize = 28, infoSize = 20, typeSize = 16;
    const size_t infoStart = headerSize;
    const size_t typeStart = infoStart + infoSize * constants.size();
    std::vector<uint8_t> table(typeStart + typeSize * constants.size(), 0);

    const size_t creator = table.size();
    PutString(table, "Velunars effect generator");
    const size_t target = table.size();
    // Example 0xFFFE0101: the high half is not 0xFFFF, so the prefix is "vs_", and this gives
    // "vs_1_1".
    PutString(table, std::string((version & 0xFFFF0000u) == 0xFFFF0000u ? "ps_" : "vs_") +
                         std::to_string((version >> 8) & 0xFF) + "_" + std::to_string(version & 0xFF));

    Put32(table, 0, headerSize);
    Put32(table, 4, static_cast<uint32_t>(creator));
    Put32(table, 8, version);
    Put32(table, 12, static_cast<uint32_t>(constants.size()));
    Put32(table, 16, static_cast<uint32_t>(infoStart));
    Put32(table, 20, 0);
    Put32(table, 24, static_cast<uint32_t>(target));
    for (size_t i = 0; i < constants.size(); ++i)
    {
        const ShaderConstant& constant = constants[i];
        const size_t name = table.size();
        PutString(table, constant.m_strName);
        // Entry i sits at a fixed slot in each array; only the name string lands at the growing
        // end of the buffer.
        const size_t info = infoStart + i * infoSize, type = typeStart + i * typeSize;
        Put32(table, info, static_cast<uint32_t>(name));
        Put16(table, info + 4, constant.m_nRegisterSet);
        Put16(table, info + 6, constant.m_nRegisterIndex);
        Put16(table, info + 8, constant.m_nRegisterCount);
        Put32(table, info + 12, static_cast<uint32_t>(type));
        Put16(table, type, constant.m_nClass);
        Put16(table, type + 2, constant.m_nType);
        Put16(table, type + 4, constant.m_nRows);
        Put16(table, type + 6, constant.m_nColumns);
        Put16(table, type + 8, 1); // elements
    }

    std::vector<uint32_t> tokens;
    // The length in the upper half counts the dwords after the opcode, which is the table plus one
    // for the fourcc. The table size is a multiple of 4, so the read of i + 3 below stays in
    // bounds.
    tokens.push_back(kOpComment | (static_cast<uint32_t>(table.size() / 4 + 1) << 16));
    tokens.push_back(0x42415443); // "CTAB"
    for (size_t i = 0; i < table.size(); i += 4)
        tokens.push_back(table[i] | table[i + 1] << 8 | table[i + 2] << 16 | static_cast<uint32_t>(table[i + 3]) << 24);
    return tokens;
}

// The high half marks vertex (0xFFFE) or pixel (0xFFFF), followed by the major and minor bytes;
// only these three versions are known.
uint32_t VersionToken(const std::string& name)
{
    if (name == "vs_1_1")
        return 0xFFFE0101;
    if (name == "vs_2_0")
        return 0xFFFE0200;
    if (name == "ps_2_0")
        return 0xFFFF0200;
    throw LineError("unknown shader version '" + name + "'");
}

// m_Tokens stays empty until the version line, and Line uses that emptiness as its "first line"
// test, so blank and comment lines may come before the version.
class Assembler
{
public:
    explicit Assembler(const std::vector<ShaderConstant>& constants) : m_Constants(constants) {}

    void Line(const std::string& line)
    {
        // Text after ';' or "//" is dropped before the line is parsed.
        std::string text = line.substr(0, line.find_first_of(";"));
        text = Trim(text.substr(0, text.find("//")));
        if (text.empty())
            return;
        const size_t space = text.find_first_of(" \t");
        const std::string name = text.substr(0, space);
        const std::vector<std::string> operands =
            SplitOperands(space == std::string::npos ? std::string() : text.substr(space));
        if (m_Tokens.empty())
        {
            if (!operands.empty())
                throw LineError("the first line names the shader version only");
            m_nVersion = VersionToken(name);
            // Fixed once here and passed to every later operand parse, deciding whether t# names
            // are accepted.
            m_bPixelShader = (m_nVersion & 0xFFFF0000u) == 0xFFFF0000u;
            m_Tokens.push_back(m_nVersion);
            const std::vector<uint32_t> table = ConstantTableComment(m_nVersion, m_Constants);
            m_Tokens.insert(m_Tokens.end(), table.begin(), table.end());
            return;
        }
        // Every mnemonic beginning with "dcl" goes to Declaration, which throws on forms it does
        // not know.
        if (name.compare(0, 3, "dcl") == 0)
            Declaration(name, operands);
        else if (name == "def")
            Definition(operands);
        else
            Instruction(name, operands);
    }

    std::vector<uint32_t> Finish()
    {
        // Empty or comment-only text never sets a version, so it fails here rather than in Line.
        if (m_Tokens.empty())
            throw LineError("no shader version");
        m_Tokens.push_back(kEndToken);
        return m_Tokens;
    }

private:
    // Shader model 2 and later carry the instruction's length in bits 24-27.
    void Emit(uint32_t opcode, const std::vector<uint32_t>& parameters)
    {
        // Example: vs_1_1 gives 0x0100 & 0xFF00 < 0x0200, so the length is 0; ps_2_0 "mad" has
        // four parameters, so 4 << 24.
        const uint32_t length = (m_nVersion & 0xFF00) >= 0x0200 ? static_cast<uint32_t>(parameters.size()) << 24 : 0;
        m_Tokens.push_back(opcode | length);
        m_Tokens.insert(m_Tokens.end(), parameters.begin(), parameters.end());
    }

    void Declaration(const std::string& name, const std::vector<std::string>& operands)
    {
        if (operands.size() != 1)
            throw LineError(name + " takes one register");
        // Bit 31 is always set. dcl_2d and dcl_cube put 2 or 3 at bit 27, and dcl_<usage><n> puts
        // the usage in the low bits and n at bit 16: "dcl_texcoord1" gives 0x80010005. Plain "dcl"
        // adds nothing more.
        uint32_t usage = kParameterBit;
        if (name == "dcl_2d")
            usage |= 2u << 27;
        else if (name == "dcl_cube")
            usage |= 3u << 27;
        else if (name != "dcl")
        {
            if (name.compare(0, 4, "dcl_") != 0)
                throw LineError("unknown declaration '" + name + "'");
            std::string semantic = name.substr(4);
            uint32_t index = 0;
            // Digits split off the end: "texcoord12" becomes "texcoord" with index 12.
            const size_t digits = semantic.find_first_of("0123456789");
            if (digits != std::string::npos)
            {
                index = ParseIndex(semantic.substr(digits), name);
                semantic = semantic.substr(0, digits);
            }
            const auto found = Usages().find(semantic);
            if (found == Usages().end())
                throw LineError("unknown declaration '" + name + "'");
            usage |= found->second | (index << 16);
        }
        Emit(kOpDcl, {usage, DestinationToken(operands[0], m_bPixelShader, 0)});
    }

    void Definition(const std::vector<std::string>& operands)
    {
        if (operands.size() != 5)
            throw LineError("def takes a register and four numbers");
        std::vector<uint32_t> parameters = {DestinationToken(operands[0], m_bPixelShader, 0)};
        for (size_t i = 1; i < 5; ++i)
            parameters.push_back(FloatBits(operands[i]));
        Emit(kOpDef, parameters);
    }

    void Instruction(std::string name, const std::vector<std::string>& operands)
    {
        uint32_t modifiers = 0;
        const std::string sat = "_sat";
        // The size test must be strictly greater, so a bare "_sat" is looked up as it stands and
        // then rejected. "mad_sat" becomes "mad" with saturate set on the destination.
        if (name.size() > sat.size() && name.compare(name.size() - sat.size(), sat.size(), sat) == 0)
        {
            modifiers = kSaturate;
            name.resize(name.size() - sat.size());
        }
        const auto found = Opcodes().find(name);
        if (found == Opcodes().end())
            throw LineError("unknown instruction '" + name + "'");
        // Example: "mad" has 3 sources, so exactly 4 operands are required.
        if (static_cast<int>(operands.size()) != found->second.m_nSources + 1)
            throw LineError(name + " takes " + std::to_string(found->second.m_nSources + 1) + " operands");
        std::vector<uint32_t> parameters = {DestinationToken(operands[0], m_bPixelShader, modifiers)};
        for (size_t i = 1; i < operands.size(); ++i)
            parameters.push_back(SourceToken(operands[i], m_bPixelShader));
        Emit(found->second.m_nCode, parameters);
    }

    // A reference: the vector passed to the constructor must outlive the Assembler, as it does
    // inside AssembleShader.
    const std::vector<ShaderConstant>& m_Constants;
    std::vector<uint32_t> m_Tokens;
    uint32_t m_nVersion = 0;
    bool m_bPixelShader = false;
};
}

std::vector<uint32_t> AssembleShader(const std::string& text, const std::vector<ShaderConstant>& constants)
{
    Assembler assembler(constants);
    std::stringstream stream(text);
    std::string line;
    // Counts from 1 and includes blank lines, so the number matches the text as written.
    int number = 0;
    while (std::getline(stream, line))
    {
        ++number;
        try
        {
            assembler.Line(line);
        }
        catch (const std::exception& e)
        {
            // Every error becomes a plain std::runtime_error carrying the number, the message and
            // the trimmed line; errors from Finish carry no number.
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what() + ": " + Trim(line));
        }
    }
    return assembler.Finish();
}
