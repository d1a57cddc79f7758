// The Windows calls the parsers reach, for the native fuzz build. Each does
// the least that keeps the caller on its ordinary path: there are no files,
// devices or shader compilers, and no resources but the one a target sets,
// so the callers' own failure paths run. A call a new target reaches is
// added here (the link names it).
#include <d3dx9.h>
#include <dxerr9.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace
{
struct TStandInResource
{
    const void* pData = nullptr;
    DWORD size = 0;
} s_Resource;
}

void SetStandInResource(const void* pData, DWORD size)
{
    s_Resource.pData = pData;
    s_Resource.size = size;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR)
{
    return nullptr;
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR)
{
    return s_Resource.pData ? reinterpret_cast<HRSRC>(&s_Resource) : nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResource)
{
    return reinterpret_cast<HGLOBAL>(hResource);
}

LPVOID WINAPI LockResource(HGLOBAL hData)
{
    return hData ? const_cast<void*>(reinterpret_cast<TStandInResource*>(hData)->pData) : nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResource)
{
    return hResource ? reinterpret_cast<TStandInResource*>(hResource)->size : 0;
}

BOOL WINAPI FreeResource(HGLOBAL)
{
    return FALSE;
}

BOOL WINAPI EnumResourceTypesA(HMODULE, ENUMRESTYPEPROCA, LONG_PTR)
{
    return FALSE;
}

BOOL WINAPI EnumResourceNamesA(HMODULE, LPCSTR, ENUMRESNAMEPROCA, LONG_PTR)
{
    return FALSE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR)
{
    return INVALID_FILE_ATTRIBUTES;
}

HANDLE WINAPI FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA)
{
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFileA(HANDLE, LPWIN32_FIND_DATAA)
{
    return FALSE;
}

BOOL WINAPI FindClose(HANDLE)
{
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR, LPSECURITY_ATTRIBUTES)
{
    return FALSE;
}

// The monotonic clock, in nanoseconds.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* pFrequency)
{
    pFrequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* pCount)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    pCount->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return TRUE;
}

HANDLE WINAPI GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2));
}

// Threads, events and thread handles, as the scene scripts' watchdog uses
// them: a handle points at one of these.
namespace
{
struct TStandInHandle
{
    enum EKind
    {
        KIND_THREAD,
        KIND_EVENT,
        // A duplicate of the calling thread's pseudo handle: its processor
        // clock.
        KIND_THREAD_CLOCK,
    } kind;
    pthread_t thread{};
    bool bJoined = false;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* pParameter = nullptr;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t signal{};
    bool bSignaled = false;
    bool bManualReset = false;
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
};

TStandInHandle* StandInOf(HANDLE handle)
{
    return static_cast<TStandInHandle*>(handle);
}

void* RunStandInThread(void* pHandle)
{
    TStandInHandle* pThread = StandInOf(pHandle);
    pThread->start(pThread->pParameter);
    return nullptr;
}
}

HANDLE WINAPI GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
}

// Only the calling thread's pseudo handle is duplicated.
BOOL WINAPI DuplicateHandle(HANDLE, HANDLE hSource, HANDLE, LPHANDLE phTarget, DWORD, BOOL, DWORD)
{
    if (hSource != GetCurrentThread())
        return FALSE;
    auto* pHandle = new TStandInHandle{TStandInHandle::KIND_THREAD_CLOCK};
    if (pthread_getcpuclockid(pthread_self(), &pHandle->clock) != 0)
    {
        delete pHandle;
        return FALSE;
    }
    *phTarget = pHandle;
    return TRUE;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID pParameter, DWORD,
                           LPDWORD pId)
{
    auto* pHandle = new TStandInHandle{TStandInHandle::KIND_THREAD};
    pHandle->start = start;
    pHandle->pParameter = pParameter;
    if (pthread_create(&pHandle->thread, nullptr, RunStandInThread, pHandle) != 0)
    {
        delete pHandle;
        return nullptr;
    }
    if (pId)
        *pId = 0;
    return pHandle;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR)
{
    auto* pHandle = new TStandInHandle{TStandInHandle::KIND_EVENT};
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&pHandle->signal, &attributes);
    pthread_condattr_destroy(&attributes);
    pHandle->bManualReset = bManualReset;
    pHandle->bSignaled = bInitialState;
    return pHandle;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    TStandInHandle* pEvent = StandInOf(hEvent);
    pthread_mutex_lock(&pEvent->mutex);
    pEvent->bSignaled = true;
    pthread_cond_broadcast(&pEvent->signal);
    pthread_mutex_unlock(&pEvent->mutex);
    return TRUE;
}

