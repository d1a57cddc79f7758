#include "D3DApplication/ScreensaverApp.h"

#include "RenderToDesktop.h"

#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Platform/Timer.h"

#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace
{
const char* const kMorquentaKey = "Software\\Morquenta";
const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kAutorunValue = "MorquentaAnimatedWallpaper";

std::string ReadMorquentaValue(const char* name)
{
    std::string text;
    if (FAILED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, name, text, true)))
        return std::string();
    return text;
}

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ReadVersion()
{
    char path[260] = {};
    if (!GetModuleFileNameA(nullptr, path, 259))
        return std::string();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (!size)
        return std::string();
    std::string block(size + 1, '\0');
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, &block[0]) ||
        !VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&pInfo), &length) || !pInfo)
        return std::string();
    char text[32];
    snprintf(text, sizeof(text), "%u.%u", HIWORD(pInfo->dwFileVersionMS), LOWORD(pInfo->dwFileVersionMS));
    return text;
}
} // namespace

bool HasSwitch(const std::string& commandLine, const char* pszSwitch)
{
    return commandLine.find(pszSwitch) != std::string::npos;
}

bool IsAutorunValueOurs(const std::string& value, const std::string& expectedCommand)
{
    return !value.empty() && ToLower(value) == ToLower(expectedCommand);
}

CScreensaverApp::CScreensaverApp(const std::string& commandLine) : CD3DApplication(commandLine)
{
    m_strProgramTitle = m_strName + " 3D Screensaver";
    m_bWallpaperMode = HasSwitch(commandLine, "/w");
    m_bAutorunSwitch = HasSwitch(commandLine, "/a");
    m_nCreateWidth = GetSystemMetrics(SM_CXSCREEN);
    m_nCreateHeight = GetSystemMetrics(SM_CYSCREEN);
    m_bFpsLocked = m_bWallpaperMode || ReadMorquentaValue("EnableShowFPS") != "1";
    std::string vsync;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "EnableVSync", vsync, true)))
        m_bVSync = vsync == "1";
    std::string version = ReadVersion();
    if (!version.empty())
        m_strVersion = version;
    if (m_bWallpaperMode && m_bAutorunSwitch)
    {
        m_bAutorunEnabled = m_bAutorunChanged = true;
        WriteAutorunState();
        m_bAutorunEnabled = m_bAutorunChanged = false;
    }
}

CScreensaverApp::~CScreensaverApp()
{
    CloseDesktopPictureWatch();
}

HRESULT CScreensaverApp::Create(HINSTANCE hInstance)
{
    if (!m_Instance.Acquire(m_bWallpaperMode))
        return E_FAIL;
    if (!m_Testing.m_bTestingMode)
        srand(static_cast<unsigned>(time(nullptr)));

    SYSTEMTIME now = {};
    GetSystemTime(&now);
    m_strWindowTitle = (m_bWallpaperMode ? m_strWallpaperTitle : m_strProgramTitle) + " (c) " +
                       std::to_string(now.wYear) + " Morquenta";
    m_pszWindowTitle = m_strWindowTitle.c_str();

    if (ReadMorquentaValue("DisableLogging") != "1")
    {
        std::string folder = ReadMorquentaValue("LogsRootDir");
        if (folder.empty())
        {
            char system[2048] = {};
            GetSystemDirectoryA(system, sizeof(system));
            folder = system;
        }
        if (folder.back() != '\\')
            folder += '\\';
        g_MainLog.Open((folder + m_strName + ".log").c_str());
    }
    LogPrintf(&g_MainLog, "%s %s (%s %s)\n", (m_bWallpaperMode ? m_strWallpaperTitle : m_strProgramTitle).c_str(),
              m_strVersion.c_str(), __DATE__, __TIME__);
    LogPrintf(&g_MainLog, "Architecture: %s\n", sizeof(void*) == 8 ? "x64" : "x86");
    LogPrintf(&g_MainLog, "Build Hash: %s\n", GetBuildHash().c_str());
    SetErrorMode(SEM_NOGPFAULTERRORBOX);

    std::string appPath;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "AppPath", appPath, true);
    LogPrintf(&g_MainLog, "Installation directory: %s\n", appPath.c_str());

    ReadSettings();
    m_nCurMonitor = GetIntSetting("CurMonitor");
    m_bMultiMonitorMode = GetIntSetting("EnableMultiMonitorMode");
    m_bShowBlackScreens = GetIntSetting("ShowBlackScreens");
    m_bMultiSample = GetIntSetting("EnableAntialiasing") != 0;
    m_nMultiSampleQuality = GetIntSetting("AntialiasingQualityLevel");
    m_nReloadMessage = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
    if (GetIntSetting("DisableMonitorSleep"))
        m_bDisableMonitorSleep = 1;

    HRESULT hr = CD3DApplication::Create(hInstance);
    return FAILED(hr) ? hr : S_OK;
}

