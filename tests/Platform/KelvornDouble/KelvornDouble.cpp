// Stands in for the outside process-start library in the launcher tests:
// it starts nothing, remembers its last call and answers as told.

#include <string>

namespace
{
std::string g_Path;
std::string g_Arguments;
int g_Shell = -1;
int g_Calls = 0;
int g_Answer = 1;
}

extern "C" __declspec(dllexport) int __cdecl eCreateProcess(const char* path, const char* arguments, int bShell)
{
    g_Path = path;
    g_Arguments = arguments;
    g_Shell = bShell;
    ++g_Calls;
    return g_Answer;
}

extern "C" __declspec(dllexport) void SetAnswer(int answer)
{
    g_Answer = answer;
}

// Calls so far, and the last call's values.
extern "C" __declspec(dllexport) int GetLastCall(const char** path, const char** arguments, int* bShell)
{
    *path = g_Path.c_str();
    *arguments = g_Arguments.c_str();
    *bShell = g_Shell;
    return g_Calls;
}
