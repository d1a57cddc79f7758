#pragma once
// The playlist dialog (template 162): edits the user's own music, the
// product key's value "PlayList" (each entry a full path followed by "\n").
// Entries come from the open-file dialog; a ".m3u" playlist is replaced by
// the files it lists. Nothing is stored before OK; a failed write is shown
// and the dialog stays open.

#include "DialogBase.h"
#include "Settings/SettingsPlaces.h"

#include <string>
#include <vector>

class CPlaylistDlg : public CDialogBase
{
public:
    explicit CPlaylistDlg(const SettingsPlaces& places);

    // Adds one chosen file: the files of a ".m3u" playlist, else the path.
    void ReadPlaylistFile(const std::string& path);
    void OnAdd();
    void OnRemove();
    void OnOK();

    const std::vector<std::string>& GetEntries() const { return m_Entries; }

protected:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    BOOL OnInitDialog();
    void AddEntry(const std::string& path);

    SettingsPlaces m_Places;
    HWND m_hList = nullptr;
    std::vector<std::string> m_Entries;
};

// The paths of an open-file dialog's answer: the full path when one file
// was chosen, else the folder's files in order (the buffer holds the folder
// and the names, each ended by a zero, the list by an empty name).
std::vector<std::string> SplitOpenFileSelection(const char* szBuffer, WORD nFileOffset);