int CScreensaverApp::Run()
{
    int result = CD3DApplication::Run();
    if (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop)
    {
        WriteAutorunState();
        RemoveTrayIcon();
    }
    return result;
}

int CScreensaverApp::GetIntSetting(const std::string& key)
{
    NodeValue& value = m_Settings.Get(key);
    return value.GetType() == NodeValue::INT ? value.GetInt() : 0;
}

void CScreensaverApp::SetDefaultSettings()
{
    static const struct
    {
        const char* pszKey;
        int nValue;
    } kDefaults[] = {
        {"EnableMultiMonitorMode", 1},  {"ShowBlackScreens", 1},       {"ShowFPS", 0},
        {"GammaControl", 50},           {"DisableOnMouseActivate", 1}, {"SoundsVolumePercentage", 100},
        {"MusicVolumePercentage", 100}, {"DisableSound", 0},           {"DisableMusic", 0},
        {"MonitorAspectRatio", 4},      {"WidescreenMode", 0},         {"HighQualityTextures", 1},
    };
    for (const auto& entry : kDefaults)
        m_Settings.Get(entry.pszKey) = NodeValue(entry.nValue);
}

HRESULT CScreensaverApp::ReadSettings()
{
    LogPrintf(&g_MainLog, "Reading m_Settings\n");
    SetDefaultSettings();
    if (m_Settings.HasValue("GraphicsQuality", NodeValue::INT))
        LogPrintf(&g_MainLog, "Autodetected graphics quality: %i\n", m_Settings.Get("GraphicsQuality").GetInt());
    if (!m_Settings.LoadSettingsTree(HKEY_LOCAL_MACHINE, GetSettingsKey()))
        LogPrintf(&g_MainLog, "Warning: Can't load m_Settings!\n");
    return 0;
}

std::string CScreensaverApp::GetLanguage()
{
    std::string value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "Language", value, true);
    for (const char* pszLanguage : {"de", "fr", "ru"})
        if (value == std::string("3: ") + pszLanguage)
            return pszLanguage;
    return "en";
}

void CScreensaverApp::SetSoundsVolume(int nPercent, bool bOnly3D)
{
    // Sounds join the host with the sound set-up.
}

void CScreensaverApp::OnIdle()
{
    if (m_Instance.IsQuitSignalled())
    {
        m_bActive = 0;
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    }
    if (!m_bWallpaperMode)
        return;
    DWORD now = timeGetTime();
    if (!m_bIdleCheckStarted)
    {
        m_bIdleCheckStarted = true;
        m_nLastSignalCheck = now;
        return;
    }
    if (now - m_nLastSignalCheck <= 1000)
        return;
    if (m_bPaused && !m_bActive && !CInstanceSignals::IsScreensaverRunning())
    {
        if (m_pGlobalTimer)
            m_pGlobalTimer->Reset(static_cast<float>(m_pGlobalTimer->GetTime()));
        m_bActive = 1;
        m_bPaused = false;
    }
    if (m_Instance.IsPauseSignalled() && m_bActive)
    {
        m_bActive = 0;
        m_bPaused = true;
    }
    m_nLastSignalCheck = now;
}

std::string CScreensaverApp::GetAutorunCommand() const
{
    char path[1024] = {};
    GetModuleFileNameA(nullptr, path, 1023);
    return "\"" + std::string(path) + "\" /w";
}

void CScreensaverApp::ReadAutorunState()
{
    std::string value;
    if (FAILED(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, kAutorunValue, value, true)))
        return;
    m_bAutorunEnabled = IsAutorunValueOurs(value, GetAutorunCommand());
}

