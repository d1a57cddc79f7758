#pragma once
// The list of observers told when an effect file was reloaded. A pointer may
// be registered more than once; unregistering removes every entry of it.

#include <memory>
#include <vector>

class Effect;
class EffectUpdateObserver;

class EffectUpdateManager
{
public:
    virtual void RegisterObserver(EffectUpdateObserver* pObserver);
    virtual void UnregisterObserver(EffectUpdateObserver* pObserver);
    virtual void NotifyObservers(std::weak_ptr<Effect> effect);

protected:
    ~EffectUpdateManager() = default;

    std::vector<EffectUpdateObserver*> m_Observers;
};
