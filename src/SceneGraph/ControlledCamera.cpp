/*
 * A free-flying camera moved by keyboard and mouse. GetInstance builds the shared instance, loads
 * its saved view slots and picks a starting pose. SetInstance installs it and starts a 20 ms Win32
 * timer whose callback runs HandleInput on whichever instance is current. HandleInput turns key
 * states and mouse deltas from ICameraInput into changes to m_Orientation and m_Eye, and
 * UpdateView turns those into the view matrix. The eye and orientation live in a y-up frame while
 * the scene is z-up, so positions crossing between them swap y and z.
 */
#include "SceneGraph/ControlledCamera.h"

#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/ObjectInformationManager.h"

#include "CameraInput.h"
#include "SceneGraph/VectorValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr float kLookSpeed = 0.002f;
constexpr float kSlowFactor = 0.2f;
constexpr float kPanFactor = 0.3f;
constexpr float kWheelFactor = 0.05f;
// Mouse look stops this far (radians) from straight up and straight down.
constexpr float kPoleMargin = 0.01f;
// Pi minus kPoleMargin: the largest angle from straight up that mouse look allows.
constexpr float kPoleLimit = 3.1315928f;
constexpr UINT kInputTimerMs = 20;

struct TKeyBindings
{
    int left, right, forward, back, up, down;
};
constexpr TKeyBindings kArrowKeys = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_END, VK_INSERT};
constexpr TKeyBindings kLetterKeys = {'A', 'D', 'W', 'S', 'R', 'F'};

// The horizontal axis at right angles to a viewing direction.
D3DXVECTOR3 SideAxis(const D3DXVECTOR3& forward)
{
    // At right angles to forward with no vertical part, since the dot product is f.x*f.z - f.z*f.x
    // = 0. Example: forward (0,0,1) gives (1,0,0).
    return Normalised(D3DXVECTOR3(forward.z, 0.0f, -forward.x));
}

// The camera's y-up frame and the scene's z-up frame differ by y and z.
D3DXMATRIX ExchangeYZ()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Swapping rows and columns 2 and 3 of the identity exchanges y and z, so the matrix is its
    // own inverse.
    m._22 = 0.0f;
    m._23 = 1.0f;
    m._32 = 1.0f;
    m._33 = 0.0f;
    return m;
}
}

CControlledCamera::CControlledCamera(bool bPersistStates)
    : Camera("ControlledCamera"), m_bPersistStates(bPersistStates), m_pInput(GetWin32CameraInput())
{
    D3DXMatrixIdentity(&m_Orientation);
    std::memset(m_States, 0, sizeof(m_States));
    m_fFOV = 1.0471976f;
    m_fNear = 2.0f;
    m_fFar = 70000.0f;
    UpdateProjection();
}

CControlledCamera::~CControlledCamera()
{
    if (m_nTimerId)
        KillTimer(nullptr, m_nTimerId);
    if (s_pInstance == this)
        s_pInstance = nullptr;
    if (m_bPersistStates)
        SaveStates(kStateFileName);
}

CControlledCamera* CControlledCamera::GetInstance(Camera* pCurrent)
{
    if (!s_pInstance)
    {
        CControlledCamera* pCamera = new CControlledCamera(true);
        pCamera->LoadStates(kStateFileName);
        pCamera->TakeStartingPose(pCurrent);
        SetInstance(pCamera);
    }
    return s_pInstance;
}

void CControlledCamera::SetInstance(CControlledCamera* pCamera)
{
    // The function-local static is built on the first call. At static destruction it deletes
    // whichever instance is then installed, which kills that instance's timer and saves its slots.
    struct CExitDeleter
    {
        ~CExitDeleter() { SetInstance(nullptr); }
    };
    static CExitDeleter s_Deleter;

    CControlledCamera* pOld = s_pInstance;
    if (pOld == pCamera)
        return;
    // The new pointer is stored before the old camera is deleted, so the old destructor's
    // s_pInstance check leaves it in place. Passing nullptr deletes the current camera and leaves
    // none.
    s_pInstance = pCamera;
    delete pOld;
    if (pCamera && !pCamera->m_nTimerId)
        pCamera->StartInputTimer(OnInputTimer);
}

