// Stands in for the system's Simple MAPI library ("MAPI32.DLL") in the
// report tests: it sends nothing, describes the last mail it was handed and
// answers as told. With VELUNARS_TEST_RECORDS set it also writes the
// description to "mapi-<process id>.txt" in that folder, for tests that run
// the report in another process.

#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string g_LastMail;
int g_nCalls = 0;
ULONG g_nAnswer = SUCCESS_SUCCESS;

std::string Text(const char* pszText)
{
    return pszText ? pszText : "<none>";
}

std::string Describe(LHANDLE hSession, ULONG_PTR nParent, const MapiMessage& message, FLAGS flags)
{
    std::string text = "flags " + std::to_string(flags) + " session " + std::to_string(hSession) + " parent " +
                       std::to_string(nParent) + "\n";
    text += "subject " + Text(message.lpszSubject) + "\n";
    text += "note [" + Text(message.lpszNoteText) + "]\n";
    for (ULONG i = 0; i < message.nRecipCount; ++i)
    {
        const MapiRecipDesc& recipient = message.lpRecips[i];
        text += "recipient " + std::to_string(recipient.ulRecipClass) + " " + Text(recipient.lpszName) + " " +
                Text(recipient.lpszAddress) + "\n";
    }
    for (ULONG i = 0; i < message.nFileCount; ++i)
    {
        const MapiFileDesc& file = message.lpFiles[i];
        text += "file " + std::to_string(file.nPosition) + " " + Text(file.lpszPathName) + " " +
                Text(file.lpszFileName) + "\n";
    }
    return text;
}
}

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE hSession, ULONG_PTR nParent, lpMapiMessage pMessage, FLAGS flags, ULONG)
{
    ++g_nCalls;
    g_LastMail = Describe(hSession, nParent, *pMessage, flags);
    if (const char* pszFolder = getenv("VELUNARS_TEST_RECORDS"))
    {
        const std::string path = std::string(pszFolder) + "\\mapi-" + std::to_string(GetCurrentProcessId()) + ".txt";
        // Written under another name first, so readers never see half of it.
        if (FILE* pFile = fopen((path + ".part").c_str(), "wb"))
        {
            fwrite(g_LastMail.data(), 1, g_LastMail.size(), pFile);
            fclose(pFile);
            MoveFileA((path + ".part").c_str(), path.c_str());
        }
    }
    return g_nAnswer;
}

extern "C" __declspec(dllexport) void SetAnswer(ULONG nAnswer)
{
    g_nAnswer = nAnswer;
}

// Calls so far, and the last mail's description.
extern "C" __declspec(dllexport) int GetLastMail(const char** ppszMail)
{
    *ppszMail = g_LastMail.c_str();
    return g_nCalls;
}
