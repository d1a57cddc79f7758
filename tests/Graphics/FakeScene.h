#pragma once
// A scene for the graphics tests: its own texture cache, a device, named
// materials and name patterns, without the scene graph.

#include "Graphics/ISceneResources.h"
#include "Graphics/TextureCache.h"

#include <map>
#include <regex>
#include <string>
#include <vector>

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
            if (std::regex_match(name, std::regex(pattern)))
                return true;
        }
        return false;
    }

    std::map<std::string, Material*> m_Materials;
    std::vector<std::string> m_Patterns;

private:
    TextureCache m_Cache;
    IDirect3DDevice9* m_pDevice;
};
