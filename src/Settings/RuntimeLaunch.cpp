/*
 * Starts the runtime program for a screensaver run. GetRuntimeCandidates lists possible paths, and
 * FindRuntimeExecutable takes the first that exists. LaunchRuntime starts it in the install folder
 * and blocks until it exits. Errors are translated and shown in a message box.
 */
#include "RuntimeLaunch.h"

#include "RunAtStartup.h"
#include "Platform/FormatString.h"
#include "Text/LanguageTable.h"

#include <shlobj.h>

const char* const RUNTIME_FILE_NAME = "Velunars 3D Screensaver.exe";

namespace
{
void ShowError(const std::string& text)
{
    MessageBoxA(nullptr, text.c_str(), TranslateString("Error!").c_str(), MB_ICONERROR);
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
}

std::vector<std::string> GetRuntimeCandidates(const SettingsPlaces& places, const std::string& fileName)
{
    std::vector<std::string> candidates;
    char self[261] = {};
    GetModuleFileNameA(nullptr, self, sizeof(self));
    candidates.push_back(GetFolderOfPath(self) + fileName);

    const std::string folders[] = {
        places.ReadProductString("AppPath"),
        places.ReadInstallLocation("_is1", false),
        places.ReadInstallLocation(" and Animated Wallpaper_is1", false),
    };
    // Folders that are not found read as empty and are skipped, so the list holds one to five
    // paths.
    for (const std::string& folder : folders)
    {
        if (!folder.empty())
            candidates.push_back(folder + "\\" + fileName);
    }

    char programFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE))
        candidates.push_back(std::string(programFiles) + "\\" + PRODUCT_TITLE + "\\" + fileName);
    return candidates;
}

std::string FindRuntimeExecutable(const SettingsPlaces& places, const std::string& fileName)
{
    for (const std::string& candidate : GetRuntimeCandidates(places, fileName))
    {
        if (Exists(candidate))
            return candidate;
    }
    return std::string();
}

std::string GetRuntimeWorkingFolder(const SettingsPlaces& places, const std::string& runtimePath)
{
    const std::string folder = GetInstallFolder(places);
    return folder.empty() ? GetFolderOfPath(runtimePath) : folder;
}

void LaunchRuntime(const SettingsPlaces& places)
{
    const std::string path = FindRuntimeExecutable(places, RUNTIME_FILE_NAME);
    // Checked again on the chosen path, so an empty result from FindRuntimeExecutable ends here
    // with the reinstall message.
    if (!Exists(path))
    {
        ShowError(TranslateString("Can't find the main file! Please reinstall screensaver."));
        return;
    }
    const std::string folder = GetRuntimeWorkingFolder(places, path);
    // The path is quoted so spaces in it do not split the command. CreateProcessA may modify its
    // command line, so a writable buffer is passed.
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
    {
        const DWORD dwError = GetLastError();
        ShowError(FormatString(
            TranslateString("Can't start the screensaver! Error code: %u. Please try to restart your computer.").c_str(),
            static_cast<unsigned>(dwError)));
        return;
    }
    // Blocks until the runtime exits; both handles from CreateProcessA are then closed.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
