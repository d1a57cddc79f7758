// The per-frame listener update, kept apart from the rest of the host's
// sound so that only programs that move the listener need the camera code.
#include "Audio/HostSound.h"

#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"

#include <utility>

void CHostSound::Update3DSounds(Scene* pMainScene)
{
    SoundObject::UpdateAll();
    if (!pMainScene || !pMainScene->GetCurrentCamera())
        return;
    Camera* camera = pMainScene->GetCurrentCamera();
    m_ListenerPosition = camera->GetWorldPosition();
    camera->UpdateView();
    const D3DXMATRIX& view = camera->GetViewMatrix();
    const D3DVECTOR front = {view._13, view._23, view._33};
    camera->UpdateView();
    D3DVECTOR top = camera->GetUpVector();
    if (camera->GetSwizzleYZ())
        std::swap(top.y, top.z);
    UpdateListener(m_ListenerPosition, m_ListenerVelocity, front, top, 0.0f);
}
