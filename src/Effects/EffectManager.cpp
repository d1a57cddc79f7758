/*
 * Owns one record per effect XML file in storage, a cache of compiled effects, and the Lua state
 * shared by all effect meta texts. Headers are loaded lazily on the first lookup. Lookups try the
 * material-set-prefixed name before the bare one. UpdateChangedEffectFiles rereads edited files,
 * empties the compiled cache and notifies observers. One manager lives in a function-local holder:
 * GetEffectManager creates it and DestroyEffectManager releases it.
 */
#include "Effects/EffectManager.h"

#include "Effects/LuaExpansion.h"
#include "Engine/Effect.h"
#include "Storage/IStorage.h"
#include "Platform/LogFile.h"

#include <regex>

namespace
{
// Created on the first GetEffectManager, after the storage it is given, so
// that it is destroyed at exit before that storage.
std::unique_ptr<EffectManager>& ManagerHolder()
{
    static std::unique_ptr<EffectManager> s_pManager;
    return s_pManager;
}
}

CompiledEffectKey MakeCompiledEffectKey(const std::string& fileName, const EffectVariableValues& values)
{
    return CompiledEffectKey(fileName, values);
}

EffectManager* GetEffectManager(Storage::IStorage* pStorage)
{
    std::unique_ptr<EffectManager>& pManager = ManagerHolder();
    // The storage argument is used only on the call that creates the manager; later calls ignore
    // it.
    if (!pManager)
        pManager.reset(new EffectManager(pStorage));
    return pManager.get();
}

void DestroyEffectManager()
{
    ManagerHolder().reset();
}

EffectManager::EffectManager(Storage::IStorage* pStorage) : m_pStorage(pStorage)
{
    // Lua module names are looked up both with and without a ".lua" suffix. The script functions
    // require and print are routed to the engine's storage-backed loader and meta-text printer.
    SetLuaMainStorage(pStorage);
    AddLuaLibraryPattern("?.lua");
    AddLuaLibraryPattern("?");
    m_LuaState.SetTableName("Variable");
    m_LuaState.RegisterFunction(PrintToLog, "PrintToLog");
    m_LuaState.RegisterFunction(LoadLuaLibraries, "require");
    m_LuaState.RegisterFunction(LuaMetaTextPrint, "print");
}

EffectManager::~EffectManager()
{
    // Records close their files through m_pStorage, so they are cleared before the main Lua
    // storage is detached.
    m_CompiledEffects.clear();
    m_Records.clear();
    SetLuaMainStorage(nullptr);
}

void EffectManager::LoadEffectFiles()
{
    std::vector<std::string> names;
    // The pattern is a regular expression over storage names. If Find fails, no records are
    // created, and because LoadHeadersOnce still sets its flag, nothing is retried.
    if (!m_pStorage->Find(".*\\.xml", names))
        return;
    for (const std::string& name : names)
    {
        m_Records.emplace_back(new EffectFileRecord(m_pStorage, &m_LuaState, name));
        m_Records.back()->ReadHeader();
    }
}

void EffectManager::LoadHeadersOnce()
{
    if (m_bHeadersLoaded)
        return;
    LoadEffectFiles();
    m_bHeadersLoaded = true;
}

// Each pattern must match the whole record name. With material set "Metal" and pattern "Bump.*",
// "Metal\.Bump.*" is tried over all records before "Bump.*". The first record in load order that
// matches both the name and the condition maps wins. An invalid pattern is logged and skipped.
Effect* EffectManager::FindEffect(const std::vector<std::string>& maps, const char* pattern)
{
    LoadHeadersOnce();
    std::vector<std::string> patterns;
    if (!m_MaterialSetName.empty())
        patterns.push_back(m_MaterialSetName + "\\." + pattern);
    patterns.push_back(pattern);

    for (const std::string& text : patterns)
    {
        std::regex expression;
        try
        {
            expression.assign(text, std::regex::ECMAScript);
        }
        catch (const std::regex_error&)
        {
            LogPrintf(&g_MainLog, "Error: bad effect name pattern '%s'\n", text.c_str());
            continue;
        }
        for (const auto& pRecord : m_Records)
        {
            if (std::regex_match(pRecord->GetName(), expression) && pRecord->MatchesCondition(maps))
                return pRecord->GetEffect().lock().get();
        }
    }
    return nullptr;
}

