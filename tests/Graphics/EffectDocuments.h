#pragma once
// Effect documents written by the tests.

#include <string>
#include <vector>

// A document of one effect; the condition lists the map names.
inline std::string Document(const std::string& name, const std::vector<std::string>& maps,
                            const std::string& techniques)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Effect><Name>" + name + "</Name><Condition>";
    for (const std::string& map : maps)
        text += "<Texture>" + map + "</Texture>";
    return text + "</Condition>" + techniques + "</Effect>";
}
