#pragma once
// Holds the desktop presenter and saves and restores what the overlay
// wallpaper changes on the desktop: its colour (the overlay's key), its
// picture and the "WallpaperStyle" value. A restore leaves alone whatever
// the user changed in the meantime.
//
// From the first change on, until a restore has given it back, the saved
// desktop is also kept in the record key (below HKEY_CURRENT_USER; none
// when empty): a run that ended without its restore, killed or crashed,
// leaves it there, and the next save takes it for whatever still is the
// wallpaper's own: its key colour, its picture, and the style "2" beside
// that picture (or beside the recorded one), which may also be the user's
// own; a "2" beside a picture the user set since is the user's.

#include "DirectDrawLoader.h"

#include <windows.h>

#include <memory>
#include <string>

class BitBltRenderer;
class DesktopRenderer;
class OverlayRenderer;

class RenderToDesktop
{
public:
    // The overlay presenter's DirectDraw comes from createDirectDraw, or
    // from DDRAW.DLL when none is given.
    explicit RenderToDesktop(DirectDrawCreateExFn createDirectDraw = nullptr, std::string strRecordKey = std::string());
    ~RenderToDesktop();

    // Creates and initialises the overlay presenter as the active one; the
    // desktop colour may be changed from then on. Made again, the presenter
    // replaces the one before.
    HRESULT InitOverlay(int nWidth, int nHeight);
    // The same with the GDI presenter, which the desktop set-up does not use.
    HRESULT InitBitBlt(int nWidth, int nHeight);

    HRESULT SaveDesktopState();
    HRESULT SetBackgroundWallpaper();
    // Gives back what the wallpaper changed since the save and has not given
    // back yet, and clears the record; when a write fails, E_FAIL, and the
    // record and what was not given back stay.
    HRESULT RestoreDesktopState();
    // Something of the wallpaper's is on the desktop: its picture or its key.
    bool HasDesktopToGiveBack() const { return m_bPictureSet || m_bColorKeyed; }
    HRESULT ShowOverlay();
    bool IsWallpaperStyleChanged();
    // The desktop shows another picture than the background picture.
    bool IsWallpaperChanged();
    // The desktop colour is no longer the key shown last.
    bool IsDesktopColorChanged();
    // Releases the presenters with their DirectDraw and GDI objects; the
    // holder is not initialised any more.
    void Release();

    bool IsInitialized() const { return m_bInitialized; }
    DesktopRenderer* GetActivePresenter() const { return m_pActive; }
    const std::string& GetBackgroundPath() const { return m_strBackgroundPath; }

private:
    bool m_bInitialized = false;
    DesktopRenderer* m_pActive = nullptr;
    std::unique_ptr<OverlayRenderer> m_pOverlay;
    std::unique_ptr<BitBltRenderer> m_pBitBlt;
    bool m_bStateSaved = false;
    COLORREF m_SavedColor = 0;
    std::string m_strSavedWallpaper;
    std::string m_strBackgroundPath;
    std::string m_strSavedStyle;
    COLORREF m_KeyShown = 0;
    bool m_bChangeDesktopColor = false;
    // Set on the desktop, not given back yet.
    bool m_bPictureSet = false;
    bool m_bColorKeyed = false;
    DirectDrawCreateExFn m_CreateDirectDraw;
    std::string m_strRecordKey;
    bool m_bRecorded = false;

    // The saved desktop into the record, before the first change after a save or a restore.
    void RecordSavedState();
    // What a run that did not give the desktop back recorded, in place of
    // the wallpaper's own colour, picture and style.
    void TakeRecordedState();

    // Makes the presenter (made with the arguments) the active one when its
    // Init succeeds; the desktop colour may be changed from then on.
    template <class TPresenter, class... TArguments>
    HRESULT InitPresenter(std::unique_ptr<TPresenter>& pPresenter, int nWidth, int nHeight, TArguments... arguments);
};
