#include "Telemetry/Analytics.h"

// No client is created until the transport exists: the application's
// m_pAnalytics stays empty and the frame loop sends no heartbeat.

void InitAnalytics(CD3DApplication& app)
{
}
