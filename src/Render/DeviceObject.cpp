#include "Render/DeviceObject.h"

#include "Render/RenderDevice.h"
#include "Platform/Singleton.h"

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