// A thread is waited for to its end; an event for its signal or the time.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    TStandInHandle* pHandle = StandInOf(handle);
    if (pHandle->kind == TStandInHandle::KIND_THREAD)
    {
        pthread_join(pHandle->thread, nullptr);
        pHandle->bJoined = true;
        return WAIT_OBJECT_0;
    }
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long nanoseconds = until.tv_nsec + static_cast<long long>(milliseconds % 1000) * 1000000;
    until.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000;
    until.tv_nsec = nanoseconds % 1000000000;
    pthread_mutex_lock(&pHandle->mutex);
    while (!pHandle->bSignaled)
    {
        if (milliseconds == INFINITE)
            pthread_cond_wait(&pHandle->signal, &pHandle->mutex);
        else if (pthread_cond_timedwait(&pHandle->signal, &pHandle->mutex, &until) != 0)
            break;
    }
    const bool bSignaled = pHandle->bSignaled;
    if (!pHandle->bManualReset)
        pHandle->bSignaled = false;
    pthread_mutex_unlock(&pHandle->mutex);
    return bSignaled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    TStandInHandle* pHandle = StandInOf(handle);
    if (pHandle->kind == TStandInHandle::KIND_THREAD && !pHandle->bJoined)
        pthread_detach(pHandle->thread);
    if (pHandle->kind == TStandInHandle::KIND_EVENT)
        pthread_cond_destroy(&pHandle->signal);
    delete pHandle;
    return TRUE;
}

// The calling thread's processor time, or that of a thread whose pseudo
// handle it duplicated, as user time.
BOOL WINAPI GetThreadTimes(HANDLE hThread, LPFILETIME pCreation, LPFILETIME pExit, LPFILETIME pKernel, LPFILETIME pUser)
{
    timespec now;
    clock_gettime(hThread == GetCurrentThread() ? CLOCK_THREAD_CPUTIME_ID : StandInOf(hThread)->clock, &now);
    const unsigned long long units = static_cast<unsigned long long>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    *pCreation = *pExit = *pKernel = FILETIME{0, 0};
    *pUser = FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    return TRUE;
}

// POSIX threads cannot be stopped from outside: a stop always fails, and the
// script watchdog falls back on its flag, which the count hook reads.
DWORD WINAPI SuspendThread(HANDLE)
{
    return static_cast<DWORD>(-1);
}

DWORD WINAPI ResumeThread(HANDLE)
{
    return static_cast<DWORD>(-1);
}

BOOL WINAPI GetThreadContext(HANDLE, LPCONTEXT)
{
    return FALSE;
}

