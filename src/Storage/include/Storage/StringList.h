#pragma once
// An ordered list of texts (system code page), with loaders for playlists
// and for text files found through storage.
//
//   StringList tracks;
//   if (tracks.ParsePlaylist("", playListValue))
//       for (int i = 0; i < tracks.Count(); ++i) Play(tracks.GetString(i));

#include <string>
#include <vector>

class StringList
{
public:
    // Adds the entries of the list file at the path; relative entries count
    // from the list's folder.
    bool LoadPlaylist(std::string path);
    // Adds the entries of a playlist text, one per line; lines starting with
    // "#" are skipped, and so is every entry whose file exists neither
    // below the folder (which may be empty) nor as written. True when the
    // list holds anything afterwards.
    bool ParsePlaylist(std::string folder, std::string text);
    // Replaces the target's entries with the lines of a file found through
    // the main storage; every "\r" and every "\n" ends a line.
    static void LoadStringsFile(const std::string& fileName, StringList& target);

    int Count() const;
    // An index outside the list gives an empty text.
    std::string GetString(int index) const;
    void Add(const std::string& text);
    // An index outside the list removes nothing.
    void RemoveAt(int index);
    // Appends every entry and a "\n" after it.
    void JoinLines(std::string& out) const;
    void SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> m_Strings;
};
