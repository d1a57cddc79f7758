/*
 * Classifies a tuning name by its prefix, trying the table in order.
 */
#include "TuningBranch.h"

ETuningBranch TuningBranchOf(const std::string& name)
{
    static const struct
    {
        const char* pszPrefix;
        ETuningBranch branch;
    } kBranches[] = {
        {"Camera", ETuningBranch::Camera}, {"Light.", ETuningBranch::Light},  {"Velunarss", ETuningBranch::Velunars},
        {"Boids", ETuningBranch::Fish},    {"Sounds", ETuningBranch::Sounds},
    };
    for (const auto& entry : kBranches)
        if (name.compare(0, std::char_traits<char>::length(entry.pszPrefix), entry.pszPrefix) == 0)
            return entry.branch;
    return ETuningBranch::None;
}
