#include "D3DApplication/RetryBackOff.h"

#include <gtest/gtest.h>

#include <vector>

// Failures one after the other, each as soon as its try is due: the waits
// double from the first up to the longest and stay there; a success brings
// the first back. Also across the wrap of the tick count.
TEST(RetryBackOff, WaitsDoubleUpToTheLongestAndComeBackOnceItWorks)
{
    struct Case
    {
        const char* name;
        DWORD nStart;
    };
    const Case kCases[] = {{"from zero", 0}, {"across the wrap", 0xFFFFFFFFu - 5000}};
    const std::vector<DWORD> kWaits = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (const Case& c : kCases)
    {
        CRetryBackOff retry(1000, 60000);
        EXPECT_TRUE(retry.IsDue(c.nStart)) << c.name << ": nothing failed yet";
        DWORD nNow = c.nStart;
        for (DWORD nWait : kWaits)
        {
            retry.Failed(nNow);
            EXPECT_FALSE(retry.IsDue(nNow)) << c.name;
            EXPECT_FALSE(retry.IsDue(nNow + nWait - 1)) << c.name << ", wait " << nWait;
            nNow += nWait;
            EXPECT_TRUE(retry.IsDue(nNow)) << c.name << ", wait " << nWait;
        }
        retry.Succeeded();
        EXPECT_TRUE(retry.IsDue(nNow)) << c.name;
        EXPECT_EQ(retry.GetNextWaitMs(), 1000u) << c.name;
        retry.Failed(nNow);
        EXPECT_FALSE(retry.IsDue(nNow + 999)) << c.name << ": after the success";
        EXPECT_TRUE(retry.IsDue(nNow + 1000)) << c.name << ": after the success";
    }
}

// A try asked for in the midst of the waits is due at once; a failure of it
// waits as the next failure would have, not the first wait again.
TEST(RetryBackOff, ATryAskedForIsDueAtOnceAndKeepsTheWaits)
{
    CRetryBackOff retry(1000, 60000);
    retry.Failed(0);
    retry.Failed(1000);
    ASSERT_FALSE(retry.IsDue(1500));
    retry.TryNow();
    EXPECT_TRUE(retry.IsDue(1500));
    retry.Failed(1500);
    EXPECT_FALSE(retry.IsDue(1500 + 3999));
    EXPECT_TRUE(retry.IsDue(1500 + 4000));
}
