#pragma once
// Something that changes an object every frame (noise, drift), run by the
// object's hierarchy walk in the order the modifiers were added. Objects
// never own their modifiers.

#include <string>

class Object;

class ObjectModifier
{
public:
    virtual void Apply(Object* pObject) = 0;
    virtual std::string GetName() { return "Undefined"; }

protected:
    ~ObjectModifier() = default;
};
