/*
 * Holds the plankton system's tunable values and binds each to a tuning key. The constructor gives
 * defaults that hold until a handler fires. RegisterTuning then ties every field, under the given
 * prefix, to a handler that overwrites it on change. The emitter and particles that read these
 * fields see new values on their next use.
 */
#include "PlanktonParticleSystem/ParticleOptions.h"

#include "Tuning/TuningControl.h"

// With these defaults a start comes every 0.01 to 0.02 s (50 to 100 a second), each particle lives
// 2 s with 0.5 s fades at both ends, and particles wrap in a cube of edge 1000.
TParticleOptions::TParticleOptions()
    : m_fLifeTimeFrom(2.0f), m_fLifeTimeTo(2.0f), m_fStartTransparenceTime(0.5f), m_fEndTransparenceTime(0.5f),
      m_fMaxTransparence(1.0f), m_fAirDragCoefficient(0.3f), m_fAppearTimeFrom(0.01f), m_fAppearTimeTo(0.02f),
      m_fStartSizeFrom(0.5f), m_fStartSizeTo(1.0f), m_fSizeSpeedFrom(0.0f), m_fSizeSpeedTo(0.5f),
      m_fStartAngleFrom(0.0f), m_fStartAngleTo(6.2831855f), m_fAngleSpeedFrom(-2.0f), m_fAngleSpeedTo(2.0f),
      m_fMoveSpeedFrom(2.0f), m_fMoveSpeedTo(5.0f), m_fNoiseMoveStrengthX(0.0f), m_fNoiseMoveStrengthY(0.0f),
      m_fNoiseMoveStrengthZ(0.0f), m_fNoiseMoveFrequency(0.0f), m_fNoiseMoveScale(0.0f), m_fWindowWidth(1000.0f)
{
}

void TParticleOptions::RegisterTuning(const std::string& prefix, TuningControl* pTuning)
{
    // One row per key: the suffix added to the prefix and the field it writes, held as a pointer
    // to member so that one loop serves them all.
    const struct
    {
        const char* key;
        float TParticleOptions::*field;
    } bindings[] = {
        {".ParticleLifeTimeFrom", &TParticleOptions::m_fLifeTimeFrom},
        {".ParticleLifeTimeTo", &TParticleOptions::m_fLifeTimeTo},
        {".ParticleStartTransparenceTime", &TParticleOptions::m_fStartTransparenceTime},
        {".ParticleEndTransparenceTime", &TParticleOptions::m_fEndTransparenceTime},
        {".ParticleMaxTransparence", &TParticleOptions::m_fMaxTransparence},
        {".AirDragCoefficient", &TParticleOptions::m_fAirDragCoefficient},
        {".ParticleAppearTimeFrom", &TParticleOptions::m_fAppearTimeFrom},
        {".ParticleAppearTimeTo", &TParticleOptions::m_fAppearTimeTo},
        {".ParticleStartSizeFrom", &TParticleOptions::m_fStartSizeFrom},
        {".ParticleStartSizeTo", &TParticleOptions::m_fStartSizeTo},
        {".ParticleSizeSpeedFrom", &TParticleOptions::m_fSizeSpeedFrom},
        {".ParticleSizeSpeedTo", &TParticleOptions::m_fSizeSpeedTo},
        {".ParticleStartAngleFrom", &TParticleOptions::m_fStartAngleFrom},
        {".ParticleStartAngleTo", &TParticleOptions::m_fStartAngleTo},
        {".ParticleAngleSpeedFrom", &TParticleOptions::m_fAngleSpeedFrom},
        {".ParticleAngleSpeedTo", &TParticleOptions::m_fAngleSpeedTo},
        {".ParticleMoveSpeedFrom", &TParticleOptions::m_fMoveSpeedFrom},
        {".ParticleMoveSpeedTo", &TParticleOptions::m_fMoveSpeedTo},
        {".ParticleNoiseMoveStrength_x", &TParticleOptions::m_fNoiseMoveStrengthX},
        {".ParticleNoiseMoveStrength_y", &TParticleOptions::m_fNoiseMoveStrengthY},
        {".ParticleNoiseMoveStrength_z", &TParticleOptions::m_fNoiseMoveStrengthZ},
        {".ParticleNoiseMoveFrequency", &TParticleOptions::m_fNoiseMoveFrequency},
        {".ParticleNoiseMoveScale", &TParticleOptions::m_fNoiseMoveScale},
        {".WindowWidth", &TParticleOptions::m_fWindowWidth},
    };
    for (const auto& binding : bindings)
    {
        // The member pointer is copied into each handler; the handler also captures this, so the
        // options must outlive the tuning handlers.
        float TParticleOptions::*field = binding.field;
        pTuning->AddChangeHandler(prefix + binding.key, [this, field](float value) { this->*field = value; });
    }
}
