#pragma once
// What the main log receives while a capture lives: the whole text, or its
// lines with the time prefixes ("hh:mm:ss:mmmm - ") removed.

#include "Platform/LogFile.h"

#include <sstream>
#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture() : m_nStart(g_MainLog.GetContents().size()) {}

    std::string Text() const { return g_MainLog.GetContents().substr(m_nStart); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

    std::vector<std::string> Lines() const
    {
        std::istringstream text(Text());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line.size() >= 16 && line.compare(13, 3, " - ") == 0 ? line.substr(16) : line);
        return lines;
    }

private:
    size_t m_nStart;
};
