#include "Telemetry/Screenshot.h"
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
// An empty folder of its own under the temporary folder, removed with its files.
class CTempFolder
{
public:
    CTempFolder()
    {
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH] = {};
        GetTempFileNameA(base, "shot", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        m_Path = std::string(name) + "\\";
    }
    ~CTempFolder()
    {
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((m_Path + "*").c_str(), &data);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
                DeleteFileA((m_Path + data.cFileName).c_str());
            while (FindNextFileA(hFind, &data));
            FindClose(hFind);
        }
        RemoveDirectoryA(m_Path.c_str());
    }
    void Touch(const std::string& name) const { std::ofstream(m_Path + name) << "x"; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};
}

TEST(Screenshot, NumberingTakesTheFirstFreeNumber)
{
    struct Case
    {
        std::vector<std::string> present;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "A Screenshot 01.jpg"},
        {{"A Screenshot 01.jpg", "A Screenshot 02.jpg"}, "A Screenshot 03.jpg"},
        {{"A Screenshot 01.jpg", "A Screenshot 03.jpg"}, "A Screenshot 02.jpg"},
        // Another prefix's files do not count.
        {{"B Screenshot 01.jpg"}, "A Screenshot 01.jpg"},
    };
    for (const Case& c : cases)
    {
        CTempFolder folder;
        for (const std::string& name : c.present)
            folder.Touch(name);
        EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + c.expected);
    }
}

TEST(Screenshot, NumbersGoToThreeDigitsAndStopAt999)
{
    CTempFolder folder;
    char name[64];
    for (int n = 1; n <= 99; ++n)
    {
        snprintf(name, sizeof(name), "A Screenshot %02i.jpg", n);
        folder.Touch(name);
    }
    EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + "A Screenshot 100.jpg");
    for (int n = 100; n <= 999; ++n)
    {
        snprintf(name, sizeof(name), "A Screenshot %02i.jpg", n);
        folder.Touch(name);
    }
    EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + "A Screenshot 999.jpg");
}

TEST(Screenshot, SavesTheFrontBufferAsJpeg)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 128, 255), 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);

    CTempFolder folder;
    std::string path = folder.Path() + "shot01.jpg";
    Screenshot(0, FALSE, device.Get(), nullptr, path.c_str());
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good());
    unsigned char magic[2] = {};
    file.read(reinterpret_cast<char*>(magic), 2);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
}

TEST(Screenshot, FailuresThrowWithTheStepsText)
{
    try
    {
        Screenshot(0, FALSE, nullptr, "A", nullptr);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.");
    }

    D3DTestDevice device;
    ASSERT_TRUE(device);
    const char* path = "Z:\\no such folder\\x\\shot.jpg";
    try
    {
        Screenshot(0, FALSE, device.Get(), nullptr, path);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Function \"Screenshot\": The file \"") + path + "\" could not be created.");
    }
}
