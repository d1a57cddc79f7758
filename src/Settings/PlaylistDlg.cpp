/*
 * Runs the playlist dialog, which keeps its entries twice: as list-view rows and in m_Entries,
 * added and removed together so that row i is entry i. OnInitDialog fills both from the stored
 * value through StringList::ParsePlaylist. OnAdd runs the open-file dialog and passes each chosen
 * path to ReadPlaylistFile, and OnRemove deletes the selected rows. Only OnOK writes, joining
 * m_Entries into one text. BuildFilterList and SplitOpenFileSelection shape the open-file dialog's
 * input and split its answer.
 */
#include "PlaylistDlg.h"

#include "RegistryWriteError.h"
#include "Settings/SettingsResources.h"
#include "Platform/Registry.h"
#include "Storage/StringList.h"
#include "Text/LanguageTable.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstring>

namespace
{
const char* const kValueName = "PlayList";
const DWORD kFileBufferSize = 65535;

struct TFilter
{
    const char* szDescription;
    // Added after the translated description; empty for untranslated rows.
    const char* szSuffix;
    const char* szPattern;
};

const TFilter kFilters[] = {
    {"All supported files", " (*.m3u,*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid)",
     "*.m3u;*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid"},
    {"Playlist Files", " (*.m3u,*.pls)", "*.m3u;*.pls"},
    {"MP3 (*.mp3)", "", "*.mp3"},
    {"Windows Media Audio (*.wma)", "", "*.wma"},
    {"Advanced Audio Coding (*.aac)", "", "*.aac"},
    {"Ogg Vorbis (*.ogg)", "", "*.ogg"},
    {"Advanced Audio Coding (*.m4a)", "", "*.m4a"},
    {"FLAC (*.flac)", "", "*.flac"},
    {"Windows Audio File (*.wav)", "", "*.wav"},
    {"MIDI File (*.mid)", "", "*.mid"},
};

// Builds the zero-separated list GetOpenFileNameA expects: description, zero, pattern, zero for
// each row, then one more zero. Rows with a suffix translate only the description and append the
// suffix as it is, e.g. "Playlist Files" + " (*.m3u,*.pls)".
std::string BuildFilterList()
{
    std::string list;
    for (const TFilter& filter : kFilters)
    {
        const std::string description =
            *filter.szSuffix ? TranslateString(filter.szDescription) + filter.szSuffix : filter.szDescription;
        list += description;
        list += '\0';
        list += filter.szPattern;
        list += '\0';
    }
    list += '\0';
    return list;
}
}

CPlaylistDlg::CPlaylistDlg(const SettingsPlaces& places) : CDialogBase(IDD_PLAYLIST), m_Places(places)
{
}

BOOL CPlaylistDlg::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lResult)
{
    switch (uMsg)
    {
    case WM_INITDIALOG:
        lResult = OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are handled; other notifications from the same controls go to default
        // handling.
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam))
        {
        case IDC_PLAYLIST_ADD:
            OnAdd();
            return TRUE;
        case IDC_PLAYLIST_REMOVE:
            OnRemove();
            return TRUE;
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            EndDialog(0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(0);
        return TRUE;
    }
    return FALSE;
}

BOOL CPlaylistDlg::OnInitDialog()
{
    m_hList = GetDlgItem(IDC_PLAYLIST);
    // The header is hidden: the wide column only makes the list scroll sideways.
    const std::string title = "FileName" + std::string(98, ' ');
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<char*>(title.c_str());
    // The width is the measured title text, its 98 trailing spaces included, plus 15 pixels.
    column.cx = static_cast<int>(SendMessageA(m_hList, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(title.c_str()))) + 15;
    SendMessageA(m_hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));

    std::string stored;
    ReadRegistryString(m_Places.hMachineRoot, m_Places.strProductKey.c_str(), kValueName, stored, true);
    StringList entries;
    entries.ParsePlaylist("", stored);
    for (int i = 0; i < entries.Count(); ++i)
        AddEntry(entries.GetString(i));

    GetLanguageTable().SelectTextBlock("Screensaver Settings Dialog");
    GetLanguageTable().TranslateWindow(m_hWnd);
    return TRUE;
}

void CPlaylistDlg::AddEntry(const std::string& path)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    // Inserting at index m_Entries.size() appends, which keeps the row index equal to the entry's
    // index in m_Entries.
    item.iItem = static_cast<int>(m_Entries.size());
    item.pszText = const_cast<char*>(path.c_str());
    SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    m_Entries.push_back(path);
}

void CPlaylistDlg::ReadPlaylistFile(const std::string& path)
{
    // Only the last three characters are compared, case-sensitively and without the dot. So
    // "list.m3u" is expanded into its files while "LIST.M3U" is added as one entry.
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, "m3u") == 0)
    {
        StringList files;
        files.LoadPlaylist(path);
        for (int i = 0; i < files.Count(); ++i)
            AddEntry(files.GetString(i));
        return;
    }
    AddEntry(path);
}

void CPlaylistDlg::OnAdd()
{
    const std::string filters = BuildFilterList();
    // With several files chosen, this buffer receives the folder followed by every name, so it is
    // sized far beyond one path.
    std::vector<char> files(kFileBufferSize, '\0');
    char title[261] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = files.data();
    dialog.nMaxFile = kFileBufferSize;
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = sizeof(title);
    dialog.lpstrDefExt = "*.*";
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameA(&dialog))
        return;
    for (const std::string& path : SplitOpenFileSelection(files.data(), dialog.nFileOffset))
        ReadPlaylistFile(path);
}

void CPlaylistDlg::OnRemove()
{
    if (SendMessageA(m_hList, LVM_GETSELECTEDCOUNT, 0, 0) == 0)
        return;
    // i advances only past kept rows. After a delete, the next row moves down to index i and is
    // checked there. Example: rows 0..3 with 1 and 2 selected delete row 1, then the former row 2
    // now at index 1, and leave two rows.
    for (size_t i = 0; i < m_Entries.size();)
    {
        if (SendMessageA(m_hList, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED)
        {
            SendMessageA(m_hList, LVM_DELETEITEM, i, 0);
            m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

void CPlaylistDlg::OnOK()
{
    StringList entries;
    for (const std::string& entry : m_Entries)
        entries.Add(entry);
    std::string text;
    entries.JoinLines(text);
    if (FAILED(WriteRegistryString(m_Places.hMachineRoot, m_Places.strProductKey.c_str(), kValueName, text, true)))
    {
        // The list stays open so the user's edit is not lost.
        ShowRegistryWriteError(m_hWnd);
        return;
    }
    EndDialog(0);
}

std::vector<std::string> SplitOpenFileSelection(const char* szBuffer, WORD nFileOffset)
{
    // One file: the full path stands alone, its name not after a zero.
    if (nFileOffset == 0 || szBuffer[nFileOffset - 1] != '\0')
        return {szBuffer};
    // With several files, the buffer starts with the folder, and nFileOffset points past the zero
    // that ends it. A backslash is added unless the folder already ends in one, as a drive root
    // like "C:\" does.
    std::string folder = szBuffer;
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    std::vector<std::string> paths;
    // Each name ends with a zero and the list with an empty name, so stepping strlen + 1 walks the
    // names in order. Example: "C:\Music\0a.mp3\0b.mp3\0\0" with offset 9 gives "C:\Music\a.mp3"
    // and "C:\Music\b.mp3".
    for (const char* szName = szBuffer + nFileOffset; *szName; szName += strlen(szName) + 1)
        paths.push_back(folder + szName);
    return paths;
}
