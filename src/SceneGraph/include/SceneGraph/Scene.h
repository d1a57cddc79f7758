#pragma once
// One loaded scene: its objects by name, its current camera, and loading
// from scene files through the main storage.

#include "Graphics/ISceneResources.h"
#include "Graphics/TextureCache.h"

#include <d3d9.h>

#include <functional>
#include <map>
#include <string>

class Object;
class Camera;

class Scene : public ISceneResources
{
public:
    // Told as loading goes on; the scene passes the index of the item just
    // built and the number of items the preload counted.
    class CLoadingProgressHandler
    {
    public:
        virtual int OnLoadingProgress(int nProgress, int nTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    explicit Scene(IDirect3DDevice9* pDevice);
    virtual ~Scene();

    // The camera of that name, or null.
    Camera* GetCamera(const std::string& name);

    // Calls fn with every object whose whole name matches the regular
    // expression (".*" for all), in name order, passing pUser along.
    void ForEachObjectMatching(const std::string& pattern, const std::function<void(Object*, void*)>& fn,
                               void* pUser);

    // Parses the scene file into the scene's cache; the number of textures,
    // materials, geometry objects, cameras and lights in it, or 0 when the
    // file cannot be opened.
    int PreloadSceneFile(const std::string& path);

    // Builds the scene's content from the file (preloading it when needed),
    // with the folder named like the file plus ".textures" searched while it
    // loads. pHandler may be null.
    void LoadSceneFile(const std::string& path, CLoadingProgressHandler* pHandler);

    // What the materials, maps and meshes loaded into the scene use of it.
    TextureCache& GetTextureCache() override;
    IDirect3DDevice9* GetSceneDevice() override;
    Material* GetMaterial(const std::string& name) override;
    bool MatchesAnyPattern(const std::string& name) override;

    // May be null.
    Camera* m_pCurrentCamera = nullptr;
    // Every registered object by name; owned.
    std::map<std::string, Object*> m_Objects;
};
