/*
 * Builds the fish flocks from the units scene: each model named Fish01, Fish02 and so on becomes a
 * flock of clones, and its tuning under "Boids.<model>." sets the flock's area, steering factors,
 * acceleration, scale and noise. The flocks are kept as pairs of flock and model name, and that
 * name rebuilds the tuning prefix whenever tuning is reapplied. InitFishFlocks adds the flocks,
 * applies tuning once and advances them once; ApplyFishFlockTuning runs again on every fish tuning
 * change, and UpdateFishFlocks runs each frame. The units scene must be loaded before any flock is
 * added.
 */
#include "Product/VelunarsApp.h"

#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"

#include "Boid.h"
#include "BoidsFlock.h"

#include <algorithm>
#include <climits>

namespace
{
// One fish count per graphics quality setting, read as NumBoids_1 to NumBoids_5 for settings 0 to
// 4.
constexpr int kQualityLevels = 5;
// The wing wave loops over the model's first thirty mesh frames.
constexpr float kWingWaveFrames = 30.0f;
const D3DXVECTOR3 kAreaPosition(0.0f, 0.0f, 100.0f);
const D3DXVECTOR3 kAreaDimension(200.0f, 200.0f, 100.0f);
// Noise keys without a default are created holding 0.
const D3DXVECTOR3 kNoNoise(0.0f, 0.0f, 0.0f);
// Bounds of the designer's counts: every fish is a clone of its model and
// steers against every other fish of its flock in each step.
const int kMostBoidsPerFlock = 255;
const int kMostFlockUpdates = 100;

// The three values name + ".x", ".y", ".z", created with the default's
// components when missing.
D3DXVECTOR3 ReadTuningVector(TuningControl& tuning, const std::string& name, const D3DXVECTOR3& defaultValue)
{
    // Components are read x, y, z, so each missing key is created in that order.
    return D3DXVECTOR3(*tuning.GetValuePtrWithDefault(name + ".x", defaultValue.x),
                       *tuning.GetValuePtrWithDefault(name + ".y", defaultValue.y),
                       *tuning.GetValuePtrWithDefault(name + ".z", defaultValue.z));
}

// One flock-wide setter taken by member pointer, with the default written into a missing key.
struct TSetToAllKey
{
    const char* name;
    float fDefault;
    void (CBoidsFlock::*set)(float);
};

// In the order the flock takes them.
const TSetToAllKey kSetToAllKeys[] = {
    {"CenterOfMassFactor", 0.8f, &CBoidsFlock::SetToAllCenterOfMassFactor},
    {"FlockSpeedFactor", 1.0f, &CBoidsFlock::SetToAllFlockSpeedFactor},
    {"CollisionFactor", 0.7f, &CBoidsFlock::SetToAllCollisionFactor},
    {"CollisionCheckRadius", 30.0f, &CBoidsFlock::SetToAllCollisionCheckRadius},
    {"AreaDimensionsFactor", 1.0f, &CBoidsFlock::SetToAllAreaDimensionsFactor},
    {"FlockDirectionFactor", 0.5f, &CBoidsFlock::SetToAllFlockDirectionFactor},
    {"FlockDirectionCheckRadius", 50.0f, &CBoidsFlock::SetToAllFlockDirectionCheckRadius},
    {"ZAxizMovementFactor", 1.0f, &CBoidsFlock::SetToAllZAxizMovementFactor},
    {"ObstacleCheckDistance", 1.0f, &CBoidsFlock::SetToAllObstacleCheckDistance},
    {"ObstacleCorrectionFactor", 30.0f, &CBoidsFlock::SetToAllObstacleCorrectionFactor},
    {"Speed", 10.0f, &CBoidsFlock::SetToAllSpeed},
};
}

