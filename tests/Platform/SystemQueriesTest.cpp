/*
 * Tests three system queries: a file's length with an optional existence flag, whether a token
 * belongs to an administrator, and the measured CPU clock.
 */
#include "Platform/CpuSpeed.h"
#include "Platform/SystemQueries.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

TEST(GetFileLength, GivesLengthAndWhetherTheFileExists)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // The process id in the name keeps parallel test processes from sharing files.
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
        // The flag starts at the opposite of the expected answer, so the check proves
        // GetFileLength wrote it.
        bool exists = c.length < 0;
        EXPECT_EQ(GetFileLength(path.c_str(), &exists), c.length < 0 ? 0 : c.length);
        EXPECT_EQ(exists, c.length >= 0);
        EXPECT_EQ(GetFileLength(path.c_str()), c.length < 0 ? 0 : c.length) << "the flag is optional";
        DeleteFileA(path.c_str());
    }
}

// Both answers, from the token: the caller's own (an administrator under
// Wine) and the same token with the Administrators group made deny-only.
TEST(IsUserAdministrator, AnswersFromTheToken)
{
    HANDLE hProcess = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &hProcess));
    HANDLE hImpersonation = nullptr;
    // An impersonation copy of the process token, passed to IsUserAdministrator explicitly.
    ASSERT_TRUE(DuplicateTokenEx(hProcess, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                                 &hImpersonation));

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Builds the well-known BUILTIN Administrators SID from its two sub-authorities.
    ASSERT_TRUE(AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                         0, 0, 0, 0, &administrators));
    SID_AND_ATTRIBUTES disabled = {administrators, 0};
    HANDLE hRestricted = nullptr;
    ASSERT_TRUE(CreateRestrictedToken(hImpersonation, 0, 1, &disabled, 0, nullptr, 0, nullptr, &hRestricted))
        << GetLastError();

    EXPECT_TRUE(IsUserAdministrator());
    EXPECT_TRUE(IsUserAdministrator(hImpersonation));
    EXPECT_FALSE(IsUserAdministrator(hRestricted));

    CloseHandle(hRestricted);
    FreeSid(administrators);
    CloseHandle(hImpersonation);
    CloseHandle(hProcess);
}

TEST(CpuSpeed, MeasuresAPlausibleClock)
{
    const CpuSpeed speed;
    EXPECT_GT(speed.m_MHz, 100);
    EXPECT_LT(speed.m_MHz, 20000);
    EXPECT_GT(GetCpuSpeed(), 100);
}
