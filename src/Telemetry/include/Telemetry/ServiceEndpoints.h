#pragma once
// Where telemetry goes: the analytics collection endpoint and the mail server
// of the error report, with the product's fixed addresses of both services.
//
// The product never changes them; test programs point them at stand-ins on
// 127.0.0.1 before anything is sent:
//
//   SetAnalyticsEndpoint({"127.0.0.1", 8080, false});

#include <string>

struct ServiceEndpoint
{
    std::string strHost;
    unsigned short nPort = 0;
    // Analytics: HTTPS instead of HTTP. Mail: STARTTLS is required (with
    // certificate checks) instead of plain SMTP.
    bool bSecure = true;
    // Mail only: a PEM file of certificates to trust instead of the system's
    // (tests trust their stand-in's certificate); empty for the product.
    std::string strCaFile;
};

// The analytics property and the product's web site, sent with every hit.
extern const char* const kAnalyticsMeasurementId;
extern const char* const kAnalyticsOrigin;

// The support mailbox receives the error reports; senders get an address in
// the support domain.
extern const char* const kSupportMailbox;
extern const char* const kSupportDomain;

const ServiceEndpoint& AnalyticsEndpoint();
void SetAnalyticsEndpoint(const ServiceEndpoint& endpoint);

const ServiceEndpoint& ReportMailServer();
void SetReportMailServer(const ServiceEndpoint& server);