void CVelunarsApp::InitFishFlocks()
{
    // Stops at the first missing model, so Fish01 and Fish03 without Fish02 give one flock; the
    // last attempt always logs the missing name.
    for (int n = 1; AddFishFlock(FormatString("Fish%02i", n)); ++n)
    {
    }
    ApplyFishFlockTuning();
    UpdateFishFlocks();
}

bool CVelunarsApp::AddFishFlock(const std::string& modelName)
{
    Scene* pScene = m_pUnitsScene.get();
    GeomObject* pModel = pScene->GetGeomObject(modelName);
    if (!pModel)
    {
        LogPrintf(&g_MainLog, "Error while generating boids. no instance with name '%s'.\n", modelName.c_str());
        return false;
    }
    // The flock is added before any fish, so a model with no fish still keeps an empty flock.
    m_FishFlocks.emplace_back(std::make_unique<CBoidsFlock>(pScene), modelName);
    CBoidsFlock& flock = *m_FishFlocks.back().first;

    const std::string prefix = "Boids." + modelName + ".";
    flock.SetAreaPosition(ReadTuningVector(m_Tuning, prefix + "AreaPosition", kAreaPosition));
    flock.SetAreaDimension(ReadTuningVector(m_Tuning, prefix + "AreaDimension", kAreaDimension));
    // All five counts are read so that every quality key exists, though only one is used.
    float counts[kQualityLevels];
    for (int q = 0; q < kQualityLevels; ++q)
        counts[q] = *m_Tuning.GetValuePtrWithDefault(prefix + FormatString("NumBoids_%d", q + 1), 10.0f);
    const int quality = GetIntSetting("GraphicsQuality");
    // A quality outside 0 to 4 gives no fish; otherwise the count is held within 0 to 255.
    const int count =
        quality >= 0 && quality < kQualityLevels ? TruncateToRange(counts[quality], 0, kMostBoidsPerFlock) : 0;

    const float wingMin = std::max(0.0f, *m_Tuning.GetValuePtrWithDefault(prefix + "WingWaveSpeed.Min", 1.0f));
    float wingMax = *m_Tuning.GetValuePtrWithDefault(prefix + "WingWaveSpeed.Max", 1.0f);
    // A max below the min is raised just past it: min 2 and max 1 give 2.01.
    if (wingMax < wingMin)
        wingMax = wingMin + 0.01f;
    // The loop length is thirty frame intervals times 1000: an interval of 0.04 gives 1200.
    const unsigned wingWaveMs =
        static_cast<unsigned>(TruncateToRange(pModel->GetFrameInterval() * 1000.0f * kWingWaveFrames, 0, INT_MAX));

    for (int k = 0; k < count; ++k)
    {
        // Clone suffixes start at Boid_02.
        const std::string postfix = FormatString("Boid_%02i", k + 2);
        // Every fish waves at its own speed, so each clone blends its own
        // vertex buffers.
        pModel->Clone(postfix, pScene, pScene->GetRoot(), true, true, true, true);
        GeomObject* pClone = pScene->GetGeomObject(modelName + postfix);
        Object* pDummy = pScene->GetObject(modelName + postfix, Object::OBJECT_PLAIN);
        // A clone missing its mesh or its plain object is skipped, so a flock can hold fewer fish
        // than its count.
        if (!pClone || !pDummy)
            continue;
        CBoid* pBoid = flock.AddBoid(pClone, pDummy);
        // Each fish gets its own random wave speed between the min and max.
        pClone->StartMeshAnimation(0, wingWaveMs, 0, RandomFloat(wingMin, wingMax), -1, false);
        const float r1 = RandomFloat(0.0f, 1.0f);
        const float r2 = RandomFloat(0.0f, 1.0f);
        // The heading is random in x and y within -1 to 1, with a small fixed z.
        pBoid->SetHeading(D3DXVECTOR3(2.0f * r2 - 1.0f, 2.0f * r1 - 1.0f, 0.1f));
    }
    // The model itself is hidden once cloned; only its clones swim.
    pModel->SetVisible(false, true);
    return true;
}

