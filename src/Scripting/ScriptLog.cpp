/*
 * Builds the script message quota once, on first call, as a function-local static over the main
 * log; every caller shares its count.
 */
#include "Scripting/ScriptLog.h"

#include "Platform/LogFile.h"

#include <string>

const char* const kScriptLogNotice = "\xE2\x80\xA6 more script messages left out";

CLogQuota& GetScriptLogQuota()
{
    static CLogQuota quota(&g_MainLog, kScriptLogMessages, kScriptLogLineLength,
                           (std::string(kScriptLogNotice) + "\n").c_str());
    return quota;
}