// Only the calling thread's stack is known: the region that holds it.
SIZE_T WINAPI VirtualQuery(LPCVOID pAddress, PMEMORY_BASIC_INFORMATION pInfo, SIZE_T size)
{
    pthread_attr_t attributes;
    if (size < sizeof(*pInfo) || pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* pStack = nullptr;
    size_t stackSize = 0;
    pthread_attr_getstack(&attributes, &pStack, &stackSize);
    pthread_attr_destroy(&attributes);
    const char* pBottom = static_cast<const char*>(pStack);
    const char* pPlace = static_cast<const char*>(pAddress);
    if (pPlace < pBottom || pPlace >= pBottom + stackSize)
        return 0;
    memset(pInfo, 0, sizeof(*pInfo));
    pInfo->BaseAddress = pStack;
    pInfo->AllocationBase = pStack;
    pInfo->RegionSize = stackSize;
    pInfo->State = MEM_COMMIT;
    return sizeof(*pInfo);
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME pTime)
{
    memset(pTime, 0, sizeof(*pTime));
}

// One number per thread, as the log's quota tells threads apart.
DWORD WINAPI GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

HRESULT WINAPI D3DXAssembleShader(const char*, UINT, const D3DXMACRO*, ID3DXInclude*, DWORD, ID3DXBuffer** ppShader,
                                  ID3DXBuffer** ppErrors)
{
    *ppShader = nullptr;
    if (ppErrors)
        *ppErrors = nullptr;
    return E_FAIL;
}

HRESULT WINAPI D3DXCompileShader(const char*, UINT, const D3DXMACRO*, ID3DXInclude*, const char*, const char*, DWORD,
                                 ID3DXBuffer** ppShader, ID3DXBuffer** ppErrors, ID3DXConstantTable** ppTable)
{
    *ppShader = nullptr;
    if (ppErrors)
        *ppErrors = nullptr;
    if (ppTable)
        *ppTable = nullptr;
    return E_FAIL;
}

const char* WINAPI DXGetErrorString9A(HRESULT)
{
    return "E_FAIL";
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9*, const void*, UINT, UINT, UINT, UINT, DWORD,
                                                   D3DFORMAT, D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*,
                                                   PALETTEENTRY*, IDirect3DTexture9** ppTexture)
{
    *ppTexture = nullptr;
    return E_FAIL;
}

void* _aligned_malloc(size_t size, size_t alignment)
{
    void* p = nullptr;
    return posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? p : nullptr;
}

void _aligned_free(void* p)
{
    free(p);
}

// The vertex size of a flexible vertex format: position, normal, point
// size, colours and each texture set's coordinate count.
UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf)
{
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
    case D3DFVF_XYZB1:
        size = 16;
        break;
    case D3DFVF_XYZB2:
        size = 20;
        break;
    case D3DFVF_XYZB3:
        size = 24;
        break;
    case D3DFVF_XYZB4:
        size = 28;
        break;
    case D3DFVF_XYZB5:
        size = 32;
        break;
    default:
        break;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    for (DWORD flag : {D3DFVF_PSIZE, D3DFVF_DIFFUSE, D3DFVF_SPECULAR})
        size += (fvf & flag) ? 4 : 0;
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
    const UINT floats[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < sets; ++i)
        size += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
    return size;
}

// The faces in their own order: a valid remap, only not cache-friendly.
HRESULT WINAPI D3DXOptimizeFaces(const void*, UINT faceCount, UINT, BOOL, DWORD* pFaceRemap)
{
    for (UINT i = 0; i < faceCount; ++i)
        pFaceRemap[i] = i;
    return S_OK;
}

// No device: nothing is made.
HRESULT WINAPI D3DXCreateCubeTexture(IDirect3DDevice9*, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                     IDirect3DCubeTexture9** ppTexture)
{
    *ppTexture = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9*, const void*, UINT,
                                                     IDirect3DCubeTexture9** ppTexture)
{
    *ppTexture = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9*, const PALETTEENTRY*, const RECT*, const void*, UINT,
                                               const RECT*, DWORD, D3DCOLOR, D3DXIMAGE_INFO*)
{
    return E_NOTIMPL;
}

HRESULT WINAPI D3DXSaveSurfaceToFileA(const char*, D3DXIMAGE_FILEFORMAT, IDirect3DSurface9*, const PALETTEENTRY*,
                                      const RECT*)
{
    return E_NOTIMPL;
}
