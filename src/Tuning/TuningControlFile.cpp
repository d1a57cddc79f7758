/*
 * Loads tuning descriptions line by line from a disk file, a storage text file or a resource built
 * into the executable, and saves the tree back to disk. Each load hands lines to the shared
 * loader's ParseLine and ends in FinishLoad, which expands the root and selects the path the
 * loader picked up. Saving writes to a temporary file first, then shifts up to five numbered
 * backups before moving it into place.
 */
#include "Tuning/TuningControl.h"

#include "Platform/LogFile.h"
#include "Storage/StringList.h"
#include "TuningStructLoader.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <windows.h>

#include <sstream>

namespace
{
const char* const kResourceType = "CONTROLFILE";
const int kResourceId = 108;
const int kResourceMode = 2;
// A disk file is read in pieces of at most this many bytes, each ending
// after its line feed; a longer line arrives in several pieces.
const size_t kMaxPiece = 1023;
// Longest line that the in-memory reading of a resource takes.
const size_t kMaxResourceLine = 1022;
const int kBackupCount = 5;

bool ReadResource(int id, std::string& text)
{
    HMODULE hModule = GetModuleHandleA(nullptr);
    HRSRC hInfo = FindResourceA(hModule, MAKEINTRESOURCEA(id), kResourceType);
    if (!hInfo)
        return false;
    HGLOBAL hData = LoadResource(hModule, hInfo);
    // LockResource is only tried when LoadResource gave a handle; either failing counts as a
    // missing resource.
    const char* pData = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    if (!pData)
        return false;
    // The bytes are copied into text, so freeing the resource afterwards leaves the text usable.
    text.assign(pData, SizeofResource(hModule, hInfo));
    FreeResource(hData);
    return true;
}

// False at the end of the file, when nothing more could be read.
bool ReadPiece(FILE* pFile, std::string& piece)
{
    piece.clear();
    int c;
    // The size is checked before fgetc, so a full piece stops without taking a character from the
    // next one.
    while (piece.size() < kMaxPiece && (c = fgetc(pFile)) != EOF)
    {
        piece += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // A read at end of file that gets nothing returns false.
    return !piece.empty();
}

std::string BackupName(const std::string& path, int number)
{
    return path + ".bak" + std::to_string(number);
}
}

void TuningControl::FinishLoad()
{
    // Runs after every load, whether it succeeded or not, so the tree is expanded and a selection
    // exists either way.
    m_Root.SetExpanded(true);
    SelectPath(m_pLoader->GetSelectedPath(), -1);
}

bool TuningControl::ParseLinesUntilBad(const std::vector<std::string>& lines, int mode)
{
    // Stops at the first line ParseLine rejects; later lines are not parsed.
    for (const std::string& line : lines)
    {
        if (!m_pLoader->ParseLine(line, mode))
            return false;
    }
    return true;
}

bool TuningControl::LoadFromResource()
{
    std::string text;
    bool bGood = ReadResource(kResourceId, text);
    if (bGood)
    {
        std::vector<std::string> lines;
        // Splitting only on line feeds leaves any carriage return on each line, and text ending in
        // a line feed yields a final empty line that is parsed too.
        boost::algorithm::split(lines, text, boost::algorithm::is_any_of("\n"));
        bGood = ParseLinesUntilBad(lines, kResourceMode);
    }
    FinishLoad();
    return bGood;
}

bool TuningControl::LoadFromStorage(const std::string& fileName, int mode)
{
    StringList list;
    StringList::LoadStringsFile(fileName, list);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.GetString(i));
    bool bGood = ParseLinesUntilBad(lines, mode);
    FinishLoad();
    return bGood;
}

bool TuningControl::LoadFromFile(const std::string& path, int mode)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (!pFile)
    {
        LogPrintf(&g_MainLog, "ERROR: File '%s' not found\n", path.c_str());
        FinishLoad();
        return false;
    }
    bool bGood = true;
    int lineNumber = 0;
    std::string piece;
    // Unlike Load, a bad line is logged and reading goes on, so every line is tried and false only
    // says that one failed. lineNumber counts pieces, so a line longer than a piece advances it
    // more than once.
    while (!feof(pFile))
    {
        ++lineNumber;
        if (!ReadPiece(pFile, piece))
            continue;
        if (!m_pLoader->ParseLine(piece, mode))
        {
            LogPrintf(&g_MainLog, "ошибка описания параметра в строке %i '%s'\n", lineNumber, piece.c_str());
            bGood = false;
        }
    }
    fclose(pFile);
    FinishLoad();
    return bGood;
}

// Tries the disk file first and falls back to the resource only when the file cannot be opened.
// Either way parsing stops at the first bad line, and reading the resource also stops at the first
// line longer than kMaxResourceLine. With neither file nor resource nothing is parsed and true is
// returned.
bool TuningControl::Load(const std::string& path, int resourceId, int mode)
{
    bool bGood = true;
    std::string line;
    if (FILE* pFile = fopen(path.c_str(), "rb"))
    {
        while (bGood && ReadPiece(pFile, line))
            bGood = m_pLoader->ParseLine(line, mode);
        fclose(pFile);
    }
    else if (ReadResource(resourceId, line))
    {
        std::istringstream text(line);
        while (bGood && std::getline(text, line) && line.size() <= kMaxResourceLine)
            bGood = m_pLoader->ParseLine(line, mode);
    }
    FinishLoad();
    return bGood;
}

bool TuningControl::SaveToFile(const std::string& path)
{
    const std::string temporary = path + ".tmp";
    // If the temporary file cannot be opened, the saved file and its backups are left as they
    // were.
    FILE* pFile = fopen(temporary.c_str(), "w");
    if (!pFile)
        return false;
    m_Root.SaveValues(pFile, std::string());
    m_Root.SaveExpanded(pFile, std::string());
    WriteSelectedPath(pFile);
    fclose(pFile);

    // Rotation: .bak5 is deleted, .bak4 down to .bak1 each move up one number, the current file
    // becomes .bak1 and the temporary file takes its name. The results of remove and rename are
    // not checked, so true is returned once the temporary file was written.
    remove(BackupName(path, kBackupCount).c_str());
    for (int i = kBackupCount - 1; i >= 1; --i)
        rename(BackupName(path, i).c_str(), BackupName(path, i + 1).c_str());
    rename(path.c_str(), BackupName(path, 1).c_str());
    rename(temporary.c_str(), path.c_str());
    return true;
}

void TuningControl::WriteSelectedPath(FILE* pFile) const
{
    // Nothing is written when no path is selected.
    if (!m_Selection.path.empty())
        fprintf(pFile, "(%s) \n", m_Selection.path.c_str());
}
