#pragma once
// The designer values of a particle system, read from the tuning tree under
// one prefix ("Plankton" in the product). Times in seconds, angles in
// radians, sizes as the quad's half-diagonal; "from" and "to" bound a
// random draw. A key missing from the tuning tree is created with 0, and
// the option then takes 0, not its default.

#include <string>

class TuningControl;

struct TParticleOptions
{
    TParticleOptions();

    // Binds each key (prefix + ".ParticleLifeTimeFrom" ...) to its field;
    // every binding sets the field at once from the tuning tree.
    void RegisterTuning(const std::string& prefix, TuningControl* pTuning);

    float m_fLifeTimeFrom;
    float m_fLifeTimeTo;
    float m_fStartTransparenceTime;
    float m_fEndTransparenceTime;
    float m_fMaxTransparence;
    // Stored only, like the size speeds, noise strength z and noise scale.
    float m_fAirDragCoefficient;
    float m_fAppearTimeFrom;
    float m_fAppearTimeTo;
    float m_fStartSizeFrom;
    float m_fStartSizeTo;
    float m_fSizeSpeedFrom;
    float m_fSizeSpeedTo;
    float m_fStartAngleFrom;
    float m_fStartAngleTo;
    float m_fAngleSpeedFrom;
    float m_fAngleSpeedTo;
    float m_fMoveSpeedFrom;
    float m_fMoveSpeedTo;
    float m_fNoiseMoveStrengthX;
    float m_fNoiseMoveStrengthY;
    float m_fNoiseMoveStrengthZ;
    float m_fNoiseMoveFrequency;
    float m_fNoiseMoveScale;
    // Edge of the cube around the camera in which the particles are shown.
    float m_fWindowWidth;
};
