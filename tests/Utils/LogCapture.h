#pragma once
// The lines the main log receives while a capture lives, time prefixes
// ("hh:mm:ss:mmmm - ") removed.

#include "Utils/LogFile.h"

#include <sstream>
#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture() : m_nStart(g_MainLog.GetContents().size()) {}

    std::vector<std::string> Lines() const
    {
        std::istringstream text(g_MainLog.GetContents().substr(m_nStart));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line.size() >= 16 && line.compare(13, 3, " - ") == 0 ? line.substr(16) : line);
        return lines;
    }

private:
    size_t m_nStart;
};
