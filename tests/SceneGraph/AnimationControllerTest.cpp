/*
 * Tests AnimationController, which keeps named frame ranges over an object's matrix, mesh or
 * skeletal keys and starts, stops, reschedules and reports on them. Each case adds animations by
 * name and starts one. It then sets the global debug timer to an absolute time with Reset and
 * updates either the object alone or the whole scene so the keys are evaluated. Finally it reads
 * positions or the controller's queries. The expected values imply that MatrixKeys objects step x
 * by 10 per key, one key per 1/30 s. The fixture at the end loads a real scene file onto a test
 * device for the mesh and skeletal cases.
 */
#include "SceneGraph/AnimationController.h"

#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneFormat/Scene.pb.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SkeletalAnimationModifierSSE.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"

#include "SkinMessages.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class AnimationControllerTest : public DebugTimerTest
{
protected:
    // Sets the timer to the absolute time t and updates the object under an identity parent so its
    // keys are evaluated. It returns the local x translation (_41), which is the value the keys
    // move.
    static float XAt(Object& object, float t)
    {
        GetGlobalTimer()->Reset(t);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        object.Update(identity);
        return object.GetLocalMatrix()._41;
    }
};
}

TEST_F(AnimationControllerTest, LengthsComeFromFramesAndSpeed)
{
    // Frames count at 30 per second here: the range 0 to 30 gives a length of 1 s.
    Object body(MatrixKeys("Body", 31));
    AnimationController controller;
    controller.AddMatrixAnimation("Swim", &body, 0, 30);
    controller.AddMatrixAnimation("Whole", &body, AnimationController::kStartOfAnimation,
                                  AnimationController::kEndOfAnimation);
    controller.AddMatrixAnimation("Swim", &body, 0, 3); // the first of a name wins
    EXPECT_NEAR(controller.GetAnimationLength("Swim"), 1.0f, 1e-5f);
    // The markers stand for the object's own times in the length too.
    EXPECT_NEAR(controller.GetAnimationLength("Whole"), 0.99f, 1e-5f);
    // Speed divides the length (1 s at speed 2 is 0.5 s), but the stored frame range stays 0 to
    // 30.
    controller.SetAnimationSpeed("Swim", 2.0f);
    EXPECT_NEAR(controller.GetAnimationLength("Swim"), 0.5f, 1e-5f);
    EXPECT_EQ(controller.FindAnimation("Swim")->nEndFrame, 30);
    EXPECT_EQ(controller.FindAnimation("Glide"), nullptr);

    // Log output is captured from here on, so only the unknown-name error is checked. An unknown
    // name gives a length of 0 rather than failing.
    LogCapture log;
    EXPECT_EQ(controller.GetAnimationLength("Glide"), 0.0f);
    EXPECT_TRUE(
        log.Contains("Error at function AnimationController::GetAnimationLength no animation with name \"Glide\".\n"));
}

