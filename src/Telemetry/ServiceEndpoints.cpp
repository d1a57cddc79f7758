/*
 * Holds the fixed service identifiers and two replaceable endpoints, one for analytics and one for
 * report mail. Each endpoint is a function-local static built on first use. The setters overwrite
 * it in place, so readers holding the returned reference see the change.
 */
#include "Telemetry/ServiceEndpoints.h"

const char* const kAnalyticsMeasurementId = "G-QW4RT7ZK2M";
const char* const kAnalyticsOrigin = "https://www.morquenta.com";
const char* const kSupportMailbox = "support@morquenta.com";
const char* const kSupportDomain = "morquenta.com";

namespace
{
ServiceEndpoint& Analytics()
{
    static ServiceEndpoint s_Endpoint{"www.google-analytics.com", 443, true};
    return s_Endpoint;
}

ServiceEndpoint& Mail()
{
    static ServiceEndpoint s_Server{"mail.morquenta.com", 25, true};
    return s_Server;
}
}

const ServiceEndpoint& AnalyticsEndpoint()
{
    return Analytics();
}

void SetAnalyticsEndpoint(const ServiceEndpoint& endpoint)
{
    Analytics() = endpoint;
}

const ServiceEndpoint& ReportMailServer()
{
    return Mail();
}

void SetReportMailServer(const ServiceEndpoint& server)
{
    Mail() = server;
}