void CALLBACK CControlledCamera::OnInputTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_pInstance)
        s_pInstance->HandleInput();
}

void CControlledCamera::StartInputTimer(TIMERPROC pfnTimer)
{
    m_nTimerId = SetTimer(nullptr, 0, kInputTimerMs, pfnTimer);
}

void CControlledCamera::TakeStartingPose(Camera* pCurrent)
{
    // Three sources are tried in order: saved slot 1 when CanRestore accepts it, then the current
    // camera's matrices, then fixed near and far planes.
    const TCameraState& saved = m_States[1];
    if (CanRestore(1))
    {
        std::memcpy(&m_Orientation, saved.orientation, sizeof(m_Orientation));
        UpdateView();
        SetPosition(saved.eye[0], saved.eye[1], saved.eye[2]);
        if (saved.fov > 0.0f)
            m_fFOV = saved.fov;
        m_fMoveSpeed = m_fFar * 0.0025f;
        return;
    }
    if (pCurrent)
    {
        pCurrent->UpdateView();
        m_Projection = pCurrent->GetProjectionMatrix();
        const D3DXMATRIX& m = pCurrent->GetWorldMatrix();
        // The translation row of the world matrix, with y and z swapped into the camera's y-up
        // frame.
        m_Eye = D3DXVECTOR3(m._41, m._43, m._42);
        float a = 0.0f, b = 0.0f;
        // Angles are read from the rotation part. When _13 is at or beyond plus or minus 1 the two
        // angles cannot be separated, so b stays 0 and a takes the whole rotation from _21 and
        // _22.
        if (m._13 > -1.0f && m._13 < 1.0f)
        {
            a = atan2f(-m._23, m._33);
            b = atan2f(-m._12, m._11);
        }
        else if (m._13 <= -1.0f)
            a = -atan2f(m._21, m._22);
        else
            a = atan2f(m._21, m._22);
        UpdateView();
        m_fPitch = a + kHalfPi;
        m_fYaw = b;
        // The copied projection stays in effect until the next rebuild.
        m_fNear = -m_Projection._43 / m_Projection._33;
        m_fFar = m_Projection._33 * m_fNear / (m_Projection._33 - 1.0f);
        m_fMoveSpeed = m_fFar * 0.005f;
        return;
    }
    SetNearPlane(100.0f);
    SetFarPlane(260000.0f);
}

D3DXVECTOR3 CControlledCamera::GetWorldPosition() const
{
    if (m_bSwizzleYZ)
        return D3DXVECTOR3(m_Eye.x, m_Eye.z, m_Eye.y);
    return m_Eye;
}

void CControlledCamera::SetPosition(float x, float y, float z)
{
    m_Eye = D3DXVECTOR3(x, y, z);
}

void CControlledCamera::UpdateView()
{
    StepFOVTransition();
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, m_Eye.x, m_Eye.y, m_Eye.z);
    const D3DXMATRIX pose = m_Orientation * translation * ExchangeYZ();
    D3DXMatrixInverse(&m_View, nullptr, &pose);
    if (m_bMirrorMode)
        m_View = m_Reflection * m_View * m_MirrorScale;
    // Columns 1 and 2 of the view matrix hold the camera's right and up axes in world terms.
    m_Up = D3DXVECTOR3(m_View._12, m_View._22, m_View._32);
    m_Right = D3DXVECTOR3(m_View._11, m_View._21, m_View._31);
    // Scene code reading the node's position sees the eye in the scene's frame.
    D3DXMatrixTranslation(&m_WorldMatrix, m_Eye.x, m_Eye.z, m_Eye.y);
}

