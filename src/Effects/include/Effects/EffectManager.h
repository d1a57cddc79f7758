#pragma once
// The process-wide registry of effects: knows every effect file of the
// storage, chooses the effect whose condition equals a material's maps and
// whose name matches a pattern, loads each effect once, holds the Lua state
// of meta-effect expansion and caches compiled meta-effects by the values
// they were expanded with. Compiled effects hold shaders and declarations of
// the device they were compiled on, so the cache empties whenever the render
// device is reset, replaced or taken away.
//
//   Effect* effect = GetEffectManager(GetMainStorage())->FindEffect({"Diffuse"}, "Basic.*");

#include "Effects/EffectFileRecord.h"
#include "Effects/EffectUpdateManager.h"
#include "Effects/LuaState.h"
#include "Render/DeviceObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Effect;

namespace Storage
{
class IStorage;
}

typedef std::map<std::string, int32_t> EffectVariableValues;
typedef std::pair<std::string, EffectVariableValues> CompiledEffectKey;

CompiledEffectKey MakeCompiledEffectKey(const std::string& fileName, const EffectVariableValues& values);

class EffectManager : public EffectUpdateManager, public CDeviceObject
{
public:
    explicit EffectManager(Storage::IStorage* pStorage);
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;
    ~EffectManager();

    Effect* FindEffect(const std::vector<std::string>& maps, const char* pattern);
    Effect* FindEffectByName(const std::string& name);
    void LoadEffectFiles();
    void UpdateChangedEffectFiles();
    void SetMaterialSetName(const std::string& name);

    void StoreCompiledEffect(const std::string& fileName, const EffectVariableValues& values, const Effect& effect);
    Effect* FindCompiledEffect(const std::string& fileName, const EffectVariableValues& values);
    std::shared_ptr<Effect> LoadEffectFile(const std::string& fileName);
    CLuaState& GetLuaState() { return m_LuaState; }
    void OnLostDevice() override;

private:
    void LoadHeadersOnce();

    std::vector<std::unique_ptr<EffectFileRecord>> m_Records;
    bool m_bHeadersLoaded = false;
    Storage::IStorage* m_pStorage;
    CLuaState m_LuaState;
    std::map<CompiledEffectKey, std::unique_ptr<Effect>> m_CompiledEffects;
    std::string m_MaterialSetName;
};

// Created with the given storage on first use; later calls ignore it.
EffectManager* GetEffectManager(Storage::IStorage* pStorage);
void DestroyEffectManager();
