// String lists: a playlist text, with and without a folder, and a text
// file split into lines through the main storage.
#include "FuzzStorage.h"
#include "Storage/MainStorage.h"
#include "Storage/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    StringList playlist;
    playlist.ParsePlaylist("", text);
    playlist.ParsePlaylist("C:\\Music", text);

    static CFuzzStorage storage;
    static bool bAdded = false;
    if (!bAdded)
    {
        GetMainStorage()->AddStorage(&storage, false);
        bAdded = true;
    }
    storage.Add("Lines.txt", text);
    StringList lines;
    StringList::LoadStringsFile("Lines.txt", lines);
    std::string joined;
    lines.JoinLines(joined);
    lines.RemoveAt(lines.Count() / 2);
    lines.GetString(lines.Count());
    return 0;
}
