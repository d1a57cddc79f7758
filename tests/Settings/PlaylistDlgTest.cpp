/*
 * Exercises the playlist dialog against a temporary folder of sample files and the stored
 * "PlayList" value. The fixture writes the files first, and Open builds a fresh dialog over
 * test.places. The helpers read the list view's item texts, add items to its selection and read
 * back the stored value. Tests feed entries through the stored value or ReadPlaylistFile, then
 * check what OK, Cancel, closing and Remove leave in the list and in storage. The last test checks
 * the open-file buffer splitter on its own.
 */
#include "PlaylistDlg.h"
#include "SettingsTestSupport.h"
#include "Settings/SettingsResources.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
class PlaylistDialogTest : public testing::Test
{
protected:
    PlaylistDialogTest()
    {
        // The contents don't matter; only the files' existence does.
        for (const char* name : {"a.mp3", "b.ogg", "c.wav", "d.mid", "e.flac", "list.pls", "LIST.M3U"})
            files.Write(name, "x");
        files.MakeFolder("sub");
        files.Write("sub\\one.mp3", "x");
        files.Write("sub\\two.ogg", "x");
        // The m3u names files relative to its own folder, and missing.mp3 is never written, so
        // expanding it yields two entries.
        files.Write("sub\\list.m3u", "#EXTM3U\none.mp3\nmissing.mp3\ntwo.ogg\n");
    }

    HWND Open()
    {
        // Replacing the pointer destroys any earlier dialog, so each Open starts again from the
        // stored value.
        dialog = std::make_unique<CPlaylistDlg>(test.places);
        return dialog->Create(nullptr);
    }

