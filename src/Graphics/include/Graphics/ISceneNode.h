#pragma once
// What a mesh needs of the scene node that owns it and of the nodes that
// serve as its bones. The scene graph's objects implement it.

#include <d3dx9.h>

#include <string>

class ISceneNode
{
public:
    virtual const std::string& GetNodeName() const = 0;
    // The world matrix of the current frame.
    virtual const D3DXMATRIX& GetNodeWorldMatrix() const = 0;
    // The first matrix key of the node times that of its parent, its
    // parent's parent and so on up to the root: where skinning binds.
    virtual D3DXMATRIX GetBindPoseWorldMatrix() const = 0;
    // Whether the node's meshes take part in occlusion tests.
    virtual bool IsOcclusionTested() const = 0;

protected:
    ~ISceneNode() = default;
};
