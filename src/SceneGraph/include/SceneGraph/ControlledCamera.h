#pragma once
// The process-wide free-flight camera steered with keyboard and mouse: arrow
// keys (or W A S D R F), mouse look with the left button, orbiting the
// selected object with the middle button, panning with the right button,
// the wheel, and ten saved views on the digit keys (Ctrl saves, Shift
// clears, the digit alone restores) kept in "ControlledCameraStates.bin".
//
//   CControlledCamera* pFree = CControlledCamera::GetInstance(pScene->m_pCurrentCamera);
//   pFree->SetWindow(hWnd);        // the cursor must lie in it; none = always
//   pScene->m_pCurrentCamera = pFree;
//
// The camera keeps its pose in a frame of its own with y up (eye and
// orientation); the view and the node's world position exchange y and z.
// Input is polled by a 20 ms window-less timer that the singleton owns (its
// callback runs from the message loop); directly built cameras have none
// and are driven by calling HandleInput. Main thread only.

#include "SceneGraph/Camera.h"
#include "SceneGraph/CameraStates.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

class ICameraInput;

class CControlledCamera : public Camera
{
public:
    static constexpr int kStateSlots = 10;
    static constexpr const char* kStateFileName = "ControlledCameraStates.bin";

    // Persisting cameras write the state file when destroyed.
    explicit CControlledCamera(bool bPersistStates = true);
    ~CControlledCamera() override;

    // The one interactive camera. On first use it reads the state file from
    // the working folder, starts from saved view 1, else from the given
    // camera's view (which may be null), and starts its input timer. Every
    // call gives the same object.
    static CControlledCamera* GetInstance(Camera* pCurrent);
    // Destroys the previous singleton (its timer stops, it saves its states
    // when it persists) and gives the new one (null allowed) its timer.
    static void SetInstance(CControlledCamera* pCamera);
    static bool HasInstance() { return s_pInstance != nullptr; }

    // The eye; (x, z, y) with SwizzleYZ.
    D3DXVECTOR3 GetWorldPosition() const override;
    // Sets the eye as given, no exchange.
    void SetPosition(float x, float y, float z) override;
    void UpdateView() override;

    // One input tick.
    virtual void HandleInput();
    // Whether the camera consumes this key or mouse button.
    virtual bool IsControlKey(int nKey);
    virtual void GetRotationAngles(float* pPitch, float* pYaw) const;

    // Slots 0..9; other numbers are ignored. Restoring an empty slot does
    // nothing, nor does a damaged one (logged); a restored FOV takes effect
    // at the next projection rebuild.
    virtual void RestoreState(int nSlot);
    virtual void SaveState(int nSlot);
    void ClearState(int nSlot);
    const TCameraState& GetState(int nSlot) const { return m_States[nSlot]; }
    // Whole records only, up to ten; a missing file reads nothing.
    void LoadStates(const char* szPath);
    // All ten records; a file that cannot be opened is skipped.
    void SaveStates(const char* szPath) const;

    void SetOrientation(const D3DXMATRIX& orientation);
    const D3DXMATRIX& GetOrientation() const { return m_Orientation; }
    const D3DXVECTOR3& GetEye() const { return m_Eye; }
    void SetRotationAngles(float fPitch, float fYaw);
    // Only the first value (movement per tick) has an effect.
    void SetSpeeds(float fMove, float f2, float f3, float f4, float f5, float f6);
    float GetMoveSpeed() const { return m_fMoveSpeed; }
    // A disabled camera still follows the mouse totals but does not move;
    // either way a captured cursor is let go.
    void SetInputEnabled(bool bEnabled);
    void SetLetterKeys(bool bLetters) { m_bLetterKeys = bLetters; }
    // The window the cursor must lie in for the camera to move; with none
    // (the default) the cursor always counts as inside.
    void SetWindow(HWND hWnd) { m_hWnd = hWnd; }
    // Where keys, cursor and mouse are read (Win32 unless a test sets one).
    void SetInput(ICameraInput* pInput) { m_pInput = pInput; }

protected:
    // The centre of the middle-button orbit in the camera's y-up frame.
    virtual D3DXVECTOR3 GetOrbitCentre() const;
    // Down when any of the bits 0xF000 is set.
    bool IsKeyDown(int nKey) const;
    // The mouse motion since the previous tick (x, y, wheel), remembered
    // for the next one.
    void PollMouseMotion(int* pDelta);
    // Ctrl + digit saves, Shift + digit clears, a digit alone restores.
    void HandleDigitKeys();
    void StartInputTimer(TIMERPROC pfnTimer);
    // The keys every controlled camera claims (left button, Control, Caps
    // Lock, 255, the digits), the six letter keys in letter mode, the
    // movement keys outside it, and the keys it always claims besides.
    bool ClaimsKey(int nKey, std::initializer_list<int> movementKeys, std::initializer_list<int> otherKeys) const;
    // Whether the slot holds a view this camera can take: saved, and with
    // the values it uses sane (a damaged one is logged).
    bool CanRestore(int nSlot) const;
    // The values this camera takes from a saved view can make a view.
    virtual bool IsSaneView(const TCameraState& state) const;

    bool m_bPersistStates;
    D3DXVECTOR3 m_Eye = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXMATRIX m_Orientation;
    float m_fPitch = 0.0f;
    float m_fYaw = 0.0f;
    float m_fMoveSpeed = 40.0f;
    TCameraState m_States[kStateSlots];
    bool m_bLetterKeys = false;
    int m_LastMouse[4] = {0, 0, 0, 0};
    bool m_bInputDisabled = false;
    HWND m_hWnd = nullptr;
    bool m_bCursorCaptured = false;
    POINT m_SavedCursor = {0, 0};
    ICameraInput* m_pInput;

private:
    static void CALLBACK OnInputTimer(HWND hWnd, UINT uMsg, UINT_PTR nId, DWORD dwTime);
    // Saved view 1, else the given camera's view, else a wide default range.
    void TakeStartingPose(Camera* pCurrent);

    UINT_PTR m_nTimerId = 0;
    static inline CControlledCamera* s_pInstance = nullptr;
};

// A view matrix whose columns are the three axes, with the eye moved to the
// origin.
D3DXMATRIX ViewMatrixFromAxes(const D3DXVECTOR3& right, const D3DXVECTOR3& up, const D3DXVECTOR3& forward,
                              const D3DXVECTOR3& eye);
