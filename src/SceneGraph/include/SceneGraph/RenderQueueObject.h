#pragma once
// Something that hands parts to the render queue. Parts are asked for in
// ascending order from 0 and belong to the object.

class RenderQueueObjectPart;

class RenderQueueObject
{
public:
    virtual unsigned GetPartCount() = 0;
    virtual RenderQueueObjectPart* GetPart(unsigned index) = 0;

protected:
    ~RenderQueueObject() = default;
};
