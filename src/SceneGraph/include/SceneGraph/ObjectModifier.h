#pragma once
// Something that changes an object every frame (noise, skinning, drift),
// run by the object's hierarchy walk in the order the modifiers were added,
// after the object's world matrix was rebuilt. Objects never own their
// modifiers; their owners may delete them through this base.

#include <string>

class Object;

class ObjectModifier
{
public:
    virtual ~ObjectModifier() = default;
    virtual void Apply(Object* pObject) = 0;
    virtual std::string GetName() { return "Undefined"; }
};
