#include "Platform/ProcessLauncher.h"

#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
const char DESKTOP_KEY[] = "Control Panel\\Desktop";

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string OwnFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

// Puts the stand-in library where the launcher looks for it, or takes it
// away, and reads what the launcher handed it.
class CLibraryDouble
{
public:
    CLibraryDouble() : m_Path(SystemFolder() + "\\Kelvorn.dll") { DeleteFileA(m_Path.c_str()); }
    ~CLibraryDouble()
    {
        if (m_hLibrary)
            FreeLibrary(m_hLibrary);
        DeleteFileA(m_Path.c_str());
    }
    CLibraryDouble(const CLibraryDouble&) = delete;
    CLibraryDouble& operator=(const CLibraryDouble&) = delete;

    // Kept loaded here, so the launcher's load finds the same instance.
    bool Install()
    {
        if (!CopyFileA((OwnFolder() + "\\KelvornDouble.dll").c_str(), m_Path.c_str(), FALSE))
            return false;
        m_hLibrary = LoadLibraryA(m_Path.c_str());
        return m_hLibrary != nullptr;
    }
    void SetAnswer(int answer) { Function<void (*)(int)>("SetAnswer")(answer); }
    // Calls so far; the last call's values.
    int LastCall(std::string& path, std::string& arguments, int& bShell)
    {
        const char *lastPath = nullptr, *lastArguments = nullptr;
        const int calls = Function<int (*)(const char**, const char**, int*)>("GetLastCall")(&lastPath, &lastArguments, &bShell);
        path = lastPath;
        arguments = lastArguments;
        return calls;
    }
    int Calls()
    {
        std::string path, arguments;
        int bShell = 0;
        return LastCall(path, arguments, bShell);
    }

private:
    template <typename F>
    F Function(const char* name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_hLibrary, name)));
    }

    std::string m_Path;
    HMODULE m_hLibrary = nullptr;
};

// Sets "ScreenSaverIsSecure" for the test and puts the old state back.
class CSecureSetting
{
public:
    CSecureSetting() { m_bHad = SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, DESKTOP_KEY, "ScreenSaverIsSecure", m_Old, true)); }
    ~CSecureSetting()
    {
        if (m_bHad)
            WriteRegistryString(HKEY_CURRENT_USER, DESKTOP_KEY, "ScreenSaverIsSecure", m_Old, true);
        else
            Set(nullptr);
    }
    void Set(const char* value)
    {
        if (value)
            WriteRegistryString(HKEY_CURRENT_USER, DESKTOP_KEY, "ScreenSaverIsSecure", value, true);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, DESKTOP_KEY, "ScreenSaverIsSecure", true);
    }

private:
    bool m_bHad = false;
    std::string m_Old;
};

// A file that a started command line writes, and waiting for it.
class CMarker
{
public:
    explicit CMarker(const std::string& tag)
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        m_Path = std::string(folder) + "launched-" + std::to_string(GetCurrentProcessId()) + "-" + tag + ".txt";
        DeleteFileA(m_Path.c_str());
    }
    ~CMarker() { DeleteFileA(m_Path.c_str()); }
    // cmd's switches that write the marker.
    std::string Command() const { return "/c echo started>\"" + m_Path + "\""; }
    bool Appears() const
    {
        for (int i = 0; i < 300; ++i)
        {
            if (GetFileAttributesA(m_Path.c_str()) != INVALID_FILE_ATTRIBUTES)
                return true;
            Sleep(50);
        }
        return false;
    }

private:
    std::string m_Path;
};
}

// One test: the cases share the system-wide setting and library file.
TEST(LaunchProcess, GoesThroughTheLibraryOnlyWhileTheScreensaverIsSecure)
{
    const std::string cmd = SystemFolder() + "\\cmd.exe";
    CSecureSetting secure;
    CLibraryDouble library;

    // Without the library a secure screensaver starts the program itself.
    {
        secure.Set("1");
        CMarker marker("absent");
        // The command line starts with the program's name, as the started
        // program expects it.
        EXPECT_TRUE(LaunchProcess(cmd, "cmd " + marker.Command(), false));
        EXPECT_TRUE(marker.Appears());
    }

    ASSERT_TRUE(library.Install());
    struct Case
    {
        const char* secure;  // null: no value
        int answer;          // the library's
        bool bShell;
        bool viaLibrary;     // whether the library is asked
        bool startsItself;   // whether the program is then started here
    };
    const Case cases[] = {
        {"1", 1, false, true, false},
        {"1", 1, true, true, false},
        {"1", 0, false, true, true},
        {"1", 0, true, true, true},
        {"10", 1, false, false, true},
        {"1 ", 1, true, false, true},
        {"0", 1, false, false, true},
        {nullptr, 1, true, false, true},
    };
    int caseNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(caseNumber));
        secure.Set(c.secure);
        library.SetAnswer(c.answer);
        CMarker marker(std::to_string(caseNumber++));
        // The shell gets the switches alone; CreateProcess the whole line.
        const std::string arguments = c.bShell ? marker.Command() : "cmd " + marker.Command();
        const int callsBefore = library.Calls();

        EXPECT_TRUE(LaunchProcess(cmd, arguments, c.bShell));

        std::string path, passed;
        int bShell = -1;
        const int calls = library.LastCall(path, passed, bShell);
        EXPECT_EQ(calls - callsBefore, c.viaLibrary ? 1 : 0);
        if (c.viaLibrary)
        {
            EXPECT_EQ(path, cmd);
            EXPECT_EQ(passed, arguments);
            EXPECT_EQ(bShell, c.bShell ? 1 : 0);
        }
        if (c.startsItself)
        {
            EXPECT_TRUE(marker.Appears());
        }
    }

    // Starts that cannot work report it.
    secure.Set(nullptr);
    EXPECT_FALSE(LaunchProcess("", "", true));
    EXPECT_FALSE(LaunchProcess(SystemFolder() + "\\no-such-program.exe", "", false));
    EXPECT_FALSE(LaunchProcess(SystemFolder() + "\\no-such-program.exe", "", true));
}
