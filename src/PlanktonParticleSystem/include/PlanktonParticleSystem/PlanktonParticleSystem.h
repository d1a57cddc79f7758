#pragma once
// Plankton specks drifting around the viewer: particles start at random
// intervals around the emitter's source object, move, spin and fade over
// their lifetime, and are shown wrapped into a cube that follows the
// particle camera (Particle.h), so the field never runs out as the camera
// travels.
//
//   system.GetEmitter().SetDirection(0, 0, -1);
//   system.GetEmitter().SetSourceObject(scene->GetObject("bb_Ray01"));
//   system.RegisterTuning("Plankton", pTuning);
//   SetParticleCamera(camera);
//   each frame: system.FrameMove();
//
// Update does nothing without a particle camera and starts nothing without
// a source object. At most CSmokeParticleRenderer::kMaxParticles particles
// live at once; starts beyond that are dropped. Main thread only.

#include "PlanktonParticleSystem/ObjectParticleEmitter.h"
#include "PlanktonParticleSystem/Particle.h"
#include "PlanktonParticleSystem/ParticleOptions.h"
#include "PlanktonParticleSystem/SmokeParticleRenderer.h"

#include "Platform/LocalTimer.h"

#include <list>
#include <string>

class TuningControl;

class PlanktonParticleSystem
{
public:
    PlanktonParticleSystem();
    PlanktonParticleSystem(const PlanktonParticleSystem&) = delete;
    PlanktonParticleSystem& operator=(const PlanktonParticleSystem&) = delete;

    // The options' keys, then prefix + ".EmitterAreaRadius" and
    // ".EmitterDispersionRadius" for the emitter.
    void RegisterTuning(const std::string& prefix, TuningControl* pTuning);
    // Starts the particles due and advances all of them.
    void Update(float dt);
    // One frame: Update by the system timer's frame delta, draw, then erase
    // the particles that died.
    void FrameMove();
    // After the renderer has drawn (and let go of the dead ones).
    void EraseDeadParticles();

    CObjectParticleEmitter& GetEmitter() { return m_Emitter; }
    CSmokeParticleRenderer& GetRenderer() { return m_Renderer; }
    CTimer& GetTimer() { return m_Timer; }
    TParticleOptions& GetOptions() { return m_Options; }
    const std::list<TParticle>& GetParticles() const { return m_Particles; }

private:
    std::list<TParticle> m_Particles;
    CSmokeParticleRenderer m_Renderer;
    CObjectParticleEmitter m_Emitter;
    CLocalTimer m_Timer;
    TParticleOptions m_Options;
};
