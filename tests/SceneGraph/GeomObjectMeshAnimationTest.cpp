/*
 * Tests the blending of a geometry object's mesh frames over time. SetUp writes a scene file with
 * a flag object that has three mesh frames and a rock that has none, then loads it. Each step
 * resets the debug global timer to a chosen time in seconds and calls ProcessAnimationEvents,
 * which writes the blend into the mesh's vertex buffer; the test reads that back as vertex 0's z.
 * The cases cover refused starts, finite loops with and without rewind, progress in a later range,
 * timed events across wraps, and clones that carry on their event state.
 */
#include "SceneGraph/GeomObject.h"

#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// A quad that frame k puts at height k.
void AddFrame(ScenePack::GeomObject* pObject, int timeMs, float height)
{
    // Frame times are in milliseconds, while the timer is reset in seconds.
    ScenePack::MeshFrame* pFrame = pObject->add_meshframe();
    pFrame->set_time(timeMs);
    AddQuadMesh(pFrame, 0, height, 1, height + 1, height, "Plain");
}

class GeomObjectMeshAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        StartDebugTimer();
        AddMaterial(m_File, "Plain", "");
        // Frames at 0, 0.5 and 1 s with the quad at heights 0, 2 and 3.
        ScenePack::GeomObject* pFlag = m_File.add_geomobject();
        SetObject(pFlag->mutable_object(), "Flag", nullptr, Translation(0, 0, 0));
        AddFrame(pFlag, 0, 0.0f);
        AddFrame(pFlag, 500, 2.0f);
        AddFrame(pFlag, 1000, 3.0f);
        // The rock gets a quad but no mesh frames, so starting an animation on it is refused.
        AddQuadMesh(AddGeomObject(m_File, "Rock", nullptr, Translation(0, 0, 0)), 0, 0, 1, 1, 0, "Plain");
        m_Folder.Write("Frames.SSS", m_File);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Frames.SSS", nullptr));
        m_pFlag = m_pScene->GetGeomObject("Flag");
        ASSERT_TRUE(m_pFlag);
        m_pFlag->SetStatic(false);
    }
    void TearDown() override
    {
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DeleteGlobalTimer();
    }

    // The z of vertex 0 of the object (the flag unless given) after a step at time t.
    float StepAt(float t, GeomObject* pObject = nullptr)
    {
        if (!pObject)
            pObject = m_pFlag;
        // A start stamps the timer's current time, so later resets measure elapsed time from that
        // moment.
        GetGlobalTimer()->Reset(t);
        pObject->ProcessAnimationEvents();
        const Mesh& mesh = *pObject->GetMesh(0);
        // Index 2 is the z of the first vertex, assuming the position comes first in the vertex
        // layout.
        return reinterpret_cast<const float*>(mesh.GetVertexBuffer()->GetData())[2];
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
    GeomObject* m_pFlag = nullptr;
};

TEST_F(GeomObjectMeshAnimationTest, StepsBlendTheFramesAroundTheTime)
{
    EXPECT_EQ(3, m_pFlag->GetMeshFrameCount());
    EXPECT_EQ(0, m_pFlag->GetFirstMeshFrameTime());
    EXPECT_EQ(1000, m_pFlag->GetLastMeshFrameTime());
    m_pFlag->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    EXPECT_TRUE(m_pFlag->IsMeshAnimationActive());
    // Blending rewrites the vertex buffer on every step, so the mesh is expected to be in dynamic
    // usage once the animation runs.
    EXPECT_TRUE(m_pFlag->GetMesh(0)->GetVertexBufferUsage() & D3DUSAGE_DYNAMIC);
    // 250 ms lies halfway between frame 0 (height 0) and frame 500 ms (height 2), which gives 1.
    // At 750 ms the blend lies halfway between 2 and 3, which gives 2.5.
    EXPECT_FLOAT_EQ(1.0f, StepAt(0.25f));
    EXPECT_FLOAT_EQ(2.5f, StepAt(0.75f));
    // Progress is the fraction of the 0 to 1000 ms range: 750 / 1000.
    EXPECT_NEAR(0.75f, m_pFlag->GetMeshAnimationProgress(), 1e-5f);
    EXPECT_EQ(0, m_pFlag->GetCurrentMeshFrameTime());
    // Endless: 1.25 s is 0.25 s into the second pass.
    EXPECT_FLOAT_EQ(1.0f, StepAt(1.25f));

    // Half speed from 0.5 s into the range.
    m_pFlag->StartMeshAnimation(0, 1000, 500, 0.5f, -1, false);
    // The start is stamped at 1.25 s, the timer's last time. At 1.75 s, 0.5 s at half speed is 250
    // ms past the 500 ms offset, so the blend is at 750 ms, which gives 2.5.
    EXPECT_FLOAT_EQ(2.5f, StepAt(1.75f));
}