void CScreensaverApp::WriteAutorunState()
{
    if (!m_bAutorunChanged)
        return;
    std::string data = m_bAutorunEnabled ? GetAutorunCommand() : std::string();
    HKEY hKey = nullptr;
    REGSAM access = KEY_SET_VALUE | (IsWindows64Bit() ? KEY_WOW64_64KEY : 0);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, access, nullptr,
                        &hKey, nullptr) != ERROR_SUCCESS)
        return;
    if (RegSetValueExA(hKey, kAutorunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())) == ERROR_SUCCESS)
        RegFlushKey(hKey);
    RegCloseKey(hKey);
}

void CScreensaverApp::StopWallpaper()
{
    m_bActive = 0;
    RenderToDesktop* pPresenter = m_Desktop.m_pRenderToDesktop;
    if (pPresenter && pPresenter->IsInitialized())
        pPresenter->RestoreDesktopState();
    else if (m_Desktop.m_bDesktopChildWindow)
    {
        ShowWindow(m_hWnd, SW_HIDE);
        RefreshDesktopWorker();
    }
}

void CScreensaverApp::StartWallpaper()
{
    if (m_pGlobalTimer)
        m_pGlobalTimer->Reset(static_cast<float>(m_pGlobalTimer->GetTime()));
    m_bActive = 1;
    RenderToDesktop* pPresenter = m_Desktop.m_pRenderToDesktop;
    if (pPresenter && pPresenter->IsInitialized())
    {
        pPresenter->SetBackgroundWallpaper();
        pPresenter->ShowOverlay();
    }
    else if (m_Desktop.m_bDesktopChildWindow)
    {
        ShowWindow(m_hWnd, SW_SHOWNA);
        RefreshDesktopWorker();
    }
}

void CScreensaverApp::RestartWallpaper()
{
    char path[1024] = {};
    GetModuleFileNameA(nullptr, path, 1023);
    std::string command = GetAutorunCommand();
    LogPrintf(&g_MainLog, "Restarting %s ... ", command.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // The path as the application name: no search along an unquoted path.
    if (CreateProcessA(path, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        LogPrintf(&g_MainLog, "succeeded\n");
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    else
    {
        LogPrintf(&g_MainLog, "failed (%u)\n", static_cast<unsigned>(GetLastError()));
        ShellExecuteA(GetDesktopWindow(), "open", path, "/w", nullptr, SW_SHOWNORMAL);
    }
    g_MainLog.Close();
    ExitWallpaper();
}

void CScreensaverApp::ExitWallpaper()
{
    m_bActive = 0;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

namespace
{
const char* const kDesktopKey = "Control Panel\\Desktop";

void NotifyOnChange(HKEY hKey, HANDLE hEvent)
{
    RegNotifyChangeKeyValue(hKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, hEvent, TRUE);
}
} // namespace

void CScreensaverApp::ArmDesktopPictureWatch()
{
    m_strDesktopPicture.clear();
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", m_strDesktopPicture, false);
    m_hPictureEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_NOTIFY, &m_hDesktopKey) != ERROR_SUCCESS)
        m_hDesktopKey = nullptr;
    if (m_hDesktopKey && m_hPictureEvent)
        NotifyOnChange(m_hDesktopKey, m_hPictureEvent);
}

bool CScreensaverApp::HasDesktopPictureChanged()
{
    if (!m_hPictureEvent || WaitForSingleObject(m_hPictureEvent, 0) != WAIT_OBJECT_0)
        return false;
    if (m_hDesktopKey)
        NotifyOnChange(m_hDesktopKey, m_hPictureEvent);
    std::string picture;
    // A failed read keeps the remembered picture: no stop without a real change.
    if (FAILED(ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", picture, false)))
        return false;
    bool bChanged = picture != m_strDesktopPicture;
    m_strDesktopPicture = picture;
    return bChanged;
}

void CScreensaverApp::CloseDesktopPictureWatch()
{
    if (m_hPictureEvent)
        CloseHandle(m_hPictureEvent);
    if (m_hDesktopKey)
        RegCloseKey(m_hDesktopKey);
    m_hPictureEvent = nullptr;
    m_hDesktopKey = nullptr;
}
