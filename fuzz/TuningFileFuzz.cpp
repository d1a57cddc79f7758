// The tuning file and the editor's grammars: every line of the input as a
// tuning line in each load mode, as the filter's text and as typed value
// text; then the tree saved and loaded back.
#include "TuningStructLoader.h"
#include "Tuning/TuningVisibleFilter.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i)
    {
        loader.ParseLine(line, i % 3);
        tuning.GetFilter().SetText(line);
        TuningControl::TDescription description;
        TuningControl::CValue candidate(0.0f, &description, true);
        for (char c : line)
            candidate.AppendTypedChar(c);
        candidate.ApplyCandidate();
        if (!std::isfinite(candidate.GetFloat()))
            abort();
    }
    tuning.GetFilter().SetText("");

    const std::string path = "/tmp/velunars-fuzz-tuning-" + std::to_string(getpid()) + ".txt";
    if (tuning.SaveToFile(path))
    {
        TuningControl copy;
        copy.LoadFromFile(path, 2);
    }
    remove(path.c_str());
    remove((path + ".bak1").c_str());
    return 0;
}
