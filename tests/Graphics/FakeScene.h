/*
 * Stands in for the scene resources that graphics code asks for. Each lookup is a plain map or
 * list that a test fills through the public members before use. Materials and nodes are found by
 * exact name and yield null when absent. Patterns are regular expressions matched against the
 * whole name. The texture cache is owned here, while the device pointer is only stored.
 */
#pragma once
// A scene for the graphics tests: its own texture cache, a device, named
// materials, nodes and name patterns, without the scene graph.

#include "Graphics/ISceneNode.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/TextureCache.h"

#include <map>
#include <regex>
#include <string>
#include <vector>

// A node with a fixed world matrix and bind pose.
class FakeNode : public ISceneNode
{
public:
    explicit FakeNode(const std::string& name) : m_Name(name)
    {
        D3DXMatrixIdentity(&m_World);
        D3DXMatrixIdentity(&m_BindPose);
    }

    const std::string& GetNodeName() const override { return m_Name; }
    const D3DXMATRIX& GetNodeWorldMatrix() const override { return m_World; }
    D3DXMATRIX GetBindPoseWorldMatrix() const override { return m_BindPose; }
    bool IsOcclusionTested() const override { return m_bOcclusionTested; }

    std::string m_Name;
    D3DXMATRIX m_World;
    D3DXMATRIX m_BindPose;
    // Starts true; tests change the public field directly to alter what the node reports.
    bool m_bOcclusionTested = true;
};

class FakeScene : public ISceneResources
{
public:
    explicit FakeScene(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {}

    TextureCache& GetTextureCache() override { return m_Cache; }
    IDirect3DDevice9* GetSceneDevice() override { return m_pDevice; }
    Material* GetMaterial(const std::string& name) override
    {
        auto it = m_Materials.find(name);
        return it == m_Materials.end() ? nullptr : it->second;
    }
    bool MatchesAnyPattern(const std::string& name) override
    {
        for (const std::string& pattern : m_Patterns)
        {
            // Each pattern is compiled again on every call, and regex_match needs the whole name
            // to match, so a pattern "Bone" does not match "Bone01" unless it ends in ".*".
            if (std::regex_match(name, std::regex(pattern)))
                return true;
        }
        return false;
    }
    ISceneNode* FindSceneNode(const std::string& name) override
    {
        auto it = m_Nodes.find(name);
        return it == m_Nodes.end() ? nullptr : it->second;
    }

    // These maps hold raw pointers that the scene does not delete, so the test must keep the
    // materials and nodes alive while the scene is used.
    std::map<std::string, Material*> m_Materials;
    std::map<std::string, ISceneNode*> m_Nodes;
    std::vector<std::string> m_Patterns;

private:
    TextureCache m_Cache;
    IDirect3DDevice9* m_pDevice;
};
