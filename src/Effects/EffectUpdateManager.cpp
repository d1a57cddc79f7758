/*
 * Keeps raw observer pointers and hands each effect update to every registered observer in
 * registration order. Unregistering drops every copy of that pointer, and the manager owns none of
 * them.
 */
#include "Effects/EffectUpdateManager.h"

#include "Effects/EffectUpdateObserver.h"

#include <algorithm>

void EffectUpdateManager::RegisterObserver(EffectUpdateObserver* pObserver)
{
    m_Observers.push_back(pObserver);
}

void EffectUpdateManager::UnregisterObserver(EffectUpdateObserver* pObserver)
{
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), pObserver), m_Observers.end());
}

void EffectUpdateManager::NotifyObservers(std::weak_ptr<Effect> effect)
{
    for (EffectUpdateObserver* pObserver : m_Observers)
        pObserver->OnEffectUpdated(effect);
}
