#pragma once
// Base of everything that wants to hear that an effect file was reloaded.
// Registers with the process-wide effect manager for its whole life.

#include <memory>

class Effect;

class EffectUpdateObserver
{
public:
    EffectUpdateObserver();
    EffectUpdateObserver(const EffectUpdateObserver&) = delete;
    EffectUpdateObserver& operator=(const EffectUpdateObserver&) = delete;
    virtual ~EffectUpdateObserver();

    virtual void OnEffectUpdated(std::weak_ptr<Effect> effect) = 0;
};
