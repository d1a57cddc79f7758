/*
 * Checks how lights built from scene messages become Direct3D lights and how LightManager hands
 * out the device's eight light slots. The fixture binds a test device to the render device, and
 * each added light is owned by the fixture, attached under a root object, enabled and registered
 * with the manager. Tests call UpdateHierarchy before Update so world positions are current. The
 * render device points at the manager that last ran Update, and at none once that manager is
 * destroyed.
 */
#include "SceneGraph/LightManager.h"

#include "SceneGraph/Light.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "SceneMessageBuilders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The x coordinate tells the lights apart by their device position. Every light excludes the
// object "Rock".
ScenePack::Light LightMessage(const std::string& name, ScenePack::Light::Type type, float x)
{
    ScenePack::Light message;
    SetObject(message.mutable_object(), name.c_str(), nullptr, Translation(x, 0, 100));
    message.set_type(type);
    SetColor(message.mutable_diffuse(), 1.0f, 0.5f, 0.25f);
    SetColor(message.mutable_specular(), 0.5f, 0.5f, 0.5f);
    SetColor(message.mutable_ambient(), 0.0f, 0.0f, 0.1f);
    message.set_range(300.0f);
    message.set_attenconst(1.0f);
    message.set_attenlinear(0.01f);
    message.set_falloff(1.0f);
    message.set_theta(0.5f);
    message.set_phi(1.0f);
    message.add_excludedobject("Rock");
    return message;
}

// A device, the render device on it, and lights under a root.
class LightManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the test device could not be created, the fixture stops here before anything is
        // bound.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }
    // Unbinds the device before the fixture's members, the device among them, are destroyed.
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    Light* AddLight(const ScenePack::Light& message)
    {
        // The unique_ptr keeps each Light at a fixed address while the vector grows, so the
        // pointers given to the root and the manager stay valid.
        m_Lights.push_back(std::make_unique<Light>(message));
        Light* pLight = m_Lights.back().get();
        m_Root.AttachChild(pLight);
        pLight->Enable();
        m_Manager.AddLight(pLight, true);
        return pLight;
    }

    // Members are destroyed in reverse order, so the manager and the lights go before the device
    // they used.
    D3DTestDevice m_Device;
    Object m_Root{"SceneRoot"};
    std::vector<std::unique_ptr<Light>> m_Lights;
    LightManager m_Manager;
};
}

