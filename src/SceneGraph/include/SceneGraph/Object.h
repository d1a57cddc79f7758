#pragma once
// Base of every scene node (geometry objects, lights, cameras). Objects live
// in their scene, which owns and deletes them; a node owns none of its
// children.

#include <d3dx9.h>

#include <string>
#include <vector>

class Object
{
public:
    // Kinds that GetObjectType reports.
    enum EObjectType
    {
        OBJECT_GEOMETRY = 0,
        OBJECT_LIGHT = 1,
        OBJECT_CAMERA = 2,
        OBJECT_PLAIN = 3,
    };

    explicit Object(const char* szName);
    virtual ~Object();

    virtual int GetObjectType() const;
    // The translation row of the world matrix; valid as long as the object.
    // Cameras swap y and z when their SwizzleYZ flag is set.
    virtual const D3DXVECTOR3* GetWorldPosition();

    const std::string& GetName() const { return m_strName; }
    // In attachment order.
    const std::vector<Object*>& GetChildren() const { return m_Children; }

protected:
    D3DXMATRIX m_LocalMatrix;
    D3DXMATRIX m_WorldMatrix;
    std::vector<Object*> m_Children;
    std::string m_strName;
    Object* m_pParent = nullptr;
};
