#include "SettingsTree/Node.h"

#include "Platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{
// Longest registry name (with its zero) and leaf text the loader reads;
// longer ones are skipped.
constexpr DWORD MAX_NAME_LENGTH = 2048;
constexpr DWORD MAX_DATA_LENGTH = 2048;
// A text-file line holds at most 199 characters.
constexpr std::streamsize MAX_TEXT_LINE = 200;

void SplitPath(const std::string& path, std::string& head, std::string& rest)
{
    size_t slash = path.find('/');
    head = path.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// A leaf's value from its text. A number that does not convert gives
// false, so the entry keeps whatever it held (its default).
bool ParseLeaf(int kind, const char* text, NodeValue& value)
{
    switch (kind)
    {
    case NodeValue::FLOAT:
    {
        float f = 0.0f;
        if (sscanf(text, "%f", &f) != 1)
            return false;
        value = NodeValue(f);
        return true;
    }
    case NodeValue::INT:
    {
        int n = 0;
        if (sscanf(text, "%i", &n) != 1)
            return false;
        value = NodeValue(n);
        return true;
    }
    case NodeValue::STRING:
        value = NodeValue(std::string(text));
        return true;
    default:
        return false;
    }
}

// The registry text of a leaf; empty for what is not stored.
std::string LeafText(const NodeValue& value)
{
    char number[64];
    switch (value.GetType())
    {
    case NodeValue::FLOAT:
        snprintf(number, sizeof(number), "%u: %f", NodeValue::FLOAT, value.GetFloat());
        return number;
    case NodeValue::INT:
        snprintf(number, sizeof(number), "%u: %i", NodeValue::INT, value.GetInt());
        return number;
    case NodeValue::STRING:
        return value.GetString().empty() ? std::string() : "3: " + value.GetString();
    default:
        return std::string();
    }
}

bool HasKindPrefix(const char* data)
{
    return strncmp(data, "1: ", 3) == 0 || strncmp(data, "2: ", 3) == 0 || strncmp(data, "3: ", 3) == 0;
}
}

Node::Node() : m_bUse64BitView(IsWindows64Bit()) {}

NodeValue& Node::Get(const std::string& path)
{
    std::string head, rest;
    SplitPath(path, head, rest);
    auto it = m_Values.find(head);
    if (rest.empty())
        return it != m_Values.end() ? it->second : m_Values[head];
    if (it == m_Values.end())
        it = m_Values.emplace(head, NodeValue(new Node)).first;
    else if (it->second.GetType() != NodeValue::SUBTREE)
        throw KeyNotFound();
    return it->second.GetSubtree()->Get(rest);
}

NodeValue& Node::GetWithFallback(const std::string& path, const std::string& fallback)
{
    NodeValue& value = Get(path);
    return value.GetType() == NodeValue::UNDEFINED ? Get(fallback) : value;
}

bool Node::HasValue(const std::string& path, int kind) const
{
    std::string head, rest;
    SplitPath(path, head, rest);
    auto it = m_Values.find(head);
    if (it == m_Values.end())
        return false;
    if (rest.empty())
        return it->second.GetType() == kind;
    Node* subtree = it->second.GetSubtree();
    return subtree && subtree->HasValue(rest, kind);
}

REGSAM Node::ViewFlag() const
{
    return m_bUse64BitView ? KEY_WOW64_64KEY : 0;
}

