// The test programs' entry point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    // Under a loaded machine Wine's Direct3D sometimes crashes while a process
    // tears down its GL contexts at exit, after every test has passed. The
    // result is known by now: leave without that teardown.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