TEST_F(GeomObjectMeshAnimationTest, StartsThatCannotRunAreIgnored)
{
    GeomObject* pRock = m_pScene->GetGeomObject("Rock");
    // The rock has no frames, an equal start and end is an empty range, and 800 to 200 runs
    // backwards. None of these starts the animation, and progress stays 0.
    EXPECT_EQ(0, pRock->GetMeshFrameCount());
    pRock->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    EXPECT_FALSE(pRock->IsMeshAnimationActive());
    m_pFlag->StartMeshAnimation(500, 500, 0, 1.0f, -1, false);
    EXPECT_FALSE(m_pFlag->IsMeshAnimationActive());
    m_pFlag->StartMeshAnimation(800, 200, 0, 1.0f, -1, false);
    EXPECT_FALSE(m_pFlag->IsMeshAnimationActive());
    EXPECT_EQ(0.0f, m_pFlag->GetMeshAnimationProgress());
}

TEST_F(GeomObjectMeshAnimationTest, FiniteLoopsEndAtTheEndOrRewound)
{
    struct Case
    {
        bool bRewind;
        float fHeldZ;
    };
    // Without rewind the mesh holds the last frame (height 3). With rewind it goes back to the
    // first frame (height 0).
    for (const Case& c : {Case{false, 3.0f}, Case{true, 0.0f}})
    {
        GetGlobalTimer()->Reset(0.0f);
        m_pFlag->StartMeshAnimation(0, 1000, 0, 1.0f, 2, c.bRewind);
        // Two passes of 1 s end at 2 s. At 1.5 s the second pass is still running.
        StepAt(1.5f);
        EXPECT_TRUE(m_pFlag->IsMeshAnimationActive());
        EXPECT_FLOAT_EQ(c.fHeldZ, StepAt(2.1f)) << c.bRewind;
        EXPECT_FALSE(m_pFlag->IsMeshAnimationActive());
        EXPECT_FLOAT_EQ(c.fHeldZ, StepAt(2.6f)) << "meshes keep the last blend";
    }
}

TEST_F(GeomObjectMeshAnimationTest, ProgressRunsFromTheStartOfALaterRange)
{
    // The start is stamped at timer 0, before the reset below.
    m_pFlag->StartMeshAnimation(500, 1000, 0, 1.0f, -1, false);
    GetGlobalTimer()->Reset(0.25f);
    // 250 ms into a 500 ms range is a progress of 0.5.
    EXPECT_NEAR(0.5f, m_pFlag->GetMeshAnimationProgress(), 1e-5f);
    // The blend is at 500 + 250 = 750 ms, halfway between heights 2 and 3.
    EXPECT_FLOAT_EQ(2.5f, StepAt(0.25f));
}

TEST_F(GeomObjectMeshAnimationTest, EventsFireWhenTheTimeCrossesThemAndWrapsPastThem)
{
    std::vector<std::pair<int, float>> fired;
    auto record = [&](int value, GeomObject* pObject, float fTime) {
        EXPECT_EQ(m_pFlag, pObject);
        fired.emplace_back(value, fTime);
    };
    m_pFlag->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    // The event at 0.0 s does not fire on the first step to 0.25 s; it only fires when a wrap
    // passes the start of the range.
    m_pFlag->AddAnimationEvent(0.0f, record, 1);
    m_pFlag->AddAnimationEvent(0.5f, record, 2);
    m_pFlag->AddAnimationEvent(0.5f, record, 3);
    m_pFlag->AddAnimationEvent(1.5f, record, 4); // outside the range

    StepAt(0.25f);
    EXPECT_TRUE(fired.empty());
    StepAt(0.6f);
    // Both events at 0.5 s fire in the order they were added.
    ASSERT_EQ(2u, fired.size());
    EXPECT_EQ(2, fired[0].first);
    EXPECT_EQ(3, fired[1].first);
    // The callback gets the time of the step (0.6 s), not the time of the event.
    EXPECT_NEAR(0.6f, fired[1].second, 1e-5f);
    fired.clear();
    StepAt(0.9f);
    EXPECT_TRUE(fired.empty());
    // Wrapped from 0.9 to 0.1: the event at the start of the range fires.
    StepAt(1.1f);
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ(1, fired[0].first);
}

// A clone plays on with the events and the time of the last one it passed.
TEST_F(GeomObjectMeshAnimationTest, ClonesKeepTheEventsAndWhereTheyStood)
{
    std::vector<std::pair<int, GeomObject*>> fired;
    auto record = [&](int value, GeomObject* pObject, float) { fired.emplace_back(value, pObject); };
    m_pFlag->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    m_pFlag->AddAnimationEvent(0.0f, record, 1);
    m_pFlag->AddAnimationEvent(0.5f, record, 2);
    // The step from 0 to 0.6 s passes only the event at 0.5 s.
    StepAt(0.6f);
    ASSERT_EQ(1u, fired.size());
    fired.clear();

    GeomObject* pClone = m_pFlag->Clone("_copy", m_pScene.get(), nullptr, false, true, true, false);
    ASSERT_NE(nullptr, pClone);
    StepAt(0.9f, pClone);
    EXPECT_TRUE(fired.empty()) << "the event at 0.5 s was passed before the copy";
    StepAt(1.1f, pClone);
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ(1, fired[0].first);
    // The callback receives the clone, not the object it was copied from.
    EXPECT_EQ(pClone, fired[0].second);
}
} // namespace
