// The settings tree's text form: any file loads, and what a loaded tree
// saves reads back to the same tree (the same saved text).
#include "SettingsTree/Node.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string TempPath(const char* what)
{
    return "/tmp/velunars-fuzz-settings-" + std::to_string(getpid()) + what;
}

std::string SavedText(const Node& tree, const std::string& path)
{
    tree.SaveToTextFile(path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = TempPath(".in"), saved = TempPath(".out");
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Node tree;
    if (!tree.LoadFromTextFile(input))
        abort();
    const std::string first = SavedText(tree, saved);
    Node back;
    if (!back.LoadFromTextFile(saved) || SavedText(back, input) != first)
        abort();
    return 0;
}
