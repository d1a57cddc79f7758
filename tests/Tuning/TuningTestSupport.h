#pragma once
// Helpers of the tuning tests: the log written since a mark, and a leaf
// described as one line of text.

#include "Platform/LogFile.h"
#include "Tuning/TuningControl.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace TuningTest
{
// The messages logged since the mark, without their time prefixes.
class CLogMark
{
public:
    CLogMark() : m_Start(g_MainLog.GetContents().size()) {}

    std::string Messages() const
    {
        std::istringstream text(g_MainLog.GetContents().substr(m_Start));
        std::string line;
        std::string result;
        while (std::getline(text, line))
        {
            size_t prefix = line.find(" - ");
            result += (prefix == std::string::npos ? line : line.substr(prefix + 3)) + "\n";
        }
        return result;
    }

private:
    size_t m_Start;
};

// "2;3 step=-2 prec=-5 <0,> int vector unused {A=1}" style summary; "none"
// when the name does not exist.
inline std::string Describe(TuningControl& tuning, const std::string& name)
{
    if (!tuning.HasValue(name))
        return "none";
    TuningControl::CLeaf* leaf = tuning.GetLeafFinder().GetLeaf(name);
    // A copy: reading the values below clears the unused flag.
    const TuningControl::TDescription d = leaf->GetDescription();
    std::ostringstream s;
    const char* separator = "";
    for (const TuningControl::CValue& value : leaf->GetValues())
    {
        s << separator << value.GetFloat();
        separator = ";";
    }
    s << " step=" << d.stepExponent << " prec=" << d.precisionExponent;
    if (d.hasMinimum || d.hasMaximum)
    {
        s << " <";
        if (d.hasMinimum)
            s << d.minimum;
        s << ",";
        if (d.hasMaximum)
            s << d.maximum;
        s << ">";
    }
    const char* const types[] = {"", " int", " bool"};
    s << types[d.valueType];
    if (d.isVector)
        s << " vector";
    if (d.unused)
        s << " unused";
    for (const TuningControl::TEnumEntry& entry : d.entries)
        s << " {" << entry.name << "=" << entry.value << "}";
    return s.str();
}

inline std::string TempPath(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

inline std::string ReadBinary(const std::string& path)
{
    std::string text;
    if (FILE* pFile = fopen(path.c_str(), "rb"))
    {
        int c;
        while ((c = fgetc(pFile)) != EOF)
            text += static_cast<char>(c);
        fclose(pFile);
    }
    return text;
}

inline void WriteBinary(const std::string& path, const std::string& text)
{
    FILE* pFile = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), pFile);
    fclose(pFile);
}
}
