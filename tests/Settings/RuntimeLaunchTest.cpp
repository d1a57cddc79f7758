/*
 * Checks how the settings program finds and starts the runtime. LaunchRuntime must run the runtime
 * from its install folder, with its quoted path as the whole command line, and must return only
 * after it exits. FindRuntimeExecutable falls back to the second uninstall entry, and the current
 * directory is never searched. Each test copies a helper program under the runtime's file name
 * into a temporary folder; the helper writes launch.txt there with its working folder and command
 * line, which shows where and how it ran.
 */
#include "RuntimeLaunch.h"
#include "SettingsTestSupport.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// The stand-in runtime, built beside this test program.
std::string StandIn()
{
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(folder), folder);
    // This relies on the tests being started from the build output folder that holds "standin".
    return std::string(folder) + "\\standin\\" + RUNTIME_FILE_NAME;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}
}

TEST(RuntimeLaunch, StartsTheRuntimeInItsInstallFolderAndWaits)
{
    TestPlaces test;
    CTempFolder install;
    ASSERT_TRUE(CopyFileA(StandIn().c_str(), install.PathOf(RUNTIME_FILE_NAME).c_str(), FALSE));
    test.SetProduct("AppPath", install.Path());

    LaunchRuntime(test.places);

    // The file can be read here only because LaunchRuntime waited for the copy to finish.
    const std::vector<std::string> lines = ReadLines(install.PathOf("launch.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], install.Path());
    EXPECT_EQ(lines[1], "\"" + install.PathOf(RUNTIME_FILE_NAME) + "\"");
}

TEST(RuntimeLaunch, FindsTheRuntimeOfTheSecondUninstallEntry)
{
    TestPlaces test;
    CTempFolder install;
    ASSERT_TRUE(CopyFileA(StandIn().c_str(), install.PathOf(RUNTIME_FILE_NAME).c_str(), FALSE));
    // This suffix makes the second uninstall entry's key name; the first entry is left absent.
    test.SetInstallLocation(" and Animated Wallpaper_is1", install.Path());
    const std::string found = FindRuntimeExecutable(test.places, RUNTIME_FILE_NAME);
    EXPECT_EQ(found, install.PathOf(RUNTIME_FILE_NAME));
    // Neither "AppPath" nor the first entry names a folder: the runtime's own.
    EXPECT_EQ(GetRuntimeWorkingFolder(test.places, found), install.Path() + "\\");
}

TEST(RuntimeLaunch, NeverLooksInTheCurrentFolder)
{
    TestPlaces test;
    CTempFolder current;
    ASSERT_TRUE(CopyFileA(StandIn().c_str(), current.PathOf(RUNTIME_FILE_NAME).c_str(), FALSE));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(previous), previous);
    SetCurrentDirectoryA(current.Path().c_str());
    const std::vector<std::string> candidates = GetRuntimeCandidates(test.places, RUNTIME_FILE_NAME);
    const std::string found = FindRuntimeExecutable(test.places, RUNTIME_FILE_NAME);
    // The folder is restored before any ASSERT can return early, so a failure cannot leave later
    // tests in the temporary folder.
    SetCurrentDirectoryA(previous);

    EXPECT_EQ(found, "");
    for (const std::string& candidate : candidates)
        EXPECT_NE(candidate, current.PathOf(RUNTIME_FILE_NAME));
    // This program's folder, then the program-files folder.
    ASSERT_EQ(candidates.size(), 2u);
    // candidates[0] is this program's folder and candidates[1] is under the program-files folder.
    EXPECT_NE(candidates[1].find("\\Velunars 3D Screensaver\\Velunars 3D Screensaver.exe"), std::string::npos);
}
