#pragma once
// The runtime's start-up of the analytics client. The application hands its
// description down as values; nothing here knows the application class.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class GoogleAnalytics4;

// What the start-up needs to know of the run.
struct AnalyticsStart
{
    std::string strAppName;
    std::string strVersion;
    std::string strBuildHash;
    std::string strLanguage;
    bool bWallpaper = false;
    UINT nBackBufferWidth = 0;
    UINT nBackBufferHeight = 0;
    std::vector<RECT> monitors;
    // The application timer's time in seconds.
    float fTime = 0.0f;
};

// What the start-up gives the application to keep for the whole run.
struct AnalyticsSession
{
    // Empty when no client could be made; then nothing is sent.
    std::shared_ptr<GoogleAnalytics4> pAnalytics;
    // The page name of the run, for the heartbeat.
    std::string strPage;
    // Time of the start-up events, for the heartbeat.
    float fMark = 0.0f;
};

// True when the value "DisableAnalytics" can be read under the maker's key.
bool IsAnalyticsDisabled();

// Creates the client, sets its user properties and sends the first page view.
AnalyticsSession InitAnalytics(const AnalyticsStart& start);
