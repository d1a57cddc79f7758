#pragma once
// One draw of the render queue with the two values the queue sorts by:
// the group (ascending, compared first) and the key (ascending).

class RenderQueueObjectPart
{
public:
    virtual ~RenderQueueObjectPart() = default;
    virtual void Render() = 0;
    // Recomputes the key (and, where the part decides it late, the group)
    // for the current camera.
    virtual void UpdateSortKey() = 0;

    int m_nSortGroup = 0;
    float m_fSortKey = 0.0f;
};
