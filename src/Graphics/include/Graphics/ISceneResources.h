#pragma once
// What the materials, maps and meshes use of the scene they are loaded into:
// its texture cache and device, its materials and nodes by name and its name
// patterns.
// The scene implements it; tests hand in their own.

#include <d3d9.h>

#include <string>

class ISceneNode;
class Material;
class TextureCache;

class ISceneResources
{
public:
    virtual TextureCache& GetTextureCache() = 0;
    // The device the maps test texture formats on; may be null.
    virtual IDirect3DDevice9* GetSceneDevice() = 0;
    // The material of exactly that name, or null.
    virtual Material* GetMaterial(const std::string& name) = 0;
    // Whether the name fully matches one of the scene's name patterns.
    virtual bool MatchesAnyPattern(const std::string& name) = 0;
    // The node of exactly that name, of any kind, or null.
    virtual ISceneNode* FindSceneNode(const std::string& name) = 0;

protected:
    ~ISceneResources() = default;
};
