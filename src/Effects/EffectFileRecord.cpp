/*
 * Keeps track of one effect XML file in storage. The header (the root's Name and its Condition
 * Texture values) is read eagerly. The full Effect is built only when first requested. ReadHeader
 * opens the file, keeps it open and discards any effect already built, so a later GetEffect reads
 * that same open file again from offset 0. The file's modification time, taken at construction and
 * refreshed by HasFileChanged, is how edits are detected.
 */
#include "Effects/EffectFileRecord.h"

#include "EffectDocumentReader.h"
#include "Engine/Effect.h"
#include "Storage/IStorage.h"

#include <algorithm>

// The meta-effect form is tried first; only if it fails is the text read as a plain effect
// document. The reader's messages are logged whether or not the read succeeds.
bool LoadEffectText(Effect& effect, const char* text, size_t length)
{
    if (effect.LoadMetaEffect(text, length))
        return true;
    EffectDocumentReader reader;
    bool bRead = reader.Read(text, length, &effect);
    reader.LogMessages("Messages on load effect file %s:\n", effect.GetFileName());
    return bRead;
}

EffectFileRecord::EffectFileRecord(Storage::IStorage* pStorage, CLuaState* pLuaState, const std::string& fileName)
    : m_pStorage(pStorage), m_pLuaState(pLuaState), m_FileName(fileName)
{
    // When stat fails the record has no file status, and the manager then never asks it whether
    // the file changed.
    m_bHasFileStatus = _stat64(m_FileName.c_str(), &m_FileStatus) == 0;
}

EffectFileRecord::~EffectFileRecord()
{
    CloseFile();
}

void EffectFileRecord::CloseFile()
{
    if (m_pFile)
        m_pStorage->Close(m_pFile);
    m_pFile = nullptr;
}

// Must run before GetEffect, which reads from m_pFile. For a missing, empty or unparsable file the
// root is an empty node, so the name is empty and there are no condition textures.
void EffectFileRecord::ReadHeader()
{
    CloseFile();
    m_pFile = m_pStorage->Open(m_FileName);
    m_pHeader = std::make_shared<pugi::xml_document>();
    m_Name.clear();
    m_ConditionTextures.clear();
    m_pEffect.reset();
    if (!m_pFile)
        return;

    uint32_t size = m_pFile->GetSize();
    m_pFile->Seek(0);
    const void* pData = size ? m_pFile->GetData(size) : nullptr;
    if (pData)
        m_pHeader->load_buffer(pData, size);
    pugi::xml_node root = m_pHeader->document_element();
    m_Name = root.child("Name").child_value();
    for (pugi::xml_node texture : root.child("Condition").children("Texture"))
        m_ConditionTextures.push_back(texture.child_value());
}

// Built once per header read and then reused. When no file is open, the effect is loaded from
// empty text.
std::weak_ptr<Effect> EffectFileRecord::GetEffect()
{
    if (!m_pEffect)
    {
        m_pEffect = std::make_shared<Effect>();
        m_pEffect->SetFileName(m_FileName);
        m_pEffect->GetMetaText().SetLuaState(m_pLuaState);
        uint32_t size = m_pFile ? m_pFile->GetSize() : 0;
        if (m_pFile)
            m_pFile->Seek(0);
        const char* text = size ? static_cast<const char*>(m_pFile->GetData(size)) : nullptr;
        LoadEffectText(*m_pEffect, text ? text : "", text ? size : 0);
    }
    return m_pEffect;
}

// The stored status is replaced on each call, so one edit is reported only once. A failed stat
// reports no change and keeps the old status.
bool EffectFileRecord::HasFileChanged()
{
    struct _stat64 status = {};
    if (_stat64(m_FileName.c_str(), &status) != 0)
        return false;
    bool bChanged = status.st_mtime != m_FileStatus.st_mtime;
    m_FileStatus = status;
    return bChanged;
}

// True when both lists have the same size and each requested map is among the condition textures.
// With duplicates, {"a","a"} matches {"a","b"}.
bool EffectFileRecord::MatchesCondition(const std::vector<std::string>& maps) const
{
    if (maps.size() != m_ConditionTextures.size())
        return false;
    for (const std::string& map : maps)
    {
        if (std::find(m_ConditionTextures.begin(), m_ConditionTextures.end(), map) == m_ConditionTextures.end())
            return false;
    }
    return true;
}
