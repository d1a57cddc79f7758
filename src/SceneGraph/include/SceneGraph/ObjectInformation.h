#pragma once
// What the object-information overlay asks of an object it can pick and
// describe. Constructing one lists it with the process-wide
// CObjectInformationManager, destroying it takes it out (and out of the
// selection). A disabled object is never picked. Main thread only.

#include <d3dx9.h>

#include <string>

class CObjectInformation
{
public:
    CObjectInformation();
    CObjectInformation(const CObjectInformation&);
    CObjectInformation& operator=(const CObjectInformation&) = default;
    virtual ~CObjectInformation();

    virtual std::string GetObjectName() const = 0;
    virtual unsigned GetNumVertices() const = 0;
    virtual unsigned GetNumFaces() const = 0;
    // World position.
    virtual D3DXVECTOR3 GetPosition() const = 0;
    // Whether the object lies under the pixel; the distance from the eye to
    // the hit, negative behind the eye.
    virtual bool PickAtScreenPoint(int x, int y, float* pDistance) = 0;
    virtual bool IsVisible() const = 0;

    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }

private:
    bool m_bEnabled = true;
};
