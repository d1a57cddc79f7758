/*
 * Mesh vertex animation for GeomObject. Frame times are kept in seconds; m_MeshAnimation tracks
 * playback over a time range. Each ProcessAnimationEvents call fires the callbacks whose times
 * were passed since the previous call. It then blends every mesh between the current and the next
 * MeshFrame by the current weight.
 */
#include "SceneGraph/GeomObject.h"

#include "Graphics/Mesh.h"
#include "Graphics/SoftwareMesh.h"

#include <algorithm>

void GeomObject::StartMeshAnimation(unsigned startMs, unsigned endMs, unsigned currentMs, float fSpeed, int nLoops,
                                    bool bRewindAtEnd)
{
    // Playback needs at least two frame times and a start before the end; otherwise the call
    // changes nothing.
    if (m_MeshAnimation.GetFrameTimeCount() < 2 || startMs >= endMs)
        return;
    m_MeshAnimation.Start(static_cast<float>(startMs) * 0.001f, static_cast<float>(endMs) * 0.001f,
                          static_cast<float>(currentMs) * 0.001f, fSpeed, nLoops, bRewindAtEnd);
    if (IsStatic())
        Invalidate();
    // Every step rewrites the vertices.
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetBufferUsage(pMesh->GetVertexBufferUsage() | D3DUSAGE_DYNAMIC);
}

void GeomObject::AddAnimationEvent(float fTime, const MeshAnimationCallback& callback, int userValue)
{
    m_AnimationEvents.push_back({fTime, callback, userValue});
}

float GeomObject::GetMeshAnimationProgress()
{
    // Inactive playback or a zero-length range reports 0.
    if (!m_MeshAnimation.IsActive() || m_MeshAnimation.GetRange() == 0.0f)
        return 0.0f;
    int frame;
    float fTime;
    m_MeshAnimation.GetCurrentFrame(&frame, nullptr, &fTime);
    // Measured from the start of the range, so a range that does not begin
    // at time 0 still runs from 0 to 1.
    return std::clamp((fTime - m_MeshAnimation.GetStart()) / m_MeshAnimation.GetRange(), 0.0f, 1.0f);
}

int GeomObject::GetCurrentMeshFrameTime()
{
    if (m_MeshAnimation.GetFrameTimeCount() == 0)
        return 0;
    int frame;
    m_MeshAnimation.GetCurrentFrame(&frame, nullptr, nullptr);
    return static_cast<int>(m_MeshAnimation.GetFrameTime(frame));
}

void GeomObject::AddMeshFrame(unsigned timeMs, const std::vector<SoftwareMesh*>& meshes)
{
    for (SoftwareMesh* pMesh : meshes)
        pMesh->AddRef();
    m_MeshFrames.push_back({static_cast<float>(timeMs) * 0.001f, meshes});
}

int GeomObject::GetFirstMeshFrameTime() const
{
    // Times are converted back to milliseconds and truncated; with no frames the result is 0.
    return m_MeshFrames.empty() ? 0 : static_cast<int>(m_MeshFrames.front().fTime * 1000.0f);
}

int GeomObject::GetLastMeshFrameTime() const
{
    return m_MeshFrames.empty() ? 0 : static_cast<int>(m_MeshFrames.back().fTime * 1000.0f);
}

// p is the time handled last and c the current time. If time moved forward, events in (p, c] fire.
// If it went backward, after a wrap or restart, events after p or at or before c fire. With a
// range of 0 to 2, p = 1.8 and c = 0.3 fire events at 1.9 and 0.2 but not at 1.0. Events outside
// the range never fire.
void GeomObject::ProcessAnimationEvents()
{
    if (IsStatic() || !m_MeshAnimation.IsActive())
        return;
    int k;
    float w, c;
    m_MeshAnimation.GetCurrentFrame(&k, &w, &c);

    const float fStart = m_MeshAnimation.GetStart();
    const float fEnd = fStart + m_MeshAnimation.GetRange();
    const float p = m_fLastEventTime;
    // By index and by copy: a callback may add events.
    const size_t eventCount = m_AnimationEvents.size();
    for (size_t i = 0; i < eventCount; ++i)
    {
        const float e = m_AnimationEvents[i].fTime;
        if (e < fStart || e > fEnd)
            continue;
        // Also when the animation wrapped past the end or was restarted.
        if ((p < c && e > p && e <= c) || (p > c && (e > p || e <= c)) || e == c)
        {
            const MeshAnimationEvent event = m_AnimationEvents[i];
            event.callback(event.userValue, this, c);
        }
    }
    m_fLastEventTime = c;

    // At the last frame there is no next frame, so no blending takes place.
    if (k + 1 >= static_cast<int>(m_MeshFrames.size()))
        return;
    const MeshFrame& from = m_MeshFrames[k];
    const MeshFrame& to = m_MeshFrames[k + 1];
    // Only meshes present in both frames and in the object are blended.
    const size_t count = std::min({to.meshes.size(), from.meshes.size(), m_Meshes.size()});
    for (size_t j = 0; j < count; ++j)
        m_Meshes[j]->BlendFrames(w, *from.meshes[j], *to.meshes[j]);
}