TEST_F(LightManagerTest, BuildsLightsOfEachTypeFromTheirMessages)
{
    // These lights are built directly, not through AddLight, so none of them is enabled.
    Light point(LightMessage("Omni01", ScenePack::Light::POINT, 0));
    Light spot(LightMessage("Spot01", ScenePack::Light::SPOT, 0));
    Light sun(LightMessage("Sun", ScenePack::Light::DIRECTIONAL, 0));

    EXPECT_EQ(point.GetD3DLight().Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(point.GetD3DLight().Range, 300.0f);
    EXPECT_FLOAT_EQ(point.GetD3DLight().Attenuation1, 0.01f);
    EXPECT_FLOAT_EQ(point.GetShaderRange(), 300.0f);
    // A point light drops the message's theta and keeps only range and attenuation.
    EXPECT_FLOAT_EQ(point.GetD3DLight().Theta, 0.0f);
    EXPECT_FLOAT_EQ(point.GetD3DLight().Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(point.GetD3DLight().Ambient.b, 0.1f);

    EXPECT_EQ(spot.GetD3DLight().Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(spot.GetD3DLight().Theta, 0.5f);
    EXPECT_FLOAT_EQ(spot.GetD3DLight().Phi, 1.0f);
    EXPECT_FLOAT_EQ(spot.GetD3DLight().Range, 300.0f);

    EXPECT_EQ(sun.GetD3DLight().Type, D3DLIGHT_DIRECTIONAL);
    // A directional light drops range and attenuation altogether.
    EXPECT_FLOAT_EQ(sun.GetD3DLight().Range, 0.0f);
    EXPECT_FLOAT_EQ(sun.GetShaderRange(), 0.0f);
    EXPECT_FLOAT_EQ(sun.GetD3DLight().Attenuation0, 0.0f);

    EXPECT_TRUE(point.IsObjectExcluded("Rock"));
    // Exclusion matches names case-sensitively.
    EXPECT_FALSE(point.IsObjectExcluded("rock"));
    EXPECT_FALSE(point.IsEnabled());
}

TEST_F(LightManagerTest, EightSlotsGoToTheFirstEightEnabledLights)
{
    for (int i = 0; i < 9; ++i)
        AddLight(LightMessage("Omni0" + std::to_string(i), ScenePack::Light::POINT, static_cast<float>(i)));
    m_Root.UpdateHierarchy();
    m_Manager.Update();

    EXPECT_EQ(GetRenderDevice()->GetLightManager(), &m_Manager);
    ASSERT_EQ(m_Manager.GetActiveLightCount(), 8u);
    for (DWORD i = 0; i < 8; ++i)
    {
        // Slots follow the order in which enabled lights were added, and each light's index equals
        // its slot.
        EXPECT_EQ(m_Lights[i]->GetIndex(), static_cast<int>(i));
        BOOL bEnabled = FALSE;
        ASSERT_EQ(m_Device->GetLightEnable(i, &bEnabled), D3D_OK);
        EXPECT_TRUE(bEnabled) << "slot " << i;
        D3DLIGHT9 onDevice;
        ASSERT_EQ(m_Device->GetLight(i, &onDevice), D3D_OK);
        EXPECT_FLOAT_EQ(onDevice.Position.x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(onDevice.Position.z, 100.0f);
    }
    // The ninth has no slot and is not active.
    EXPECT_EQ(m_Lights[8]->GetIndex(), -1);
    EXPECT_EQ(GetRenderDevice()->GetEnabledLightCount(), 8);

    // Lights shine along their negative z axis.
    const ILightManager::ActiveLight active = m_Manager.GetActiveLight(3);
    EXPECT_FLOAT_EQ(active.vWorldPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(active.vDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(active.fRange, 300.0f);
    EXPECT_EQ(m_Manager.GetActiveLight(8).fRange, 0.0f);

    // Disabling one frees its slot for the ninth at the next update.
    m_Lights[2]->Disable();
    // Update compacts the slots. Lights 0, 1 and 3..8 take slots 0..7, so light 3 moves to 2 and
    // the ninth light gets 7. The disabled light still reports its old index 2 until
    // UpdateLightIndices resets it to -1.
    m_Manager.Update();
    EXPECT_EQ(m_Manager.GetActiveLightCount(), 8u);
    EXPECT_EQ(m_Lights[2]->GetIndex(), 2);
    EXPECT_EQ(m_Lights[3]->GetIndex(), 2);
    EXPECT_EQ(m_Lights[8]->GetIndex(), 7);
    m_Manager.UpdateLightIndices();
    EXPECT_EQ(m_Lights[2]->GetIndex(), -1);
}

TEST_F(LightManagerTest, ALightTheDeviceRefusesIsLoggedAndLeftInactive)
{
    ScenePack::Light broken = LightMessage("Broken", ScenePack::Light::POINT, 1);
    // Direct3D refuses negative attenuation.
    broken.set_attenconst(-1.0f);
    AddLight(LightMessage("Omni01", ScenePack::Light::POINT, 0));
    AddLight(broken);
    AddLight(LightMessage("Omni03", ScenePack::Light::POINT, 2));
    m_Root.UpdateHierarchy();

    // The capture is opened before Update so that it catches the failure message.
    LogCapture log;
    m_Manager.Update();
    EXPECT_TRUE(log.Contains("FAILED to set light \"Broken\"")) << log.Text();
    // The refused light takes no slot, and the light after it moves up to slot 1.
    ASSERT_EQ(m_Manager.GetActiveLightCount(), 2u);
    EXPECT_EQ(m_Manager.GetActiveLights()[1], m_Lights[2].get());
    EXPECT_EQ(m_Lights[1]->GetIndex(), -1);
    EXPECT_EQ(m_Lights[2]->GetIndex(), 1);
    EXPECT_EQ(GetRenderDevice()->GetEnabledLightCount(), 2);
}

TEST_F(LightManagerTest, LightsSwitchTheirOwnSlotsAndLeaveTheDeviceWithTheManager)
{
    Light* pLight = AddLight(LightMessage("Omni01", ScenePack::Light::POINT, 0));
    m_Root.UpdateHierarchy();
    m_Manager.Update();
    // A light switches its own slot on the render device directly, without an Update.
    pLight->SetDeviceLightEnable(false);
    EXPECT_FALSE(GetRenderDevice()->IsLightEnabled(0));
    pLight->SetDeviceLightEnable(true);
    EXPECT_TRUE(GetRenderDevice()->IsLightEnabled(0));

    m_Manager.RemoveLight(pLight);
    // Removing a light drops the active count at once. After the next Update, slot 0 is off.
    EXPECT_EQ(m_Manager.GetActiveLightCount(), 0u);
    m_Manager.Update();
    EXPECT_FALSE(GetRenderDevice()->IsLightEnabled(0));
    {
        LightManager other;
        other.Update();
        EXPECT_EQ(GetRenderDevice()->GetLightManager(), &other);
    }
    // After the other manager is destroyed, the render device points at no manager, even though
    // m_Manager is still alive.
    EXPECT_EQ(GetRenderDevice()->GetLightManager(), nullptr);
}