bool Node::SaveSettingsTree(HKEY hRoot, const std::string& subkey) const
{
    HKEY hKey = nullptr;
    char noClass[] = "";
    if (RegCreateKeyExA(hRoot, subkey.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | ViewFlag(),
                        nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;

    bool bSaved = true;
    for (const auto& [name, value] : m_Values)
    {
        if (value.GetType() == NodeValue::SUBTREE)
        {
            bSaved = value.GetSubtree()->SaveSettingsTree(hKey, name);
        }
        else
        {
            // Stored without a terminating zero: the length is the text's.
            std::string text = LeafText(value);
            if (!text.empty())
                bSaved = RegSetValueExA(hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
        }
        if (!bSaved)
            break;
    }
    RegFlushKey(hKey);
    RegCloseKey(hKey);
    return bSaved;
}

bool Node::LoadSettingsTree(HKEY hRoot, const std::string& subkey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hRoot, subkey.c_str(), 0, KEY_READ | ViewFlag(), &hKey) != ERROR_SUCCESS)
        return false;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    {
        RegCloseKey(hKey);
        return false;
    }

    char name[MAX_NAME_LENGTH];
    for (DWORD index = 0;; ++index)
    {
        DWORD nameLength = MAX_NAME_LENGTH;
        if (RegEnumKeyExA(hKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Looked up by the name itself: a key name may hold a "/".
        NodeValue& entry = m_Values[name];
        if (entry.GetType() != NodeValue::SUBTREE)
            entry = NodeValue(new Node);
        if (!entry.GetSubtree()->LoadSettingsTree(hKey, name))
        {
            RegCloseKey(hKey);
            return false;
        }
    }

    // Room for the text, the zero the writer may have stored after it, and
    // one of our own: the data is often stored without a terminating zero.
    char data[MAX_DATA_LENGTH + 2];
    char text[MAX_DATA_LENGTH + 2];
    for (DWORD index = 0; index < valueCount; ++index)
    {
        DWORD nameLength = MAX_NAME_LENGTH;
        DWORD dataLength = MAX_DATA_LENGTH + 1;
        if (RegEnumValueA(hKey, index, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                          &dataLength) != ERROR_SUCCESS)
            continue;
        data[dataLength] = '\0';
        if (strlen(data) > MAX_DATA_LENGTH || !HasKindPrefix(data))
            continue;
        unsigned kind = 0;
        text[0] = '\0';
        sscanf(data, "%u: %[^\t]", &kind, text);
        NodeValue value;
        if (ParseLeaf(static_cast<int>(kind), text, value))
            m_Values[name] = std::move(value);
    }
    RegCloseKey(hKey);
    return true;
}

void Node::SaveLeaves(std::ostream& out, const std::string& prefix) const
{
    for (const auto& [name, value] : m_Values)
    {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (value.GetType() == NodeValue::SUBTREE)
        {
            value.GetSubtree()->SaveLeaves(out, path);
            continue;
        }
        out << path << '\n' << value.GetType() << '\n';
        if (value.GetType() == NodeValue::FLOAT)
            out << value.GetFloat() << '\n';
        else if (value.GetType() == NodeValue::INT)
            out << value.GetInt() << '\n';
        else if (value.GetType() == NodeValue::STRING)
            out << value.GetString() << '\n';
    }
}

void Node::SaveToTextFile(const std::string& fileName) const
{
    std::ofstream out(fileName);
    SaveLeaves(out, std::string());
}

bool Node::LoadFromTextFile(const std::string& fileName)
{
    std::ifstream in(fileName);
    if (!in)
        return false;
    char path[MAX_TEXT_LINE];
    char kindLine[MAX_TEXT_LINE];
    char valueLine[MAX_TEXT_LINE];
    while (in.getline(path, MAX_TEXT_LINE) && in.getline(kindLine, MAX_TEXT_LINE))
    {
        int kind = atoi(kindLine);
        if (kind != NodeValue::FLOAT && kind != NodeValue::INT && kind != NodeValue::STRING)
            continue;
        if (!in.getline(valueLine, MAX_TEXT_LINE))
            break;
        NodeValue value;
        if (!ParseLeaf(kind, valueLine, value))
            continue;
        try
        {
            Get(path) = std::move(value);
        }
        catch (const KeyNotFound&)
        {
            // A path through a leaf of the file itself: that line is dropped.
        }
    }
    return true;
}
