#pragma once
// A device fixture whose own effect files join the main storage for one case.
// The process-wide effect manager keeps the effects it read and made on this
// case's device: it ends with them, as the host ends it with its device.

#include "Effects/DeviceFixture.h"
#include "Effects/EffectManager.h"
#include "Effects/MemoryStorage.h"
#include "Storage/MainStorage.h"

class EffectStorageFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        GetMainStorage()->AddStorage(&m_Storage, false);
    }
    void TearDown() override
    {
        GetMainStorage()->RemoveStorage(&m_Storage);
        DestroyEffectManager();
        DeviceFixture::TearDown();
    }

    MemoryStorage m_Storage;
};