bool CControlledCamera::IsKeyDown(int nKey) const
{
    // Any of the four high bits counts as held, as the ICameraInput contract states.
    return (m_pInput->GetKeyState(nKey) & 0xF000) != 0;
}

void CControlledCamera::PollMouseMotion(int* pDelta)
{
    const int* pTotals = m_pInput->PollMouse();
    // Deltas cover x, y and the wheel. All four totals are kept, so the next poll measures from
    // here.
    for (int i = 0; i < 3; ++i)
        pDelta[i] = pTotals[i] - m_LastMouse[i];
    std::copy(pTotals, pTotals + 4, m_LastMouse);
}

D3DXVECTOR3 CControlledCamera::GetOrbitCentre() const
{
    const GeomObject* pSelected = GetObjectInformationManager()->GetSelected();
    if (!pSelected)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 at = pSelected->GetWorldPosition();
    return D3DXVECTOR3(at.x, at.z, at.y);
}

void CControlledCamera::HandleInput()
{
    POINT cursor = {0, 0};
    m_pInput->GetCursorPos(&cursor);
    // Without a window, or when its rectangle cannot be read, the cursor
    // counts as inside.
    RECT rect;
    if (m_hWnd && m_pInput->GetWindowRect(m_hWnd, &rect) &&
        (cursor.x < rect.left || cursor.x > rect.right || cursor.y < rect.top || cursor.y > rect.bottom))
    {
        // Polling while the cursor is outside keeps m_LastMouse current, so motion made outside is
        // not applied as one jump on return.
        const int* pTotals = m_pInput->PollMouse();
        std::copy(pTotals, pTotals + 4, m_LastMouse);
        return;
    }

    const TKeyBindings& keys = m_bLetterKeys ? kLetterKeys : kArrowKeys;
    const bool bLeft = IsKeyDown(keys.left), bRight = IsKeyDown(keys.right);
    const bool bForward = IsKeyDown(keys.forward), bBack = IsKeyDown(keys.back);
    const bool bUp = IsKeyDown(keys.up), bDown = IsKeyDown(keys.down);
    float speed = m_fMoveSpeed;
    // The mask 0x0F includes the toggle bit, so while Caps Lock is on every movement is slowed to
    // a fifth.
    if (m_pInput->GetKeyState(VK_CAPITAL) & 0x0F)
        speed *= kSlowFactor;

    int delta[3];
    // The mouse is polled even while input is disabled, so re-enabling input does not replay the
    // motion gathered in between.
    PollMouseMotion(delta);
    if (m_bInputDisabled)
        return;

    const bool bLookButton = IsKeyDown(VK_LBUTTON), bOrbitButton = IsKeyDown(VK_MBUTTON);
    if (bLookButton || bOrbitButton)
    {
        // At 0.002 radians per mouse count, a 100-count drag turns the view 0.2 radians.
        const float yaw = delta[0] * kLookSpeed;
        float pitch = delta[1] * kLookSpeed;
        const D3DXVECTOR3 f = Normalised(TransformedNormal(D3DXVECTOR3(0.0f, 0.0f, 1.0f), m_Orientation));
        // fromUp is the forward axis's angle from +y after the pitch; the clamp keeps acosf in its
        // domain. A pitch that would bring it within 0.01 of either pole is dropped, while the yaw
        // still applies.
        const float fromUp = acosf(std::max(-1.0f, std::min(1.0f, f.y))) + pitch;
        if (fromUp < kPoleMargin || fromUp > kPoleLimit)
            pitch = 0.0f;
        const D3DXVECTOR3 axis = SideAxis(f);
        D3DXMATRIX tilt, turn;
        D3DXMatrixRotationAxis(&tilt, &axis, pitch);
        D3DXMatrixRotationY(&turn, yaw);
        // Tilt about the horizontal side axis, then turn about y. Right-multiplying applies this
        // after the current orientation.
        const D3DXMATRIX rotation = tilt * turn;
        m_Orientation *= rotation;
        if (bOrbitButton)
        {
            const D3DXVECTOR3 pivot = GetOrbitCentre();
            // The eye's offset from the pivot turns by the same rotation, so the pivot keeps its
            // place in the view.
            m_Eye = TransformedNormal(m_Eye - pivot, rotation) + pivot;
        }
        // The cursor stays where the drag began.
        if (!m_bCursorCaptured)
        {
            m_SavedCursor = cursor;
            m_bCursorCaptured = true;
        }
        m_pInput->SetCursorPos(m_SavedCursor.x, m_SavedCursor.y);
    }
    else if (m_bCursorCaptured)
    {
        m_bCursorCaptured = false;
        m_pInput->SetCursorPos(m_SavedCursor.x, m_SavedCursor.y);
    }

    if (IsKeyDown(VK_RBUTTON))
    {
        const D3DXVECTOR3 f = TransformedNormal(D3DXVECTOR3(0.0f, 0.0f, 1.0f), m_Orientation);
        const D3DXVECTOR3 r = SideAxis(f);
        D3DXVECTOR3 u;
        D3DXVec3Cross(&u, &r, &f);
        u = Normalised(u);
        // Right-drag pans in the view plane: along the side axis for x counts and along up for y
        // counts. Example: speed 175 and 10 counts move 175*10*0.3 = 525 units.
        m_Eye += r * (speed * delta[0] * kPanFactor) + u * (speed * delta[1] * kPanFactor);
    }

    if (bLeft || bRight)
    {
        const D3DXVECTOR3 r = SideAxis(TransformedNormal(D3DXVECTOR3(0.0f, 0.0f, 1.0f), m_Orientation));
        m_Eye += r * (speed * (bLeft ? -1.0f : 1.0f));
    }

    const D3DXVECTOR3 f = Normalised(TransformedNormal(D3DXVECTOR3(0.0f, 0.0f, 1.0f), m_Orientation));
    // The wheel takes precedence: in a tick where it moves, the forward and back keys are ignored.
    // Both move along the full forward axis, including its vertical part.
    if (delta[2] != 0)
        m_Eye += f * (speed * delta[2] * kWheelFactor);
    else if (bForward)
        m_Eye += f * speed;
    else if (bBack)
        m_Eye -= f * speed;

    if (bUp)
        m_Eye.y += speed;
    if (bDown)
        m_Eye.y -= speed;

    HandleDigitKeys();
}

