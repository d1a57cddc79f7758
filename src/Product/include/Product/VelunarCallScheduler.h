#pragma once
// The velunars' calls: a number of call slots, each waiting a random pause
// and then playing a call sound at a velunar chosen by a fair random pick;
// the sound follows that velunar for as long as it sounds.
//
//   CVelunarCallScheduler calls;
//   calls.AddSound(pCall);                 // 3D sounds
//   calls.AddVelunar(pBody);               // the velunars' body objects
//   calls.SetPauseRange(2.0f, 10.0f);
//   calls.SetNumSlots(3);                  // restarts every slot's pause
//   calls.Update();                        // every frame
//
// Owns neither sounds nor objects; both must outlive it or be removed with
// it. Nothing is called before there are both sounds and velunars. The slot
// pauses run on local timers of the given source. Main thread only.

#include "Product/RandomPicker.h"

#include "Platform/LocalTimer.h"

#include <utility>
#include <vector>

class Object;
class SoundObject;

class CVelunarCallScheduler
{
public:
    explicit CVelunarCallScheduler(CTimer* pTimerSource = GetGlobalTimer());

    // Seconds between two calls of one slot.
    void SetPauseRange(float fMin, float fMax);
    // Below 0 counts as 0 (no calls).
    void SetNumSlots(int nSlots);
    int GetNumSlots() const { return m_NumSlots; }
    void AddVelunar(Object* pBody);
    void AddSound(SoundObject* pSound);
    int GetSoundCount() const { return m_CallSoundPicker.GetCount(); }
    // Null outside the list.
    SoundObject* GetSound(int index) const;
    void Update();

    // The calls still sounding, in the order they started.
    const std::vector<std::pair<SoundObject*, Object*>>& GetPlaying() const { return m_Playing; }

private:
    float DrawPause() const;

    float m_MinPause = 0.0f;
    float m_MaxPause = 0.0f;
    int m_MinRepeat = 1;
    int m_MaxRepeat = 1;
    int m_NumSlots = 0;
    // Each slot's time runs from minus its pause up to 0, when it calls.
    std::vector<CLocalTimer> m_SlotTimers;
    std::vector<std::pair<SoundObject*, Object*>> m_Playing;
    CRandomPicker<Object*> m_VelunarPicker;
    CRandomPicker<SoundObject*> m_CallSoundPicker;
    CTimer* m_pTimerSource;
};
