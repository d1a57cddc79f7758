#pragma once
// A particle camera at a chosen place, a source object, and a debug global
// timer, for particle tests that need no device.

#include "PlanktonParticleSystem/Particle.h"

#include "Platform/Timer.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Object.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

class PlanktonFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        StartDebugTimer();
        PlaceCamera(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, 10.0f, 20.0f, 30.0f);
        m_Source.SetLocalMatrix(at);
        m_Source.Update(Identity());
        SetParticleCamera(&m_Camera);
    }
    void TearDown() override
    {
        SetParticleCamera(nullptr);
        DeleteGlobalTimer();
    }

    void PlaceCamera(const D3DXVECTOR3& position)
    {
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, position.x, position.y, position.z);
        m_Camera.SetLocalMatrix(at);
        m_Camera.Update(Identity());
    }

    static D3DXMATRIX Identity()
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        return identity;
    }

    Camera m_Camera{"Camera01"};
    Object m_Source{"bb_Ray01"};
};