void CControlledCamera::HandleDigitKeys()
{
    const bool bControl = IsKeyDown(VK_CONTROL), bShift = IsKeyDown(VK_SHIFT);
    // This runs on every timer tick, so a held digit repeats its action every 20 ms. Control wins
    // over Shift when both are held.
    for (int slot = 0; slot < kStateSlots; ++slot)
    {
        if (!IsKeyDown('0' + slot))
            continue;
        if (bControl)
            SaveState(slot);
        else if (bShift)
            ClearState(slot);
        else
            RestoreState(slot);
    }
}

bool CControlledCamera::ClaimsKey(int nKey, std::initializer_list<int> movementKeys,
                                  std::initializer_list<int> otherKeys) const
{
    const auto listed = [nKey](std::initializer_list<int> keys) {
        return std::find(keys.begin(), keys.end(), nKey) != keys.end();
    };
    // Mouse look, Control, Caps Lock, 255, the digits and otherKeys are always claimed. The six
    // letter keys are claimed only in letter mode, and movementKeys only in arrow mode.
    if (listed({VK_LBUTTON, VK_CONTROL, VK_CAPITAL, 255}) || listed(otherKeys) || (nKey >= '0' && nKey <= '9'))
        return true;
    if (listed({'A', 'D', 'F', 'R', 'S', 'W'}))
        return m_bLetterKeys;
    return listed(movementKeys) && !m_bLetterKeys;
}

bool CControlledCamera::IsControlKey(int nKey)
{
    // The arrow, End and Insert keys come in through otherKeys here, so they are claimed in both
    // modes.
    return ClaimsKey(nKey, {},
                     {VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT});
}

