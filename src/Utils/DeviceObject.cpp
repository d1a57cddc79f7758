#include "Utils/DeviceObject.h"

#include "Utils/RenderDevice.h"
#include "Utils/Singleton.h"

CDeviceObject::CDeviceObject()
{
    GetRenderDevice()->AddDeviceObject(this);
}

CDeviceObject::CDeviceObject(const CDeviceObject&) : CDeviceObject()
{
}

CDeviceObject::~CDeviceObject()
{
    // At exit the render device may already be gone.
    if (singleton<RenderDevice>::HasInstance())
        GetRenderDevice()->RemoveDeviceObject(this);
}
