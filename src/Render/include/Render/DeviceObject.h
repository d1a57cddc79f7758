#pragma once
// Base of every object that holds resources a device reset destroys. It
// registers itself with the render device, which calls OnLostDevice on it
// before every reset; there is no notice afterwards: the object re-creates
// its resources when it is next used.

class CDeviceObject
{
public:
    CDeviceObject();
    CDeviceObject(const CDeviceObject&);
    CDeviceObject& operator=(const CDeviceObject&) = default;
    virtual ~CDeviceObject();

    // Release everything that must not exist while the device is reset.
    virtual void OnLostDevice() = 0;
};