    std::vector<std::string> ListTexts() const
    {
        HWND hList = GetDlgItem(dialog->m_hWnd, IDC_PLAYLIST);
        std::vector<std::string> texts;
        // Reads the text of each item in list order, up to MAX_PATH characters each.
        const int count = static_cast<int>(SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            char text[MAX_PATH] = {};
            LVITEMA item = {};
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(hList, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    void Select(std::initializer_list<int> items) const
    {
        HWND hList = GetDlgItem(dialog->m_hWnd, IDC_PLAYLIST);
        for (int index : items)
        {
            LVITEMA item = {};
            // Only the selected bit is masked, so earlier selections stay and each call adds to
            // them.
            item.stateMask = LVIS_SELECTED;
            item.state = LVIS_SELECTED;
            SendMessageA(hList, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
        }
    }

    std::string Stored() const { return test.Product("PlayList"); }

    TestPlaces test;
    CTempFolder files;
    std::unique_ptr<CPlaylistDlg> dialog;
};
}

TEST_F(PlaylistDialogTest, ShowsOnlyExistingStoredFilesAndOkDropsTheRest)
{
    // The comment line, the missing gone.mp3 and the blank line are all dropped when the list is
    // read.
    test.SetProduct("PlayList", files.PathOf("a.mp3") + "\n#comment\n" + files.PathOf("gone.mp3") + "\n\n" +
                                    files.PathOf("b.ogg") + "\n");
    HWND hDialog = Open();
    const std::vector<std::string> expected = {files.PathOf("a.mp3"), files.PathOf("b.ogg")};
    EXPECT_EQ(ListTexts(), expected);
    Click(hDialog, IDOK);
    EXPECT_FALSE(IsWindow(hDialog));
    // Each kept entry is written followed by a newline, the last one included.
    EXPECT_EQ(Stored(), files.PathOf("a.mp3") + "\n" + files.PathOf("b.ogg") + "\n");
}

TEST_F(PlaylistDialogTest, AddsFilesAndExpandsLowerCaseM3uPlaylists)
{
    HWND hDialog = Open();
    // Only the lower-case .m3u is expanded; LIST.M3U and list.pls are added as plain files, and a
    // file added twice appears twice.
    dialog->ReadPlaylistFile(files.PathOf("sub\\list.m3u"));
    dialog->ReadPlaylistFile(files.PathOf("LIST.M3U"));
    dialog->ReadPlaylistFile(files.PathOf("list.pls"));
    dialog->ReadPlaylistFile(files.PathOf("a.mp3"));
    dialog->ReadPlaylistFile(files.PathOf("a.mp3"));
    const std::vector<std::string> expected = {files.PathOf("sub\\one.mp3"), files.PathOf("sub\\two.ogg"),
                                               files.PathOf("LIST.M3U"),     files.PathOf("list.pls"),
                                               files.PathOf("a.mp3"),        files.PathOf("a.mp3")};
    EXPECT_EQ(ListTexts(), expected);
    EXPECT_EQ(dialog->GetEntries(), expected);
    Click(hDialog, IDOK);
    std::string joined;
    for (const std::string& path : expected)
        joined += path + "\n";
    EXPECT_EQ(Stored(), joined);
}

TEST_F(PlaylistDialogTest, RemovesExactlyTheSelectedItems)
{
    Open();
    for (const char* name : {"a.mp3", "b.ogg", "c.wav", "d.mid", "e.flac"})
        dialog->ReadPlaylistFile(files.PathOf(name));
    // With nothing selected, Remove changes nothing.
    Click(dialog->m_hWnd, IDC_PLAYLIST_REMOVE);
    EXPECT_EQ(ListTexts().size(), 5u);
    Select({0, 1, 3});
    Click(dialog->m_hWnd, IDC_PLAYLIST_REMOVE);
    const std::vector<std::string> expected = {files.PathOf("c.wav"), files.PathOf("e.flac")};
    EXPECT_EQ(ListTexts(), expected);
    EXPECT_EQ(dialog->GetEntries(), expected);
}

TEST_F(PlaylistDialogTest, EmptyListStoresEmptyTextAndCancelStoresNothing)
{
    test.SetProduct("PlayList", files.PathOf("a.mp3") + "\n");
    Open();
    Select({0});
    Click(dialog->m_hWnd, IDC_PLAYLIST_REMOVE);
    // Cancel keeps the stored value even though an item was removed.
    Click(dialog->m_hWnd, IDCANCEL);
    EXPECT_EQ(Stored(), files.PathOf("a.mp3") + "\n");

    Open();
    dialog->ReadPlaylistFile(files.PathOf("b.ogg"));
    // Closing the window stores nothing either.
    SendMessageA(dialog->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(Stored(), files.PathOf("a.mp3") + "\n");

    Open();
    Select({0});
    Click(dialog->m_hWnd, IDC_PLAYLIST_REMOVE);
    Click(dialog->m_hWnd, IDOK);
    // OK with an empty list stores an empty string rather than keeping the old value.
    EXPECT_EQ(Stored(), "");
}

TEST_F(PlaylistDialogTest, CarriageReturnsMakeNoEntries)
{
    // Each line keeps its carriage return, so no path names an existing file and none is shown.
    test.SetProduct("PlayList", files.PathOf("a.mp3") + "\r\n" + files.PathOf("b.ogg") + "\r\n");
    Open();
    EXPECT_TRUE(ListTexts().empty());
}

TEST_F(PlaylistDialogTest, FailedWriteIsShownAndTheListStaysOpen)
{
    // A made-up key handle, so the registry write on OK fails.
    test.places.hMachineRoot = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7FFF1234));
    HWND hDialog = Open();
    dialog->ReadPlaylistFile(files.PathOf("a.mp3"));
    MessageBoxCloser closer;
    Click(hDialog, IDOK);
    ASSERT_EQ(closer.texts.size(), 1u);
    EXPECT_NE(closer.texts[0].find("Error writing to the system registry."), std::string::npos);
    // After the error, the dialog stays open with its entries intact.
    EXPECT_TRUE(IsWindow(hDialog));
    EXPECT_EQ(ListTexts(), std::vector<std::string>{files.PathOf("a.mp3")});
}

TEST(OpenFileSelection, OneOrSeveralFiles)
{
    // With one file, the buffer holds the full path, and offset 9 marks where its name begins.
    const char one[] = "C:\\Music\\a.mp3\0";
    EXPECT_EQ(SplitOpenFileSelection(one, 9), std::vector<std::string>{"C:\\Music\\a.mp3"});
    // With several files, the folder comes first and each following name is joined to it with a
    // backslash; offset 9 points just past the folder's terminator.
    const char several[] = "C:\\Music\0a.mp3\0b.ogg\0\0";
    EXPECT_EQ(SplitOpenFileSelection(several, 9), (std::vector<std::string>{"C:\\Music\\a.mp3", "C:\\Music\\b.ogg"}));
    const char root[] = "C:\\\0a.mp3\0\0";
    EXPECT_EQ(SplitOpenFileSelection(root, 4), std::vector<std::string>{"C:\\a.mp3"});
}
