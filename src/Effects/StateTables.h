#pragma once
// Words of effect documents turned into Direct3D 9 state codes and values.
//
// Every lookup takes the word as written and an expected-text owned by the
// caller (empty on entry). A refused word returns 0 and leaves the list of
// what would have been accepted in the expected-text; callers test the
// expected-text, not the value.

#include <cstdint>
#include <map>
#include <string>

typedef std::map<std::string, int32_t> KeywordTable;

int32_t LookupKeyword(const KeywordTable& table, const std::string& upperText, std::string& expected);

int32_t LookupTextureStageState(const std::string& text, std::string& expected);
int32_t LookupSamplerState(const std::string& text, std::string& expected);
int32_t LookupRenderState(const std::string& text, std::string& expected);
int32_t LookupTransform(const std::string& text, std::string& expected);
int32_t LookupDeclarationType(const std::string& text, std::string& expected);
int32_t LookupDeclarationUsage(const std::string& text, std::string& expected);

int32_t ParseTextureStageValue(int32_t state, const std::string& text, std::string& expected);
int32_t ParseSamplerValue(int32_t state, const std::string& text, std::string& expected);
int32_t ParseRenderStateValue(const std::string& text, int32_t state, std::string& expected);

// Bytes a vertex element of the declaration type takes in its stream.
uint32_t GetDeclarationTypeSize(int32_t type);

std::string ToUpperAscii(const std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// The C conversions the documents are read with: "%i" (then "0x%x") and "%f".
bool ParseInteger(const std::string& text, int32_t& value);
bool ParseFloat(const std::string& text, float& value);
