#include "Telemetry/Analytics.h"

#include "Platform/Registry.h"

#include <string>

namespace
{
const char* const kMakerKey = "Software\\Morquenta";
}

bool IsAnalyticsDisabled()
{
    std::string value;
    return SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "DisableAnalytics", value, true));
}

// The client itself comes with the hit transport; until then no client is
// created and the frame loop sends no heartbeat.
AnalyticsSession InitAnalytics(const AnalyticsStart& start)
{
    return AnalyticsSession();
}
