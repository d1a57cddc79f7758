#include "SettingsTree/Node.h"

#include "LeafText.h"
#include "Platform/Registry.h"

#include <cstdlib>
#include <fstream>

namespace
{
// Longest registry name the loader reads, with its zero; longer ones are skipped.
constexpr DWORD MAX_NAME_LENGTH = 2048;
// A text-file line holds at most 199 characters.
constexpr std::streamsize MAX_TEXT_LINE = 200;

void SplitPath(const std::string& path, std::string& head, std::string& rest)
{
    size_t slash = path.find('/');
    head = path.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
}
}

// One key of a load in progress and the next of its subkeys to enumerate.
struct Node::OpenKey
{
    HKEY hKey;
    Node* pNode;
    DWORD valueCount;
    DWORD nextSubkey;
};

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
            std::string text = LeafRegistryText(value);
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

bool Node::OpenForLoad(HKEY hParent, const char* subkey, std::vector<OpenKey>& keys)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hParent, subkey, 0, KEY_READ | ViewFlag(), &hKey) != ERROR_SUCCESS)
        return false;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    {
        RegCloseKey(hKey);
        return false;
    }
    keys.push_back({hKey, this, valueCount, 0});
    return true;
}

// Depth first without recursion: the key is the user's to write and may be
// nested hundreds of levels deep.
bool Node::LoadSettingsTree(HKEY hRoot, const std::string& subkey)
{
    std::vector<OpenKey> keys;
    if (!OpenForLoad(hRoot, subkey.c_str(), keys))
        return false;
    std::vector<char> name(MAX_NAME_LENGTH);
    bool bLoaded = true;
    while (!keys.empty())
    {
        OpenKey& key = keys.back();
        DWORD nameLength = MAX_NAME_LENGTH;
        if (RegEnumKeyExA(key.hKey, key.nextSubkey, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
        {
            ++key.nextSubkey;
            // Looked up by the name itself: a key name may hold a "/".
            NodeValue& entry = key.pNode->m_Values[name.data()];
            if (entry.GetType() != NodeValue::SUBTREE)
                entry = NodeValue(new Node);
            if (!entry.GetSubtree()->OpenForLoad(key.hKey, name.data(), keys))
            {
                bLoaded = false;
                break;
            }
            continue;
        }
        key.pNode->LoadLeaves(key.hKey, key.valueCount);
        RegCloseKey(key.hKey);
        keys.pop_back();
    }
    for (const OpenKey& key : keys)
        RegCloseKey(key.hKey);
    return bLoaded;
}

void Node::LoadLeaves(HKEY hKey, DWORD valueCount)
{
    std::vector<char> name(MAX_NAME_LENGTH);
    // Room for the text, the zero the writer may have stored after it, and
    // one of our own: the data is often stored without a terminating zero.
    std::vector<char> data(MAX_LEAF_TEXT + 2);
    for (DWORD index = 0; index < valueCount; ++index)
    {
        DWORD nameLength = MAX_NAME_LENGTH;
        DWORD dataLength = MAX_LEAF_TEXT + 1;
        if (RegEnumValueA(hKey, index, name.data(), &nameLength, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data.data()), &dataLength) != ERROR_SUCCESS)
            continue;
        data[dataLength] = '\0';
        NodeValue value;
        if (ParseRegistryLeaf(data.data(), value))
            m_Values[name.data()] = std::move(value);
    }
}

// Paths are written as Get reads them back, empty names included: a root
// subtree "" puts "/" before its paths, and since Get takes a path ending in
// "/" for the subtree itself, a leaf "" below the root gets one "/" more.
void Node::SaveLeaves(std::ostream& out, const std::string& prefix) const
{
    for (const auto& [name, value] : m_Values)
    {
        std::string path = prefix + name;
        if (value.GetType() == NodeValue::SUBTREE)
        {
            value.GetSubtree()->SaveLeaves(out, path + "/");
            continue;
        }
        if (name.empty() && !prefix.empty())
            path += "/";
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
