/*
 * Runs the 3D screensaver, or with /w the animated wallpaper, on top of the Direct3D application
 * base. The constructor reads the switches and registry values. Create handles the report
 * switches, takes the instance lock, opens the log, installs crash handling and reads the settings
 * before the base Create; Run tidies up after the message loop. OnIdle checks the quit signal on
 * each pass and, in wallpaper mode, follows the desktop window and, about once a second, the pause
 * signal, while StartWallpaper and StopWallpaper switch the desktop presenter and the sound. A
 * registry notification on the desktop key tells a picture chosen by the user apart from the
 * running wallpaper, and the Run key holds the optional autorun command.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "Effects/EffectManager.h"
#include "Graphics/BufferManager.h"
#include "Platform/LocalTimer.h"
#include "Platform/MultimediaTimer.h"
#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/ErrorReport.h"
#include "Telemetry/FatalErrorHook.h"
#include "Text/LanguageTable.h"
#include "HotkeyHelp.h"
#include "LoadingProgress.h"
#include "OnScreenMessageList.h"
#include "RenderToDesktop.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace
{
const char* const kMorquentaKey = "Software\\Morquenta";
// Per-user autorun entries; WriteAutorunState asks for the 64-bit view of this key on 64-bit
// Windows.
const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kAutorunValue = "MorquentaAnimatedWallpaper";

// Gives an empty string both when the value is missing and when the read fails, so callers compare
// with "1" and need no error check.
std::string ReadMorquentaValue(const char* name)
{
    std::string text;
    if (FAILED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, name, text, true)))
        return std::string();
    return text;
}

// Lowers each byte through unsigned char, so bytes above 127 never reach tolower as negative
// values.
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
    // One byte of slack beyond the reported size; the block must outlive pInfo, which points into
    // it.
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

// A plain substring search that is case-sensitive and matches anywhere in the line, so a switch is
// also found inside any longer token that contains it.
bool HasSwitch(const std::string& commandLine, const char* pszSwitch)
{
    return commandLine.find(pszSwitch) != std::string::npos;
}

// A case-insensitive whole-string match; an empty value never counts as ours, even against an
// empty command.
bool IsAutorunValueOurs(const std::string& value, const std::string& expectedCommand)
{
    return !value.empty() && ToLower(value) == ToLower(expectedCommand);
}

CScreensaverApp::CScreensaverApp(const std::string& commandLine)
    : CD3DApplication(commandLine), m_pLoading(new CLoadingProgress), m_pHotkeyHelp(new CHotkeyHelp(m_pGlobalTimer)),
      m_pAppTimer(new CLocalTimer(1.0f, 0.0f, m_pGlobalTimer))
{
    m_strProgramTitle = m_strName + " 3D Screensaver";
    m_bWallpaperMode = HasSwitch(commandLine, "/w");
    m_bAutorunSwitch = HasSwitch(commandLine, "/a");
    // The window is created at the primary screen's size.
    m_nCreateWidth = GetSystemMetrics(SM_CXSCREEN);
    m_nCreateHeight = GetSystemMetrics(SM_CYSCREEN);
    // FPS stays locked in wallpaper mode. Otherwise it stays locked unless EnableShowFPS reads
    // exactly "1", so a missing value also locks it.
    m_bFpsLocked = m_bWallpaperMode || ReadMorquentaValue("EnableShowFPS") != "1";
    std::string vsync;
    // VSync keeps its default when the value can't be read; any text other than "1" turns it off.
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "EnableVSync", vsync, true)))
        m_bVSync = vsync == "1";
    std::string version = ReadVersion();
    if (!version.empty())
        m_strVersion = version;
    // With both /w and /a, the autorun entry is written once as enabled. Both flags are then
    // cleared, so the WriteAutorunState call at exit writes nothing unless the autorun setting
    // changes later.
    if (m_bWallpaperMode && m_bAutorunSwitch)
    {
        m_bAutorunEnabled = m_bAutorunChanged = true;
        WriteAutorunState();
        m_bAutorunEnabled = m_bAutorunChanged = false;
    }
}

CScreensaverApp::~CScreensaverApp()
{
    // The message list follows the global timer, which the framework ends next.
    DeleteOnScreenMessageList();
    // CloseDesktopPictureWatch nulls its handles, so after the earlier call from
    // DestroyDeviceObjects there is nothing left to close here.
    CloseDesktopPictureWatch();
    if (m_pLogo)
        m_pLogo->Release();
}

// Takes the log folder from LogsRootDir, else from the system directory. A backslash is added only
// when the folder lacks one, so "D:\Logs" and "D:\Logs\" both give "D:\Logs\<name>.log".
std::string CScreensaverApp::GetLogPath()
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
    return folder + m_strName + ".log";
}

// /SHOWNORES shows its message and ends the process. /SHOWEXCEPTION sends the crashed run's log
// and minidump, and then the normal start goes on.
void CScreensaverApp::HandleStartSwitches()
{
    std::string commandLine = GetCommandLineA();
    if (HasSwitch(commandLine, "/SHOWNORES"))
    {
        // The user's language is not chosen yet: the table's first language and block apply.
        MessageBoxA(nullptr, TranslateString("Can't find the resource file! Please reinstall screensaver.").c_str(),
                    TranslateString("Error!").c_str(), MB_ICONERROR);
        exit(0);
    }
    if (HasSwitch(commandLine, "/SHOWEXCEPTION"))
    {
        // The crashed run wrote its log where the log settings say.
        std::vector<std::string> files = {GetLogPath(), MiniDumpPath()};
        ReadSettings();
        SendErrorReport(files, m_strProgramTitle);
    }
}

HRESULT CScreensaverApp::Create(HINSTANCE hInstance)
{
    g_strProductKeyName = m_strProgramTitle;
    g_pfnReportSentCallback = StoreErrorReportDate;
    HandleStartSwitches();

    // When Acquire fails, Create returns E_FAIL before the log and the crash handlers are set up.
    if (!m_Instance.Acquire(m_bWallpaperMode))
        return E_FAIL;
    // In testing mode rand keeps its default seed, so random sequences repeat from run to run.
    if (!m_Testing.m_bTestingMode)
        srand(static_cast<unsigned>(time(nullptr)));

    SYSTEMTIME now = {};
    GetSystemTime(&now);
    m_strWindowTitle = (m_bWallpaperMode ? m_strWallpaperTitle : m_strProgramTitle) + " (c) " +
                       std::to_string(now.wYear) + " Morquenta";
    // m_pszWindowTitle points into m_strWindowTitle, so that string must stay unchanged while the
    // pointer is in use.
    m_pszWindowTitle = m_strWindowTitle.c_str();

    if (ReadMorquentaValue("DisableLogging") != "1")
        g_MainLog.Open(GetLogPath().c_str());
    LogPrintf(&g_MainLog, "%s %s (%s %s)\n", (m_bWallpaperMode ? m_strWallpaperTitle : m_strProgramTitle).c_str(),
              m_strVersion.c_str(), __DATE__, __TIME__);
    LogPrintf(&g_MainLog, "Architecture: %s\n", sizeof(void*) == 8 ? "x64" : "x86");
    LogPrintf(&g_MainLog, "Build Hash: %s\n", GetBuildHash().c_str());
    // Crashes skip the system error box and go to the minidump filter; both crash callbacks point
    // at RestartForErrorReport.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(MiniDumpExceptionFilter);
    g_pfnCrashCallback = RestartForErrorReport;
    g_pFatalErrorHook = RestartForErrorReport;

    if (!m_Tuning.LoadFromResource())
        LogPrintf(&g_MainLog, "Warning: Can't load the tuning values!\n");

    std::string appPath;
    // AppPath is only logged; a failed read logs an empty directory.
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "AppPath", appPath, true);
    LogPrintf(&g_MainLog, "Installation directory: %s\n", appPath.c_str());
    m_Tuning.SetChangeHandler(this);

    ReadSettings();
    // ReadSettings must come first; GetIntSetting gives 0 for any value that is not an integer.
    m_nCurMonitor = GetIntSetting("CurMonitor");
    m_bMultiMonitorMode = GetIntSetting("EnableMultiMonitorMode");
    m_bShowBlackScreens = GetIntSetting("ShowBlackScreens");
    m_bMultiSample = GetIntSetting("EnableAntialiasing") != 0;
    m_nMultiSampleQuality = GetIntSetting("AntialiasingQualityLevel");
    m_nReloadMessage = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
    if (GetIntSetting("DisableMonitorSleep"))
        m_bDisableMonitorSleep = 1;

    // When the wallpaper was started by Explorer, as autorun does, it waits 5000 ms before the
    // base Create.
    if (m_bWallpaperMode && IsStartedByExplorer())
    {
        LogPrintf(&g_MainLog, "Autorun\n");
        SleepWithTimerResolution(5000);
    }

    HRESULT hr = CD3DApplication::Create(hInstance);
    // Any success code becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Decides from one process list whether this process's parent is an explorer.exe entry, with names
// compared case-insensitively. It compares with the last explorer.exe listed before our entry, or
// failing that, the first one after it. [explorer 10, explorer 11, ours parent 10] gives false,
// because only 11 is compared. Without our entry, or without any explorer, the result is false.
bool IsParentExplorer(const std::vector<TProcessEntry>& snapshot, DWORD nOwnId)
{
    bool bOwnSeen = false;
    bool bExplorerSeen = false;
    DWORD nExplorerId = 0;
    DWORD nParentId = 0;
    for (const TProcessEntry& entry : snapshot)
    {
        bool bExplorer = _stricmp(entry.strImage.c_str(), "explorer.exe") == 0;
        if (!bOwnSeen)
        {
            if (entry.nId == nOwnId)
            {
                bOwnSeen = true;
                nParentId = entry.nParentId;
                if (bExplorerSeen)
                    return nParentId == nExplorerId;
            }
            else if (bExplorer)
            {
                bExplorerSeen = true;
                nExplorerId = entry.nId;
            }
        }
        else if (bExplorer)
        {
            return entry.nId == nParentId;
        }
    }
    return false;
}

// Collects the Toolhelp snapshot into a vector for IsParentExplorer; a failed snapshot gives
// false.
bool CScreensaverApp::IsStartedByExplorer()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return false;
    std::vector<TProcessEntry> processes;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
        processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    CloseHandle(hSnapshot);
    return IsParentExplorer(processes, GetCurrentProcessId());
}

// Clean-up runs after the message loop returns. The desktop is given back only when the wallpaper
// rendered to it, and the settings program opens last.
int CScreensaverApp::Run()
{
    int result = CD3DApplication::Run();
    if (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop)
        TidyUpWallpaper();
    if (m_bSettingsRequested)
        OpenSettingsAfterRun();
    return result;
}

void CScreensaverApp::TidyUpWallpaper()
{
    // The autorun value is written first, then the tray icon and window go, the desktop is given
    // back, and only then are the presenters released.
    WriteAutorunState();
    RemoveTrayIcon();
    DestroyTrayWindow();
    GiveDesktopBack();
    if (m_Desktop.m_pRenderToDesktop)
        m_Desktop.m_pRenderToDesktop->Release();
}

void CScreensaverApp::GiveDesktopBack()
{
    // Also a presenter dropped after a failed frame has keyed the desktop.
    RenderToDesktop* pPresenter = m_Desktop.m_pRenderToDesktop;
    if (pPresenter)
    {
        // The result is not checked: when a write fails, the record stays in the registry for the
        // next run's save to take.
        pPresenter->RestoreDesktopState();
        // Composition is switched back on whether or not the restore succeeded.
        SetDesktopComposition(true);
    }
}

namespace
{
// Ends the log line the caller began with "succeeded" or the error code. On success the caller
// owns both handles in process and must close them; after a failure they stay zeroed.
bool StartProgram(const std::string& path, const std::string& arguments, PROCESS_INFORMATION& process)
{
    // The path as the application name and quoted in the command line: no search along an unquoted path.
    std::string command = "\"" + path + "\"" + (arguments.empty() ? std::string() : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    process = {};
    if (CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        LogPrintf(&g_MainLog, "succeeded\n");
        return true;
    }
    LogPrintf(&g_MainLog, "failed (%u)\n", static_cast<unsigned>(GetLastError()));
    return false;
}

// Reads the C: volume's file-system name and compares it, upper-cased, with "NTFS"; an unreadable
// volume gives false.
bool IsDriveCNtfs()
{
    char fileSystem[2048] = {};
    if (!GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof(fileSystem)))
        return false;
    CharUpperA(fileSystem);
    return strcmp(fileSystem, "NTFS") == 0;
}
} // namespace

// Prefers the title with its spaces turned to underscores ("A B" gives "A_B.scr"), but only on
// NTFS and when that file exists; otherwise it uses the title as given plus ".scr". The caller
// supplies the file check through exists.
std::string ChooseSettingsProgramPath(const std::string& systemFolder, const std::string& programTitle, bool bNtfs,
                                      const std::function<bool(const std::string&)>& exists)
{
    std::string name = programTitle + ".scr";
    std::string underscored = name;
    std::replace(underscored.begin(), underscored.end(), ' ', '_');
    std::string underscoredPath = systemFolder + "\\" + underscored;
    if (bNtfs && exists(underscoredPath))
        return underscoredPath;
    return systemFolder + "\\" + name;
}

std::string CScreensaverApp::GetSettingsProgramPath()
{
    char system[2048] = {};
    GetSystemDirectoryA(system, sizeof(system));
    return ChooseSettingsProgramPath(system, m_strProgramTitle, IsDriveCNtfs(), [](const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}

// Starts the settings program with /c, does not wait for it, and closes both handles at once.
void CScreensaverApp::LaunchSettingsProgram()
{
    std::string path = GetSettingsProgramPath();
    LogPrintf(&g_MainLog, "Opening settings window: \"%s\" /c ... ", path.c_str());
    PROCESS_INFORMATION process;
    if (StartProgram(path, "/c", process))
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// Without /c, waits up to 60 s for the settings program. If it can't start, the title's .html page
// in the Windows folder is opened instead.
void CScreensaverApp::OpenSettingsAfterRun()
{
    std::string path = GetSettingsProgramPath();
    LogPrintf(&g_MainLog, "Opening settings window: %s ... ", path.c_str());
    PROCESS_INFORMATION process;
    if (StartProgram(path, std::string(), process))
    {
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return;
    }
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string page = std::string(windows) + "\\" + m_strProgramTitle + ".html";
    ShellExecuteA(GetDesktopWindow(), "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT CScreensaverApp::DestroyDeviceObjects()
{
    CHostSound& sound = GetSound();
    if (sound.GetMusicPlayer())
        sound.GetMusicPlayer()->Stop(false);
    double fElapsed = m_pFrameTimer ? m_pFrameTimer->GetTime() - m_fFirstFrameTime : 0.0;
    // The average is logged only when frames were counted and time passed, so the division never
    // sees zero elapsed time.
    if (m_nFrameCount > 0 && m_pAppTimer->GetTime() > m_fFirstFrameTime && fElapsed > 0.0)
    {
        LogPrintf(&g_MainLog, "\n");
        LogPrintf(&g_MainLog, "Average FPS: %.1f (lowest: %.1f, highest: %.1f)\n", m_nFrameCount / fElapsed,
                  static_cast<double>(m_fLowestFps), static_cast<double>(m_fHighestFps));
        LogPrintf(&g_MainLog, "\n");
    }
    // Only toggled values are written back, as text with a "2: " prefix followed by 0 or 1.
    if (m_bFpsToggled)
        WriteRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "ShowFPS",
                            "2: " + std::to_string(m_nShowFPS ? 1 : 0), true);
    if (m_bWidescreenToggled)
        WriteRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "WidescreenMode",
                            "2: " + std::to_string(m_bWidescreenEmulation ? 1 : 0), true);
    LogPrintf(&g_MainLog, "Deleting resources...\n");
    DeleteResources();
    LogPrintf(&g_MainLog, "Delete m_pMainScene\n");
    delete m_pMainScene;
    m_pMainScene = nullptr;
    LogPrintf(&g_MainLog, "Delete sounds\n");
    ReleaseSound();
    LogPrintf(&g_MainLog, "Releasing DirectSound\n");
    ReleaseDirectSound();
    // Sounds loaded from now on (the next host's) no longer draw this
    // host's loading screen.
    SetSoundLoadingProgressHandler(nullptr);
    LogPrintf(&g_MainLog, "Releasing managers\n");
    CVertexBufferManager::DestroyInstance();
    CIndexBufferManager::DestroyInstance();
    DestroyEffectManager();
    GetRenderDevice()->NotifyDeviceLost();
    LogPrintf(&g_MainLog, "Deleting resources completed\n");
    m_Instance.CloseEvents();
    CloseDesktopPictureWatch();
    return S_OK;
}

std::string CScreensaverApp::Translate(const std::string& text)
{
    // The language and the "Screensaver" text block are chosen once, at the first translation;
    // later calls only look up the text.
    if (!m_bLanguageSelected)
    {
        m_bLanguageSelected = true;
        LanguageTable& table = GetLanguageTable();
        table.SelectLanguage(GetLanguage());
        table.SelectTextBlock("Screensaver");
    }
    return TranslateString(text);
}

CHostSound& CScreensaverApp::GetSound()
{
    // Made at the first use: the product's constructor has set the program title by then.
    if (!m_pSound)
        m_pSound.reset(new CHostSound(m_Settings, m_strProgramTitle));
    return *m_pSound;
}

void CScreensaverApp::InitSound()
{
    m_bSoundWanted = false;
    GetSound().InitSound(m_hWnd, m_pMainScene);
}

SoundObject* CScreensaverApp::LoadSound(const std::string& name, bool b3D, bool bFrequencyControl)
{
    return GetSound().LoadSound(name, b3D, bFrequencyControl);
}

void CScreensaverApp::ReleaseSound()
{
    GetSound().ReleaseSound();
}

void CScreensaverApp::Update3DSounds()
{
    GetSound().Update3DSounds(m_pMainScene);
}

int CScreensaverApp::GetIntSetting(const std::string& key)
{
    // Gives 0 unless the stored value is an integer.
    NodeValue& value = m_Settings.Get(key);
    return value.GetType() == NodeValue::INT ? value.GetInt() : 0;
}

void CScreensaverApp::SetDefaultSettings()
{
    // Each default overwrites its key outright, whatever the key held before.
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
    // Defaults come before the registry tree loads, so keys missing from the registry keep these
    // values.
    SetDefaultSettings();
    // GraphicsQuality is logged only when it is already an integer before the load; the defaults
    // never set it.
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
    // Only the exact texts "3: de", "3: fr" and "3: ru" select a language; anything else,
    // including a failed read, gives "en".
    for (const char* pszLanguage : {"de", "fr", "ru"})
        if (value == std::string("3: ") + pszLanguage)
            return pszLanguage;
    return "en";
}

void CScreensaverApp::SetSoundsVolume(int nPercent, bool bOnly3D)
{
    GetSound().SetSoundsVolume(nPercent, bOnly3D);
}

void CScreensaverApp::OnIdle()
{
    if (m_Instance.IsQuitSignalled())
        PostClose();
    if (!m_bWallpaperMode)
        return;
    // The first wallpaper-mode call only starts the clock. After that, FollowDesktop runs on every
    // pass, and the signals are checked once more than 1000 ms have passed; unsigned subtraction
    // keeps the interval right across timeGetTime's wrap.
    DWORD now = timeGetTime();
    if (!m_bIdleCheckStarted)
    {
        m_bIdleCheckStarted = true;
        m_nLastSignalCheck = now;
        return;
    }
    const bool bCheckDue = now - m_nLastSignalCheck > 1000;
    FollowDesktop(bCheckDue);
    if (!bCheckDue)
        return;
    // When paused and no screensaver is running any more, the global timer is reset at its current
    // reading and the wallpaper becomes active again with its sound.
    if (m_bPaused && !m_bActive && !CInstanceSignals::IsScreensaverRunning())
    {
        if (m_pGlobalTimer)
            m_pGlobalTimer->Reset(static_cast<float>(m_pGlobalTimer->GetTime()));
        m_bActive = 1;
        HoldSoundUnlessSeen();
        GetSound().UnmuteForWallpaperStart();
        m_bPaused = false;
    }
    // A pause signal while active mutes and holds the sound and sets m_bPaused, which the branch
    // above needs in order to resume.
    if (m_Instance.IsPauseSignalled() && m_bActive)
    {
        m_bActive = 0;
        GetSound().MuteForWallpaperStop();
        // No one hears the wallpaper under a screensaver: the sound device closes too.
        GetSound().Hold(true);
        m_bPaused = true;
    }
    m_nLastSignalCheck = now;
}

void CScreensaverApp::FollowDesktop(bool bSearch)
{
    // When the desktop window disappeared and ours was dropped, the sound is held until the window
    // is back.
    if (DropLostDesktopWindow())
    {
        LogPrintf(&g_MainLog, "The desktop window is gone: waiting for the desktop\n");
        HoldSoundUnlessSeen();
    }
    // A new search begins once a second; one under way goes on every pass.
    // Stopped, the wallpaper comes back hidden, as it was.
    if ((bSearch || IsDesktopSearchRunning()) && ReturnToDesktop(m_bActive || m_bPaused))
    {
        LogPrintf(&g_MainLog, "Back behind the desktop icons\n");
        SetSoundWindow(m_hWnd);
        HoldSoundUnlessSeen();
    }
}

void CScreensaverApp::HoldSoundUnlessSeen()
{
    // Sound plays only while the wallpaper is active and has a window; otherwise it is held.
    GetSound().Hold(!(m_bActive && m_hWnd));
}

// Gives the quoted executable path followed by /w; ReadAutorunState compares the Run value with it
// case-insensitively.
std::string CScreensaverApp::GetAutorunCommand() const
{
    char path[1024] = {};
    GetModuleFileNameA(nullptr, path, 1023);
    return "\"" + std::string(path) + "\" /w";
}

// A value that can't be read leaves m_bAutorunEnabled as it was; a value holding another command
// counts as disabled.
void CScreensaverApp::ReadAutorunState()
{
    std::string value;
    if (FAILED(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, kAutorunValue, value, true)))
        return;
    m_bAutorunEnabled = IsAutorunValueOurs(value, GetAutorunCommand());
}

// Writes only after a change. Enabled writes the command; disabled writes an empty REG_SZ instead
// of deleting the value. The key is flushed only after a successful write.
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
    // m_bActive is cleared first, so a StartWallpaper under way sees the stop in its check after
    // SetBackgroundWallpaper.
    m_bActive = 0;
    GiveDesktopBack();
    // The child window is hidden only on the window path, where no presenter exists.
    if (!m_Desktop.m_pRenderToDesktop && m_Desktop.m_bDesktopChildWindow && m_hWnd)
    {
        ShowWindow(m_hWnd, SW_HIDE);
        RefreshDesktopWorker();
    }
    GetSound().MuteForWallpaperStop();
    GetSound().Hold(true);
}

void CScreensaverApp::StartWallpaper()
{
    BOOL bComposition = FALSE;
    bool bCompositionOn = SUCCEEDED(DwmIsCompositionEnabled(&bComposition)) && bComposition;
    LogPrintf(&g_MainLog, "Start wallpaper: composition %s\n", bCompositionOn ? "Enabled" : "Disabled");
    RenderToDesktop* pPresenter = m_Desktop.m_pRenderToDesktop;
    bool bPresenterPath = pPresenter != nullptr;
    // A changed desktop mode, or the child-window path with composition off, needs a new process:
    // RestartWallpaper starts one and closes this one.
    if (HasDesktopModeChanged(m_nCurMonitor) || (!bPresenterPath && m_Desktop.m_bDesktopChildWindow && !bCompositionOn))
    {
        RestartWallpaper();
    }
    else
    {
        if (m_pGlobalTimer)
            m_pGlobalTimer->Reset(static_cast<float>(m_pGlobalTimer->GetTime()));
        // A picture the user chose while stopped is the user's, not a change
        // under the running wallpaper: the watch takes it as seen.
        HasDesktopPictureChanged();
        m_bActive = 1;
        if (bPresenterPath)
        {
            // After a Stop the desktop is the user's, perhaps changed since.
            if (!pPresenter->HasDesktopToGiveBack())
                pPresenter->SaveDesktopState();
            pPresenter->SetBackgroundWallpaper();
            // Setting the picture tells our own windows within the call: a
            // picture chosen meanwhile has stopped the wallpaper there and
            // given the desktop back, and it stays stopped.
            if (!m_bActive)
                return;
            pPresenter->ShowOverlay();
            SetDesktopComposition(false);
            // The user asks for the wallpaper now: a presenter dropped after
            // a failed frame is made again at once, not after its wait, and
            // shows the overlay with its first frame.
            m_Desktop.m_PresenterRetry.TryNow();
            ReturnToDesktop(true);
        }
        else if (m_Desktop.m_bDesktopChildWindow && m_hWnd)
        {
            ShowWindow(m_hWnd, SW_SHOWNA);
            RefreshDesktopWorker();
        }
    }
    // Sound follows the new state in both branches, also after a restart was started.
    HoldSoundUnlessSeen();
    GetSound().UnmuteForWallpaperStart();
}

// Starts a new /w instance of this executable and falls back to ShellExecute when CreateProcess
// fails. The log is closed before this instance posts its own close.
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
    PostClose();
}

namespace
{
// The same key RenderToDesktop uses; the watch follows its WallPaper value.
const char* const kDesktopKey = "Control Panel\\Desktop";

// Asks once for a notification when a value of the key itself changes (not its subkeys), signalled
// asynchronously; each signal needs a new request.
void NotifyOnChange(HKEY hKey, HANDLE hEvent)
{
    RegNotifyChangeKeyValue(hKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, hEvent, TRUE);
}
} // namespace

// Remembers the current WallPaper text and arms the notification. The event auto-resets, so each
// signal is used by one wait. Without the event or the key, HasDesktopPictureChanged always
// returns false.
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

// Polls without waiting. After a signal the notification is armed again before the read, so a
// change made during the read still signals. Any write to the key signals, so an unchanged
// WallPaper text gives false.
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

// Nulls both handles, so a second call closes nothing.
void CScreensaverApp::CloseDesktopPictureWatch()
{
    if (m_hPictureEvent)
        CloseHandle(m_hPictureEvent);
    if (m_hDesktopKey)
        RegCloseKey(m_hDesktopKey);
    m_hPictureEvent = nullptr;
    m_hDesktopKey = nullptr;
}
