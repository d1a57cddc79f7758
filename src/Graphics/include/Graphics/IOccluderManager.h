#pragma once
// What a mesh reads of its scene's occluders: for each occluder the camera
// sees, five planes whose non-positive sides together hold the volume the
// occluder hides from the eye. A box with all corners on the non-positive
// side of all five planes of one occluder is hidden. The scene graph
// implements it.

#include <d3dx9.h>

#include <cstddef>

class IOccluderManager
{
public:
    static constexpr size_t kOccluderPlanes = 5;

    virtual size_t GetActiveOccluderCount() const = 0;
    // kOccluderPlanes planes; valid until the next update of the occluders.
    virtual const D3DXPLANE* GetActiveOccluderPlanes(size_t index) const = 0;

protected:
    ~IOccluderManager() = default;
};
