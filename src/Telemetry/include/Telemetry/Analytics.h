#pragma once
// The runtime's start-up of the analytics client.

class CD3DApplication;

// True when the value "DisableAnalytics" can be read under the maker's key.
bool IsAnalyticsDisabled();

// Creates the client into the application's m_pAnalytics, sets its user
// properties, sends the first page view and fills m_strAnalyticsPage.
void InitAnalytics(CD3DApplication& app);
