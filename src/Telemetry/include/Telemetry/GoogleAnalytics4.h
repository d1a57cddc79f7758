#pragma once
// The analytics client: sends page views and events of the run.

#include <string>

class GoogleAnalytics4
{
public:
    virtual ~GoogleAnalytics4() = default;

    // An event without parameters ("supportSession" is the heartbeat).
    void SendEvent(const std::string& name);
    // A page view whose location and title are both the page name.
    void SendPageView(const std::string& page);
};