TEST_F(AnimationControllerTest, StartsPlayAndReportProgress)
{
    Object body(MatrixKeys("Body", 4));
    AnimationController controller;
    controller.AddMatrixAnimation("Whole", &body, AnimationController::kStartOfAnimation,
                                  AnimationController::kEndOfAnimation);
    controller.AddMatrixAnimation("Tail", &body, 1, 3);
    // Nothing started by the controller yet: false, whatever the object does.
    body.StartAnimation(0.0f, 0, 99, 1.0f, -1, false, false);
    EXPECT_FALSE(controller.IsAnimationStarted("Whole"));
    EXPECT_FALSE(controller.IsAnyAnimationStarted());
    // The object's own run is stopped again before the controller starts anything.
    body.StopAnimation(false, true);

    // Start records the timer's current time, so GetStartTime reports 1.0 and progress is measured
    // from there.
    GetGlobalTimer()->Reset(1.0f);
    EXPECT_TRUE(controller.Start(0.0f, "Whole", 1, false, false));
    EXPECT_EQ(controller.GetCurrentAnimation(), controller.FindAnimation("Whole"));
    EXPECT_FLOAT_EQ(controller.GetStartTime(), 1.0f);
    // With four keys the range is 0 to 99 ms, so the whole animation lasts 0.099 s.
    EXPECT_NEAR(controller.GetLength(), 0.099f, 1e-6f);
    EXPECT_TRUE(controller.IsAnimationStarted("Whole"));
    EXPECT_TRUE(controller.IsAnyAnimationStarted());
    // The whole file range: 0 to 99 ms, keys at 0, 33, 67 and 100 ms.
    EXPECT_NEAR(XAt(body, 1.05f), 15.0f, 1e-3f);
    EXPECT_NEAR(controller.GetAnimationProgress("Whole"), 0.05f / 0.099f, 1e-4f);
    // One pass, then it rests on the range end.
    XAt(body, 1.2f);
    // Once the update at 1.2 s has passed the range end, the controller no longer counts Whole as
    // started and its progress reads 0.
    EXPECT_FALSE(controller.IsAnimationStarted("Whole"));
    EXPECT_EQ(controller.GetAnimationProgress("Whole"), 0.0f);

    // Frames 1 to 3, started a frame in.
    EXPECT_TRUE(controller.Start(1.0f / 30.0f, "Tail", -1, false, false));
    // The first argument is an offset into the range. Starting 1/30 s in puts the recorded start
    // time that far before the timer's 1.2 s.
    EXPECT_NEAR(controller.GetStartTime(), 1.2f - 1.0f / 30.0f, 1e-5f);
    // Range 33 to 100 ms; the timer starts at the offset.
    const float a = 1.0f / 30.0f + 0.0165f + 0.033f;
    EXPECT_NEAR(XAt(body, 1.2165f), 20.0f + 10.0f * (a - 0.067f) / 0.033f, 1e-3f);
}

TEST_F(AnimationControllerTest, StopFreezesAndSpeedResumes)
{
    Object body(MatrixKeys("Body", 4));
    Object fin(MatrixKeys("Fin", 4));
    body.AttachChild(&fin);
    AnimationController controller;
    controller.AddMatrixAnimation("Swim", &body, 0, 3);
    ASSERT_TRUE(controller.Start(0.0f, "Swim", -1, true, false));
    EXPECT_NEAR(XAt(body, 0.05f), 15.0f, 1e-3f);
    // Stop sets the speed to 0 instead of ending the run, so x holds at 15 from 0.05 s to 0.09 s.
    // The child Fin is reached as well, as its speed shows.
    controller.Stop("Swim");
    EXPECT_FLOAT_EQ(fin.GetAnimationSpeed(), 0.0f);
    EXPECT_NEAR(XAt(body, 0.09f), 15.0f, 1e-3f);
    // The running flag stayed: a new speed applies at once.
    EXPECT_TRUE(controller.IsAnimationStarted("Swim"));
    controller.SetAnimationSpeed("Swim", 1.0f);
    // Resuming at speed 1 from 0.09 s with 0.05 s already played puts the object at 0.07 s of file
    // time at 0.11 s. That is 3 ms past the 67 ms key.
    EXPECT_NEAR(XAt(body, 0.11f), 20.0f + 10.0f * (0.07f - 0.067f) / 0.033f, 1e-3f);
    EXPECT_FLOAT_EQ(fin.GetAnimationSpeed(), 1.0f);
}

