#pragma once
// A flock in a scene of its own, on a fresh debug timer, whose members are
// plain objects without meshes; QuietBoid switches every rule off, so a
// case turns on only the rule it is about.

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/DebugTimer.h"

#include "Boid.h"
#include "BoidsFlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class FlockFixture : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        srand(7);
        NewFlock();
    }

    // An empty flock in place of the current one, in the fixture's scene or
    // another; the scene keeps its objects.
    void NewFlock(Scene* pScene = nullptr) { m_pFlock = std::make_unique<CBoidsFlock>(pScene ? pScene : &m_Scene); }

    void TearDown() override
    {
        m_pFlock.reset();
        DebugTimerTest::TearDown();
    }

    // A member on a new object of its own.
    CBoid* AddBoid()
    {
        GeomObject* pObject = new GeomObject(("Fish" + std::to_string(m_nObjects++)).c_str());
        m_Scene.AddObject(pObject);
        return m_pFlock->AddBoid(pObject, pObject);
    }

    // A member that only moves straight on at constant speed.
    CBoid* AddQuietBoid(const D3DXVECTOR3& position, const D3DXVECTOR3& heading, float fSpeed = 10.0f)
    {
        CBoid* pBoid = AddBoid();
        pBoid->SetPosition(position);
        pBoid->SetHeading(heading);
        pBoid->SetCenterOfMassFactor(0.0f);
        pBoid->SetCollisionFactor(0.0f);
        pBoid->SetAreaDimensionsFactor(0.0f);
        pBoid->SetFlockDirectionFactor(0.0f);
        pBoid->SetObstacleCorrectionFactor(0.0f);
        pBoid->SetZAxizMovementFactor(1.0f);
        pBoid->SetAcceleration(0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, fSpeed, fSpeed);
        pBoid->SetSpeed(fSpeed);
        return pBoid;
    }

    Scene m_Scene{nullptr};
    std::unique_ptr<CBoidsFlock> m_pFlock;
    int m_nObjects = 0;
};