Effect* EffectManager::FindEffectByName(const std::string& name)
{
    LoadHeadersOnce();
    // A literal dot is used here, unlike the escaped one in FindEffect. With no material set, the
    // first candidate is "." followed by the name.
    for (const std::string& wanted : {m_MaterialSetName + "." + name, name})
    {
        for (const auto& pRecord : m_Records)
        {
            if (pRecord->GetName() == wanted)
                return pRecord->GetEffect().lock().get();
        }
    }
    return nullptr;
}

void EffectManager::UpdateChangedEffectFiles()
{
    // Changes are gathered first so the compiled cache is cleared only once. Each changed record
    // then has its header reread and its effect rebuilt before observers are notified.
    std::vector<EffectFileRecord*> changed;
    for (const auto& pRecord : m_Records)
    {
        if (pRecord->HasFileStatus() && pRecord->HasFileChanged())
        {
            changed.push_back(pRecord.get());
            LogPrintf(&g_MainLog, "Update effect file: %s\n", pRecord->GetFileName().c_str());
        }
    }
    if (!changed.empty())
        m_CompiledEffects.clear();
    for (EffectFileRecord* pRecord : changed)
    {
        pRecord->ReadHeader();
        NotifyObservers(pRecord->GetEffect());
    }
}

void EffectManager::SetMaterialSetName(const std::string& name)
{
    // Only a warning: records and effects already loaded keep the names they were found under.
    if (!m_MaterialSetName.empty())
        LogPrintf(&g_MainLog, "EffectManager::SetMaterialSetName(): Material set name is already set. Loaded "
                              "materials won't be changed.\n");
    m_MaterialSetName = name;
}

void EffectManager::StoreCompiledEffect(const std::string& fileName, const EffectVariableValues& values,
                                        const Effect& effect)
{
    // Keyed by file name and variable values. A copy of the effect is stored, replacing any
    // earlier entry for the same key.
    m_CompiledEffects[MakeCompiledEffectKey(fileName, values)].reset(new Effect(effect));
}

void EffectManager::OnLostDevice()
{
    // Every compiled effect is dropped on device loss, so later lookups miss until effects are
    // stored again.
    m_CompiledEffects.clear();
}

Effect* EffectManager::FindCompiledEffect(const std::string& fileName, const EffectVariableValues& values)
{
    auto found = m_CompiledEffects.find(MakeCompiledEffectKey(fileName, values));
    return found != m_CompiledEffects.end() ? found->second.get() : nullptr;
}

// Not cached. A missing file gives an empty effect rather than null, and so does an empty file,
// because zero size counts as a successful read. Null is returned only when the text fails to
// load. The file is closed only after loading, because the text points into the file's data.
std::shared_ptr<Effect> EffectManager::LoadEffectFile(const std::string& fileName)
{
    auto pEffect = std::make_shared<Effect>();
    pEffect->GetMetaText().SetLuaState(&m_LuaState);
    pEffect->SetFileName(fileName);
    Storage::IStorageFile* pFile = m_pStorage->Open(fileName);
    if (!pFile)
        return pEffect;
    uint32_t size = pFile->GetSize();
    const char* text = size ? static_cast<const char*>(pFile->GetData(size)) : nullptr;
    bool bRead = !text || LoadEffectText(*pEffect, text, size);
    m_pStorage->Close(pFile);
    if (!bRead)
        pEffect.reset();
    return pEffect;
}