TEST_F(AnimationControllerTest, BlendedStartsAndParameters)
{
    Object body(MatrixKeys("Body", 4));
    // Body starts at x 100, so there is a pose to blend away from.
    body.SetLocalMatrix(Translation(100, 0, 0));
    AnimationController controller;
    controller.AddMatrixAnimation("Swim", &body, 0, 3);

    AnimationParameters parameters;
    parameters.name = "Swim";
    parameters.fBlendTime = 0.5f;
    GetGlobalTimer()->Reset(2.0f);
    // StartWithParameters writes the timer's 2.0 back into fStartTime. A quarter second into the
    // 0.5 s blend, x reads 55.
    ASSERT_TRUE(controller.StartWithParameters(parameters));
    EXPECT_FLOAT_EQ(parameters.fStartTime, 2.0f);
    EXPECT_NEAR(XAt(body, 2.25f), 55.0f, 1e-3f);

    LogCapture log;
    // A default-built AnimationParameters is refused with the wrong-parameters error.
    AnimationParameters empty;
    EXPECT_FALSE(controller.StartWithParameters(empty));
    EXPECT_FALSE(controller.StartBlended(0.5f, "Glide", -1, 0.0f, false, false));
    EXPECT_FALSE(controller.Start(0.0f, "Glide", -1, false, false));
    controller.Stop("Glide");
    controller.SetAnimationSpeed("Glide", 1.0f);
    EXPECT_FALSE(controller.IsAnimationStarted("Glide"));
    // None of the failed calls replaced the current animation. Each of the six calls logged
    // exactly one line, in call order.
    EXPECT_EQ(controller.GetCurrentAnimation(), controller.FindAnimation("Swim"));
    const std::vector<std::string> expected = {
        "Error at function AnimationController::Start wrong animation parameters.",
        "Error at function AnimationController::StartBlended no animation with given name \"Glide\".",
        "Error at function AnimationController::Start no animation with given name \"Glide\".",
        "Error at function AnimationController::Stop no animation with given name \"Glide\".",
        "Error at function AnimationController::SetAnimationSpeed no animation with given name \"Glide\".",
        "ERROR: At function AnimationController::IsAnimationStarted trying to get status of unknown animation "
        "\"Glide\".",
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(AnimationControllerTest, ASceneFilesObjectsPlayThroughTheSceneWalk)
{
    // A lamp swinging along x under a still pivot, written as a scene file.
    ScenePack::Scene file;
    AddLight(file, "Pivot", nullptr, Translation(0, 0, 5));
    ScenePack::ObjectProperties* pLamp = AddLight(file, "Lamp", "Pivot", Translation(0, 0, 0))->mutable_object();
    // The lamp's range ends at 66 ms, and its keys at 33 and 66 ms put x at 10 and 20.
    pLamp->set_animtimeend(66);
    for (int i = 1; i < 3; ++i)
    {
        ScenePack::MatrixFrame* pFrame = pLamp->add_matrixframe();
        pFrame->set_time(33 * i);
        SetMatrix(pFrame->mutable_matrix(), Translation(10.0f * static_cast<float>(i), 0, 0));
    }
    TestSceneFolder folder;
    folder.Write("Swing.SSS", file);
    Scene scene(nullptr);
    ASSERT_TRUE(scene.LoadSceneFile("Swing.SSS", nullptr));
    Object* pLampObject = scene.GetObject("Lamp", Object::OBJECT_PLAIN);
    ASSERT_NE(pLampObject, nullptr);

    AnimationController controller;
    controller.AddMatrixAnimation("Swing", pLampObject, AnimationController::kStartOfAnimation,
                                  AnimationController::kEndOfAnimation);
    ASSERT_TRUE(controller.Start(0.0f, "Swing", -1, false, false));
    // The value at 0.0825 s equals the one at 0.0165 s, since past the 66 ms end the range plays
    // again from its start. The other frames follow the keys linearly: 5 at 16.5 ms and 15 at 50
    // ms.
    const std::pair<float, float> frames[] = {{0.0165f, 5.0f}, {0.05f, 15.0f}, {0.0825f, 5.0f}};
    for (const auto& frame : frames)
    {
        GetGlobalTimer()->Reset(frame.first);
        // Here the scene walk, not a direct Update, evaluates the keys. The pivot's z of 5 passes
        // down into the lamp's world position.
        scene.GetRoot()->UpdateHierarchy();
        const D3DXVECTOR3 position = pLampObject->GetWorldPosition();
        EXPECT_NEAR(position.x, frame.second, 1e-3f) << frame.first;
        EXPECT_FLOAT_EQ(position.z, 5.0f) << frame.first;
    }
}

namespace
{
// A scene with a skinned Body on Bone0 (and its child Bone1), and a Flag with mesh frames at 0,
// 0.5 and 1 s.
class AnimationControllerSceneTest : public AnimationControllerTest
{
protected:
    void SetUp() override
    {
        AnimationControllerTest::SetUp();
        ASSERT_TRUE(m_Device);
        // The scene is loaded while the test device is set, and TearDown frees the scene before
        // clearing the device again.
        GetRenderDevice()->SetDevice(m_Device.Get());
        AddMaterial(m_File, "Plain", "");
        AddGeomObject(m_File, "Bone0", nullptr, Translation(0, 1, 0));
        // Bone0 has no keys of its own; its child Bone1 has four.
        ScenePack::GeomObject* pBone1 = m_File.add_geomobject();
        *pBone1->mutable_object() = MatrixKeys("Bone1", 4);
        pBone1->mutable_object()->set_parentname("Bone0");
        pBone1->add_meshframe()->set_time(0);
        const std::vector<SkinVertex> vertices = {{{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {0, 0}},
                                                  {{0, 1, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {0, 0}},
                                                  {{0, 0, 1}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {0, 0}}};
        // Body's skin lists Bone0 as its only bone, and it stands at x 3 apart from the bone
        // chain.
        SetSkinMesh(AddGeomObject(m_File, "Body", nullptr, Translation(3, 0, 0))->add_mesh(), kSkinFvf, vertices,
                    {{"Bone0", 0}});
        ScenePack::GeomObject* pFlag = m_File.add_geomobject();
        SetObject(pFlag->mutable_object(), "Flag", nullptr, Translation(0, 0, 0));
        for (int k = 0; k < 3; ++k)
        {
            ScenePack::MeshFrame* pFrame = pFlag->add_meshframe();
            // Mesh frames at 0, 500 and 1000 ms give the flag a mesh range 1 s long. The last
            // argument of each quad differs per frame, so every frame has its own geometry.
            pFrame->set_time(500 * k);
            AddQuadMesh(pFrame, 0, 0, 1, 1, static_cast<float>(k), "Plain");
        }
        m_Folder.Write("Controller.SSS", m_File);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Controller.SSS", nullptr));
    }
    void TearDown() override
    {
        // The scene goes first, while the device it was built on is still set.
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        AnimationControllerTest::TearDown();
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
};
} // namespace

TEST_F(AnimationControllerSceneTest, MeshAnimationsResolveMarkersAndRefuseBlending)
{
    GeomObject* pFlag = m_pScene->GetGeomObject("Flag");
    pFlag->SetStatic(false);
    AnimationController controller;
    controller.AddMeshAnimation("Wave", pFlag, AnimationController::kStartOfAnimation,
                                AnimationController::kEndOfAnimation);
    controller.AddMatrixAnimation("Sway", pFlag, 0, 30);
    // The markers resolve to the flag's mesh range of 0 to 1000 ms, giving 1 s. The matrix
    // animation on the same object is kept as a separate record.
    EXPECT_FLOAT_EQ(1.0f, controller.GetAnimationLength("Wave"));
    EXPECT_FALSE(controller.IsAnimationStarted("Wave"));

    ASSERT_TRUE(controller.Start(0.0f, "Wave", -1, false, false));
    EXPECT_TRUE(controller.IsAnimationStarted("Wave"));
    GetGlobalTimer()->Reset(0.25f);
    // Progress follows the timer directly, with no update needed: 0.25 s into a 1 s range.
    EXPECT_NEAR(0.25f, controller.GetAnimationProgress("Wave"), 1e-5f);
    // Doubling the speed at 0.25 s makes the next 0.25 s of timer cover 0.5 s of animation.
    // Progress at 0.5 s is therefore 0.25 + 0.5 = 0.75.
    controller.SetAnimationSpeed("Wave", 2.0f);
    GetGlobalTimer()->Reset(0.5f);
    EXPECT_NEAR(0.75f, controller.GetAnimationProgress("Wave"), 1e-5f);

    LogCapture log;
    // Mesh animations never start blended. The refusal is logged, and Wave stays current.
    EXPECT_FALSE(controller.StartBlended(0.5f, "Wave", -1, 0.0f, false, false));
    EXPECT_TRUE(log.Contains("impossible to start mesh animation with blending"));
    EXPECT_EQ(controller.FindAnimation("Wave"), controller.GetCurrentAnimation());
    // Even with a matrix animation running on the same object, a blended mesh start is still
    // refused and leaves Sway current.
    ASSERT_TRUE(controller.Start(0.0f, "Sway", 1, false, false));
    EXPECT_FALSE(controller.StartBlended(0.5f, "Wave", -1, 0.0f, false, false));
    EXPECT_EQ(controller.FindAnimation("Sway"), controller.GetCurrentAnimation()) << "a refused start changes nothing";
}

TEST_F(AnimationControllerSceneTest, SkeletalAnimationsBindOneModifierPerSkinnedObjectUntilTheEnd)
{
    GeomObject* pBody = m_pScene->GetGeomObject("Body");
    Mesh* pMesh = pBody->GetMesh(0);
    {
        AnimationController controller;
        LogCapture log;
        // Bend and Curl share the skinned Body, so they share one binding and one modifier. The
        // two records with an unknown object or bone are logged and never added.
        controller.AddSkeletalAnimation("Bend", 0, 30, m_pScene.get(), "Bone0", "Body");
        controller.AddSkeletalAnimation("Curl", 30, 60, m_pScene.get(), "Bone0", "Body");
        controller.AddSkeletalAnimation("Lost", 0, 30, m_pScene.get(), "Bone0", "Nobody");
        controller.AddSkeletalAnimation("Stray", 0, 30, m_pScene.get(), "NoBone", "Body");
        EXPECT_TRUE(log.Contains("Error while adding animation no GeomObject with name \"Nobody\""));
        EXPECT_TRUE(log.Contains("Error while adding animation no object with name \"NoBone\""));
        EXPECT_EQ(nullptr, controller.FindAnimation("Lost"));
        EXPECT_EQ(nullptr, controller.FindAnimation("Stray"));
        ASSERT_NE(nullptr, controller.FindAnimation("Curl"));
        EXPECT_EQ(AnimationController::ANIMATION_SKELETAL, controller.FindAnimation("Curl")->nKind);
        // A skeletal record's object is the root bone Bone0, not the skinned mesh.
        EXPECT_EQ(m_pScene->GetGeomObject("Bone0"), controller.FindAnimation("Curl")->pObject);

        ASSERT_EQ(1u, controller.GetSkeletalBindings().size());
        SkeletalAnimationModifierSSE* pSkin = controller.GetSkeletalBindings()[0]->pModifier.get();
        EXPECT_EQ(1, pBody->GetModifierCount());
        EXPECT_EQ(pSkin, pBody->GetModifier(0));
        // While the binding exists, its modifier is Body's only modifier and culling of the mesh
        // is off.
        EXPECT_FALSE(pMesh->IsCullingEnabled());
        // SetSkinningIdentityWorld switches the bound modifier off for false and back on for true.
        controller.SetSkinningIdentityWorld(false);
        EXPECT_FALSE(pSkin->IsEnabled());
        controller.SetSkinningIdentityWorld(true);
        EXPECT_TRUE(pSkin->IsEnabled());
    }
    // Destroying the controller at the closing brace takes the modifier off Body and turns culling
    // back on.
    EXPECT_EQ(0, pBody->GetModifierCount());
    EXPECT_TRUE(pMesh->IsCullingEnabled());
}

// A skeletal animation runs while any of its bones does, even when the root
// bone has no keys: every form of the running test says so.
TEST_F(AnimationControllerSceneTest, SkeletalAnimationsRunWhileTheirBonesDo)
{
    AnimationController controller;
    controller.AddSkeletalAnimation("Bend", 0, 3, m_pScene.get(), "Bone0", "Body");
    Object* pRoot = m_pScene->GetGeomObject("Bone0");
    Object* pBone = m_pScene->GetGeomObject("Bone1");
    ASSERT_NE(nullptr, pBone);
    // Bone0 has no keys, so only Bone1 actually starts. Every check below must still count the
    // animation as running.
    ASSERT_TRUE(controller.Start(0.0f, "Bend", 1, true, false));
    ASSERT_FALSE(pRoot->IsAnimationStarted(false));
    ASSERT_TRUE(pBone->IsAnimationStarted(false));

    EXPECT_TRUE(controller.IsAnimationStarted("Bend"));
    EXPECT_TRUE(controller.IsRecordStarted(controller.FindAnimation("Bend"), true));
    EXPECT_TRUE(controller.IsAnyAnimationStarted());
    controller.SetAnimationSpeed("Bend", 2.0f);
    // The new speed reaches the keyed child bone, not only the root.
    EXPECT_FLOAT_EQ(2.0f, pBone->GetAnimationSpeed());
    // The root's own time stands at the start of the range.
    EXPECT_EQ(0.0f, controller.GetAnimationProgress("Bend"));

    // The one pass of 0.1 s at double speed is over.
    GetGlobalTimer()->Reset(0.2f);
    // The one pass lasts 0.1 s, or 0.05 s at double speed. A scene walk at 0.2 s lets Bone1 reach
    // its range end, after which the controller reports nothing running.
    m_pScene->GetRoot()->UpdateHierarchy();
    EXPECT_FALSE(controller.IsAnimationStarted("Bend"));
    EXPECT_FALSE(controller.IsAnyAnimationStarted());
}
