#pragma once
// Base of every object that holds resources a device reset destroys, and the
// one lifecycle every device resource of the program follows:
//
//   created    when first used: an object makes its resources lazily, on the
//              first draw or query that needs them, never up front;
//   lost       before every reset RenderDevice::ResetDevice calls
//              OnLostDevice on each registered object, in registration order:
//              release everything in D3DPOOL_DEFAULT (render targets, dynamic
//              buffers, effects' device state); managed-pool resources stay;
//              RenderDevice::SetDevice does the same when the device is
//              replaced or taken away;
//   reset      there is no notice after the reset: the next use finds the
//              resource missing and makes it again, exactly as at creation;
//   destroyed  the destructor releases what is left and leaves the render
//              device's list. At shutdown the application releases its
//              objects before the device.
//
// Registration is automatic: the constructor joins the render device's list
// (copies join too), the destructor leaves it. The application's own hooks
// (RestoreDeviceObjects) reset through RenderDevice::ResetDevice, so every
// device object hears of every reset.
//
//   class CGlowTarget : public CDeviceObject
//   {
//       void OnLostDevice() override { SafeRelease(m_pTexture); }
//       IDirect3DTexture9* Get() { if (!m_pTexture) Create(); return m_pTexture; }
//   };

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
