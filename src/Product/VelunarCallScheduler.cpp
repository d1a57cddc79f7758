/*
 * Plays call sounds, each picked at random, at bodies also picked at random, using a set of
 * independent slot timers, and keeps every sound that is still playing placed on its body.
 * SetNumSlots starts each slot's timer below zero by a pause drawn from the range, so
 * SetPauseRange must come first. Update fires every slot whose timer has passed zero, sets that
 * timer back below zero by a new pause and starts a repeated sound. It then drops calls that have
 * stopped and moves the rest to their bodies' current positions.
 */
#include "Product/VelunarCallScheduler.h"

#include "Audio/SoundObject.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/Object.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Copies the body's world position onto the sound; Update calls it when a call starts and on every
// later frame so the sound follows a moving body.
void PlaceAt(SoundObject* pSound, const Object* pBody)
{
    const D3DXVECTOR3 position = pBody->GetWorldPosition();
    pSound->SetPosition(position.x, position.y, position.z);
}

// A repeated call is still sounding between two of its plays.
bool IsSounding(SoundObject* pSound)
{
    return pSound->IsPlaying() || pSound->GetRepeatsLeft() > 1;
}
}

CVelunarCallScheduler::CVelunarCallScheduler(CTimer* pTimerSource) : m_pTimerSource(pTimerSource)
{
}

void CVelunarCallScheduler::SetPauseRange(float fMin, float fMax)
{
    m_MinPause = fMin;
    m_MaxPause = fMax;
}

float CVelunarCallScheduler::DrawPause() const
{
    return RandomFloat(m_MinPause, m_MaxPause);
}

void CVelunarCallScheduler::SetNumSlots(int nSlots)
{
    m_NumSlots = std::max(0, nSlots);
    // assign replaces every timer, so a second call restarts all slots, not only the new ones.
    m_SlotTimers.assign(m_NumSlots, CLocalTimer(1.0f, 0.0f, m_pTimerSource));
    // Each slot starts its own random distance below zero, which spreads the first calls out in
    // time instead of firing them together.
    for (CLocalTimer& timer : m_SlotTimers)
        timer.Reset(-DrawPause());
}

void CVelunarCallScheduler::AddVelunar(Object* pBody)
{
    m_VelunarPicker.Add(pBody);
}

void CVelunarCallScheduler::AddSound(SoundObject* pSound)
{
    m_CallSoundPicker.Add(pSound);
}

SoundObject* CVelunarCallScheduler::GetSound(int index) const
{
    // Out-of-range indices give null instead of reading past the picker's items.
    if (index < 0 || index >= GetSoundCount())
        return nullptr;
    return m_CallSoundPicker.GetItems()[index];
}

void CVelunarCallScheduler::Update()
{
    // With no body or no sound nothing can be picked, so no slot fires and no call is moved this
    // frame.
    if (m_VelunarPicker.IsEmpty() || m_CallSoundPicker.IsEmpty())
        return;
    for (CLocalTimer& timer : m_SlotTimers)
    {
        // Written as a negation so a timer still at or below zero is skipped.
        if (!(timer.GetTime() > 0.0))
            continue;
        // The timer is reset before the call starts, so the next call from this slot waits a whole
        // new pause.
        timer.Reset(-DrawPause());
        SoundObject* pSound = m_CallSoundPicker.Pick();
        Object* pBody = m_VelunarPicker.Pick();
        // The pair is recorded so later updates can keep moving the sound and can tell when it has
        // finished.
        m_Playing.emplace_back(pSound, pBody);
        PlaceAt(pSound, pBody);
        // The repeat count is uniform in [m_MinRepeat, m_MaxRepeat]; with 2 and 4, rand() % 3
        // gives 0 to 2, so 2 to 4 plays.
        pSound->PlayBufferRepeated(m_MinRepeat + rand() % (m_MaxRepeat - m_MinRepeat + 1));
    }
    // Erase-remove in one pass: finished calls are removed, and surviving calls are placed again
    // as a side effect of the test.
    m_Playing.erase(std::remove_if(m_Playing.begin(), m_Playing.end(),
                                   [](const std::pair<SoundObject*, Object*>& call) {
                                       if (!IsSounding(call.first))
                                           return true;
                                       PlaceAt(call.first, call.second);
                                       return false;
                                   }),
                    m_Playing.end());
}