void CVelunarsApp::ApplyFishFlockTuning()
{
    for (auto& record : m_FishFlocks)
    {
        CBoidsFlock& flock = *record.first;
        const std::string prefix = "Boids." + record.second + ".";
        flock.SetUsageSmoothedUpdate(*m_Tuning.GetValuePtr(prefix + "SetUsageSmoothedUpdate") > 0.0f);
        flock.SetMaxUpdateDelta(*m_Tuning.GetValuePtr(prefix + "MaxUpdateDelta"));
        // The update count is held within 1 to 100.
        flock.SetMaxUpdates(TruncateToRange(*m_Tuning.GetValuePtr(prefix + "MaxUpdates"), 1, kMostFlockUpdates));

        const std::string all = prefix + "SetToAll.";
        for (const TSetToAllKey& key : kSetToAllKeys)
            (flock.*key.set)(*m_Tuning.GetValuePtrWithDefault(all + key.name, key.fDefault));
        const std::string speed = all + "Acceleration.";
        const float acceleration = *m_Tuning.GetValuePtrWithDefault(speed + "Acceleration", 5.0f);
        const float accelerationTimeMin = *m_Tuning.GetValuePtrWithDefault(speed + "AccelerationTimeMin", 1.0f);
        const float accelerationTimeMax = *m_Tuning.GetValuePtrWithDefault(speed + "AccelerationTimeMax", 2.0f);
        const float deceleration = *m_Tuning.GetValuePtrWithDefault(speed + "Deceleration", 2.0f);
        const float decelerationTimeMin = *m_Tuning.GetValuePtrWithDefault(speed + "DecelerationTimeMin", 6.0f);
        const float decelerationTimeMax = *m_Tuning.GetValuePtrWithDefault(speed + "DecelerationTimeMax", 8.0f);
        const float minSpeed = *m_Tuning.GetValuePtrWithDefault(speed + "MinSpeed", 10.0f);
        const float maxSpeed = *m_Tuning.GetValuePtrWithDefault(speed + "MaxSpeed", 30.0f);
        // The setter takes each maximum before its minimum, for both times and speeds.
        flock.SetToAllAcceleration(acceleration, accelerationTimeMax, accelerationTimeMin, deceleration,
                                   decelerationTimeMax, decelerationTimeMin, maxSpeed, minSpeed);
        flock.SetToAllScale(*m_Tuning.GetValuePtrWithDefault(all + "ScaleMin", 3.0f),
                            *m_Tuning.GetValuePtrWithDefault(all + "ScaleMax", 5.0f));

        // Area position and size are set again here so that their edits reach an existing flock.
        flock.SetAreaPosition(ReadTuningVector(m_Tuning, prefix + "AreaPosition", kAreaPosition));
        flock.SetAreaDimension(ReadTuningVector(m_Tuning, prefix + "AreaDimension", kAreaDimension));
        // Noise keys default to 0, which leaves the fish without noise until tuned.
        flock.SetToAllNoiseScale(ReadTuningVector(m_Tuning, prefix + "Noise.Scale", kNoNoise));
        flock.SetToAllNoiseFrequency(ReadTuningVector(m_Tuning, prefix + "Noise.Frequency", kNoNoise));
        flock.EnableNoiseForAll();
    }
}

void CVelunarsApp::UpdateFishFlocks()
{
    for (auto& record : m_FishFlocks)
    {
        CBoidsFlock& flock = *record.first;
        // Each flock steps once per call; the draws below only show its area and obstacles.
        flock.AdvanceTime();
        // Read every frame, so the editor switches the views at once.
        const std::string prefix = "Boids." + record.second + ".";
        if (*m_Tuning.GetValuePtr(prefix + "RenderAreaBoundingBox") > 0.0f)
            flock.DrawArea();
        if (*m_Tuning.GetValuePtr(prefix + "DrawObstacles") > 0.0f)
            flock.DrawObstacles();
    }
}
