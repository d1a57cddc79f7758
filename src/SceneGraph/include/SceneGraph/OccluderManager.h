#pragma once
// A scene's occluders: flat objects (quads modelled as thin boxes, flat in
// their own z) that hide what lies behind them. Each frame, every occluder
// with a corner inside the camera's frustum becomes an active occluder with
// five planes: its own, facing the eye, and four through the eye and its
// edges. Meshes test their boxes against them (IOccluderManager).
//
//   manager.AddOccluder(pObject, boxMin, boxMax);   // object-space box
//   manager.Update(pCamera);                        // after Camera::Activate
//
// Objects are not owned; a removed object must be taken out with
// RemoveOccluder. Update reads the frustum planes the camera published.
// Main thread only.

#include "Graphics/IOccluderManager.h"

#include <vector>

class Object;

class OccluderManager : public IOccluderManager
{
public:
    struct Occluder
    {
        D3DXVECTOR3 corners[4];
        Object* pObject;
        D3DXPLANE planes[kOccluderPlanes];
    };

    // Corner 0 takes the box's minimum z, corners 1 to 3 its maximum z.
    void AddOccluder(Object* pObject, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    void RemoveOccluder(Object* pObject);
    // Nothing while disabled.
    void Update(Object* pCamera);

    void Enable() { m_bEnabled = true; }
    void Disable() { m_bEnabled = false; }
    bool IsActive() const { return m_bEnabled && m_pCamera; }
    Object* GetCamera() const { return m_pCamera; }
    const std::vector<Occluder>& GetOccluders() const { return m_Occluders; }
    const std::vector<Occluder>& GetActiveOccluders() const { return m_ActiveOccluders; }

    size_t GetActiveOccluderCount() const override { return m_ActiveOccluders.size(); }
    const D3DXPLANE* GetActiveOccluderPlanes(size_t index) const override;

private:
    std::vector<Occluder> m_Occluders;
    std::vector<Occluder> m_ActiveOccluders;
    bool m_bEnabled = false;
    D3DXVECTOR3 m_Eye = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    Object* m_pCamera = nullptr;
};
