#pragma once
// What the glow pass uses of a scene object that it draws as a glow source
// or as an occluder. The scene graph's geometry objects implement it; tests
// hand in their own.

#include <d3d9.h>

#include <cstddef>

class Material;

class IGlowObject
{
public:
    // The object's bounding box through the current camera, in pixels of the
    // current viewport; false when there is no camera to project through.
    virtual bool GetScreenRect(float* pLeft, float* pTop, float* pRight, float* pBottom) = 0;

    virtual bool IsVisible() const = 0;
    // Also sets every geometry descendant when recursive.
    virtual void SetVisible(bool bVisible, bool bRecursive) = 0;

    virtual size_t GetMeshCount() const = 0;
    virtual bool IsMeshSkinned(size_t mesh) const = 0;
    virtual Material* GetMeshMaterial(size_t mesh) = 0;
    // Draws the mesh with the given material (null: its own); the mesh's
    // transparency follows the material in use, and both are given back
    // afterwards.
    virtual void RenderMesh(IDirect3DDevice9* pDevice, size_t mesh, Material* pMaterial) = 0;

protected:
    ~IGlowObject() = default;
};
