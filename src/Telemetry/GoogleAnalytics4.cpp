#include "Telemetry/GoogleAnalytics4.h"

// The hit transport is not part of this build yet: the client accepts the
// framework's heartbeat and sends nothing.

void GoogleAnalytics4::SendEvent(const std::string& name)
{
}

void GoogleAnalytics4::SendPageView(const std::string& page)
{
}
