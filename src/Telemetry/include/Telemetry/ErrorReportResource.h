#pragma once
// Identifiers of the error report dialog (Telemetry/ErrorReport.rc).

#define IDD_ERROR_REPORT 199
#define IDC_ERROR_REPORT_DONT_SEND 200
#define IDC_ERROR_REPORT_PROBLEM 201
#define IDC_ERROR_REPORT_SEND 202
#define IDC_ERROR_REPORT_REQUEST 203
