/*
 * Each observer registers itself with the main storage's effect manager when constructed and
 * unregisters when destroyed.
 */
#include "Effects/EffectUpdateObserver.h"

#include "Effects/EffectManager.h"
#include "Storage/MainStorage.h"

EffectUpdateObserver::EffectUpdateObserver()
{
    GetEffectManager(GetMainStorage())->RegisterObserver(this);
}

EffectUpdateObserver::~EffectUpdateObserver()
{
    GetEffectManager(GetMainStorage())->UnregisterObserver(this);
}
