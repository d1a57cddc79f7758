#pragma once
// One effect file of the storage: its header (name and condition, read with
// pugixml) and, from its first use, the loaded effect. The file stays open
// so that the effect text can be read later.

#include <pugixml.hpp>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

class CLuaState;
class Effect;

namespace Storage
{
class IStorage;
class IStorageFile;
}

class EffectFileRecord
{
public:
    EffectFileRecord(Storage::IStorage* pStorage, CLuaState* pLuaState, const std::string& fileName);
    EffectFileRecord(const EffectFileRecord&) = delete;
    EffectFileRecord& operator=(const EffectFileRecord&) = delete;
    ~EffectFileRecord();

    void ReadHeader();
    std::weak_ptr<Effect> GetEffect();
    // Queries the file status again; true when the modification time moved.
    bool HasFileChanged();
    bool MatchesCondition(const std::vector<std::string>& maps) const;

    const std::string& GetFileName() const { return m_FileName; }
    const std::string& GetName() const { return m_Name; }
    const std::vector<std::string>& GetConditionTextures() const { return m_ConditionTextures; }
    bool HasFileStatus() const { return m_bHasFileStatus; }

private:
    void CloseFile();

    Storage::IStorage* m_pStorage;
    Storage::IStorageFile* m_pFile = nullptr;
    CLuaState* m_pLuaState;
    std::string m_FileName;
    std::string m_Name;
    std::vector<std::string> m_ConditionTextures;
    std::shared_ptr<Effect> m_pEffect;
    std::shared_ptr<pugi::xml_document> m_pHeader;
    struct _stat64 m_FileStatus = {};
    bool m_bHasFileStatus = false;
};

// Reads a whole effect text into a new effect: as a meta-effect when it has
// Lua blocks, else as a plain document (whose messages are logged). False
// when a plain document could not be read.
bool LoadEffectText(Effect& effect, const char* text, size_t length);
