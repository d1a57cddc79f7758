/*
 * Sets up the single storage that the program looks files up through, with the built-in resources
 * as its last storage.
 */
#include "Storage/MainStorage.h"

#include <memory>

namespace Storage
{
CMainStorage::CMainStorage()
{
    // At the back, so storages added later at the front are searched before the resources.
    AddStorage(&m_Resources, false);
}
}

Storage::CMainStorage* GetMainStorage()
{
    // Created on the first call and kept until the program exits.
    static std::unique_ptr<Storage::CMainStorage> s_pMainStorage;
    if (!s_pMainStorage)
        s_pMainStorage = std::make_unique<Storage::CMainStorage>();
    return s_pMainStorage.get();
}
