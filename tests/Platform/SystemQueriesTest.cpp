#include "Platform/CpuSpeed.h"
#include "Platform/SystemQueries.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

TEST(GetFileLength, GivesLengthAndWhetherTheFileExists)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string base = std::string(folder) + "file-length-" + std::to_string(GetCurrentProcessId());
    struct Case
    {
        int length;  // -1: no file
    };
    const Case cases[] = {{300}, {0}, {-1}};
    for (const Case& c : cases)
    {
        const std::string path = base + "-" + std::to_string(c.length);
        if (c.length >= 0)
            std::ofstream(path, std::ios::binary) << std::string(c.length, 'z');
        bool exists = c.length < 0;
        EXPECT_EQ(GetFileLength(path.c_str(), &exists), c.length < 0 ? 0 : c.length);
        EXPECT_EQ(exists, c.length >= 0);
        EXPECT_EQ(GetFileLength(path.c_str()), c.length < 0 ? 0 : c.length) << "the flag is optional";
        DeleteFileA(path.c_str());
    }
}

TEST(IsUserAdministrator, WineUserIsAnAdministrator)
{
    EXPECT_TRUE(IsUserAdministrator());
}

TEST(CpuSpeed, MeasuresAPlausibleClock)
{
    const CpuSpeed speed;
    EXPECT_GT(speed.m_MHz, 100);
    EXPECT_LT(speed.m_MHz, 20000);
    EXPECT_GT(GetCpuSpeed(), 100);
}
