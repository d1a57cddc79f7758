#pragma once
// The settings tree: named, typed values addressed by "/"-separated paths.
//
//   Node settings;
//   settings.Get("Video/ModeWidth0") = NodeValue(800);
//   settings.LoadSettingsTree(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product");
//   int width = settings.Get("Video/ModeWidth0").GetInt();
//
// In the registry a subtree is a subkey and a leaf a REG_SZ value holding
// its kind, ": " and its value ("1: 0.500000", "2: -3", "3: text"). Both
// programs meet there, in the 64-bit view on 64-bit Windows.

#include "SettingsTree/NodeValue.h"

#include <windows.h>

#include <exception>
#include <map>
#include <string>
#include <vector>

class Node
{
public:
    // A path runs through an entry that is not a subtree.
    class KeyNotFound : public std::exception
    {
    };

    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The entry the path names; missing subtrees and an undefined leaf are
    // created on the way.
    NodeValue& Get(const std::string& path);
    // Get(path), or Get(fallback) when the first entry is undefined.
    NodeValue& GetWithFallback(const std::string& path, const std::string& fallback);
    // Whether the path names an entry of this kind; creates nothing.
    bool HasValue(const std::string& path, int kind) const;

    // Registry values and subkeys that are not in the tree stay untouched.
    bool SaveSettingsTree(HKEY hRoot, const std::string& subkey) const;
    // Merges into the tree: entries the registry lacks keep their values.
    bool LoadSettingsTree(HKEY hRoot, const std::string& subkey);

    // Three lines per leaf: path, kind, value (none for an undefined leaf).
    void SaveToTextFile(const std::string& fileName) const;
    bool LoadFromTextFile(const std::string& fileName);

private:
    struct OpenKey;
    // Opens the subkey and puts it on the stack of a load in progress.
    bool OpenForLoad(HKEY hParent, const char* subkey, std::vector<OpenKey>& keys);
    void LoadLeaves(HKEY hKey, DWORD valueCount);
    // prefix: the path of this node followed by "/", or empty at the root.
    void SaveLeaves(std::ostream& out, const std::string& prefix) const;
    REGSAM ViewFlag() const;

    std::map<std::string, NodeValue> m_Values;
    bool m_bUse64BitView;
};
