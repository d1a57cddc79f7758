#pragma once
// The environment (and specular) slot: one DDS cube file, or six face images
// in face order (the first also serving as a 2D sphere map), or a 2D image
// followed by six faces. A finished cube is listed by map name so that maps
// of the same name share it. The map holds one reference to its cube.

#include "Graphics/Map.h"

class IViewCamera;

class EnvironmentMap : public Map
{
public:
    EnvironmentMap() = default;
    EnvironmentMap(const EnvironmentMap& other);
    // Shares the cube (one more reference); the copy's cube is not complete.
    EnvironmentMap& operator=(const EnvironmentMap& other);
    ~EnvironmentMap() override;

    void UpdateTextureMatrix() override;
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                            const TextureRequest& request) override;
    int GetType() const override { return 4; }
    // Reflection vectors with a cube, camera-space normals without.
    DWORD GetTexCoordIndex() const override;
    DWORD GetTextureTransformFlags() const override;
    // The cube when there is one, else the first list entry.
    IDirect3DBaseTexture9* GetTexture() override;

    void SetCubeTexture(IDirect3DCubeTexture9* pCube);
    IDirect3DCubeTexture9* GetCubeTexture() const { return m_pCubeTexture; }
    bool IsCubeComplete() const { return m_bCubeComplete; }

    // The scene camera being rendered, published every frame; may be null.
    static void SetCamera(IViewCamera* pCamera) { s_pCamera = pCamera; }
    static IViewCamera* GetCamera() { return s_pCamera; }
    // A camera that goes stops being the published one.
    static void ForgetCamera(const IViewCamera* pCamera)
    {
        if (s_pCamera == pCamera)
            s_pCamera = nullptr;
    }

protected:
    bool AdoptListedCube(const std::string& key) override;

private:
    void StoreCube(IDirect3DCubeTexture9* pCube);

    IDirect3DCubeTexture9* m_pCubeTexture = nullptr;
    bool m_bCubeComplete = false;

    static IViewCamera* s_pCamera;
};

// Turns camera-space normals into sphere-map coordinates.
extern const D3DXMATRIX SphereMapTextureMatrix;