void CControlledCamera::GetRotationAngles(float* pPitch, float* pYaw) const
{
    *pPitch = m_fPitch;
    *pYaw = m_fYaw;
}

bool CControlledCamera::CanRestore(int nSlot) const
{
    if (nSlot < 0 || nSlot >= kStateSlots || !m_States[nSlot].valid)
        return false;
    if (IsSaneView(m_States[nSlot]))
        return true;
    LogPrintf(&g_MainLog, "Saved camera view %i is damaged and was skipped\n", nSlot);
    return false;
}

bool CControlledCamera::IsSaneView(const TCameraState& state) const
{
    // A field of view of 0 or below leaves the camera's own.
    return AreViewValuesSane(state.eye, 3) && AreViewValuesSane(state.orientation, 16) &&
           (state.fov <= 0.0f || IsViewOpening(state.fov));
}

void CControlledCamera::RestoreState(int nSlot)
{
    if (!CanRestore(nSlot))
        return;
    const TCameraState& state = m_States[nSlot];
    std::memcpy(&m_Orientation, state.orientation, sizeof(m_Orientation));
    m_Eye = D3DXVECTOR3(state.eye[0], state.eye[1], state.eye[2]);
    if (state.fov > 0.0f)
        m_fFOV = state.fov;
}

void CControlledCamera::SaveState(int nSlot)
{
    if (nSlot < 0 || nSlot >= kStateSlots)
        return;
    TCameraState& state = m_States[nSlot];
    // The raw bytes of the matrix and eye are stored, and the slot is marked valid so that
    // CanRestore can accept it.
    std::memcpy(state.orientation, &m_Orientation, sizeof(state.orientation));
    state.nearPlane = m_fNear;
    state.farPlane = m_fFar;
    std::memcpy(state.eye, &m_Eye, sizeof(state.eye));
    state.fov = m_fFOV;
    state.valid = 1;
}

void CControlledCamera::ClearState(int nSlot)
{
    if (nSlot >= 0 && nSlot < kStateSlots)
        m_States[nSlot].valid = 0;
}

void CControlledCamera::LoadStates(const char* szPath)
{
    // A short or missing file leaves the slots past what was read unchanged; for a new camera the
    // constructor has zeroed them.
    ReadCameraStates(szPath, m_States, kStateSlots);
}

void CControlledCamera::SaveStates(const char* szPath) const
{
    WriteCameraStates(szPath, m_States, kStateSlots);
}

void CControlledCamera::SetOrientation(const D3DXMATRIX& orientation)
{
    m_Orientation = orientation;
    UpdateView();
}

void CControlledCamera::SetRotationAngles(float fPitch, float fYaw)
{
    UpdateView();
    m_fPitch = fPitch;
    m_fYaw = fYaw;
}

// Only the first speed is used; the rest are accepted and ignored.
void CControlledCamera::SetSpeeds(float fMove, float, float, float, float, float)
{
    m_fMoveSpeed = fMove;
}

void CControlledCamera::SetInputEnabled(bool bEnabled)
{
    m_bInputDisabled = !bEnabled;
    m_bCursorCaptured = false;
}

// Each axis fills a column, and the bottom row holds minus the eye's projection on that axis.
// Example: eye (0,0,-5) and forward (0,0,1) put 5 in m(3,2), so the origin lands 5 units ahead.
D3DXMATRIX ViewMatrixFromAxes(const D3DXVECTOR3& right, const D3DXVECTOR3& up, const D3DXVECTOR3& forward,
                              const D3DXVECTOR3& eye)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3* axes[3] = {&right, &up, &forward};
    for (int column = 0; column < 3; ++column)
    {
        m(0, column) = axes[column]->x;
        m(1, column) = axes[column]->y;
        m(2, column) = axes[column]->z;
        m(3, column) = -D3DXVec3Dot(&eye, axes[column]);
    }
    return m;
}
