/*
 * Records the main log's length at construction; Text returns only what was appended since, and
 * Contains searches that tail.
 */
#pragma once
// What the main log received since construction.

#include "Utils/LogFile.h"

#include <string>

class LogCapture
{
public:
    LogCapture() : m_Start(g_MainLog.GetContents().size()) {}
    std::string Text() const { return g_MainLog.GetContents().substr(m_Start); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    size_t m_Start;
};
