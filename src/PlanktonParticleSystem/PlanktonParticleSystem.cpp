/*
 * Runs the plankton particles each frame. FrameMove takes the timer's frame time, emits new
 * particles within the renderer's limit, moves them all, draws, then erases the dead. The emitter
 * and every particle reach the options by pointer.
 */
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"

#include "Platform/Timer.h"
#include "Tuning/TuningControl.h"

PlanktonParticleSystem::PlanktonParticleSystem() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
    m_Emitter.SetOptions(&m_Options);
}

void PlanktonParticleSystem::RegisterTuning(const std::string& prefix, TuningControl* pTuning)
{
    m_Options.RegisterTuning(prefix, pTuning);
    pTuning->AddChangeHandler(prefix + ".EmitterAreaRadius", [this](float value) { m_Emitter.SetAreaRadius(value); });
    pTuning->AddChangeHandler(prefix + ".EmitterDispersionRadius",
                              [this](float value) { m_Emitter.SetDispersionRadius(value); });
}

void PlanktonParticleSystem::Update(float dt)
{
    // Particles are placed around the camera: without one there is nowhere.
    if (!GetParticleCamera())
        return;
    if (m_Emitter.GetSourceObject())
    {
        int count = m_Emitter.GetEmitCount(dt);
        // Starts are capped at the renderer's limit; when the store is already full, the count
        // drops to 0.
        const int room = CSmokeParticleRenderer::kMaxParticles - static_cast<int>(m_Particles.size());
        if (count > room)
            count = room > 0 ? room : 0;
        for (int i = 0; i < count; ++i)
        {
            TParticleStart start;
            m_Emitter.Emit(start);
            m_Particles.emplace_back();
            m_Particles.back().Init(start, &m_Options);
            // The renderer keeps this pointer, so the particle must stay at its address until
            // EraseDeadParticles drops it from the renderer.
            m_Renderer.AddParticle(&m_Particles.back());
        }
    }
    // New particles move once in the frame they start.
    for (TParticle& particle : m_Particles)
        particle.Update(dt);
}

void PlanktonParticleSystem::FrameMove()
{
    Update(static_cast<float>(m_Timer.GetFrameDelta()));
    m_Renderer.Render();
    EraseDeadParticles();
}

void PlanktonParticleSystem::EraseDeadParticles()
{
    // Normally the draw has dropped them already; a frame that did not draw
    // must not leave the renderer pointing at erased particles.
    m_Renderer.DropDeadParticles();
    m_Particles.remove_if([](const TParticle& particle) { return particle.IsDead(); });
}
