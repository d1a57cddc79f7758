#pragma once
// The process-wide storage every loader reads through: the program's own
// resources first, then whatever folders are appended (a scene's texture
// folder while that scene loads); a source added at the front comes before
// the resources.

#include "Storage/MetaStorage.h"
#include "Storage/ResourceStorage.h"

namespace Storage
{
class CMainStorage : public CMetaStorage
{
public:
    CMainStorage();

private:
    CResourceStorage m_Resources;
};
}

// Created on first call, deleted at process exit. Main thread only.
Storage::CMainStorage* GetMainStorage();
