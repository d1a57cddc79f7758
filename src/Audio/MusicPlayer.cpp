/*
 * Plays a list of music tracks, each held by one backend: a SoundObject, a DirectShow object, an
 * Ogg streamer, or a stream handle of the bass library. That library is loaded at run time and
 * tried first whenever it loaded. Play, Stop, Next and StopImmediately push commands into a queue,
 * and Update runs them as a state machine whose m_State is the command in progress. Waits and
 * fades keep that state across calls, so Update must be called repeatedly for tracks to fade, end
 * and advance. The player owns its tracks and frees them before the library in its destructor.
 */
#include "Audio/MusicPlayer.h"

#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "DirectShowObject.h"
#include "DirectSoundStream.h"
#include "OggStream.h"

#include "Platform/LogFile.h"
#include "Storage/StringList.h"

namespace
{
typedef unsigned long long QWORD;

// The optional audio library's entry points, filled by the first player.
struct BassApi
{
    BOOL(WINAPI* Init)(int, DWORD, DWORD, HWND, const GUID*);
    BOOL(WINAPI* Free)();
    BOOL(WINAPI* SetConfig)(DWORD, DWORD);
    DWORD(WINAPI* GetConfig)(DWORD);
    DWORD(WINAPI* GetVersion)();
    DWORD(WINAPI* StreamCreateFile)(BOOL, const void*, QWORD, QWORD, DWORD);
    BOOL(WINAPI* StreamFree)(DWORD);
    BOOL(WINAPI* ChannelPlay)(DWORD, BOOL);
    BOOL(WINAPI* ChannelStop)(DWORD);
    int(WINAPI* ErrorGetCode)();
    DWORD(WINAPI* ChannelIsActive)(DWORD);
    DWORD(WINAPI* ChannelFlags)(DWORD, DWORD, DWORD);
    DWORD(WINAPI* PluginLoad)(const char*, DWORD);
    QWORD(WINAPI* ChannelGetPosition)(DWORD, DWORD);
    double(WINAPI* ChannelBytes2Seconds)(DWORD, QWORD);
    QWORD(WINAPI* ChannelGetLength)(DWORD, DWORD);
};
// Library calls on a track run only for handles made while m_bUseBass was true, that is after
// LoadBass found every required entry.
BassApi g_Bass = {};

// Library constants: the loop flag, byte position mode, the playing state that ChannelIsActive
// returns, and the stream volume setting, which takes percent * 100.
const DWORD BASS_SAMPLE_LOOP = 4;
const DWORD BASS_POS_BYTE = 0;
const DWORD BASS_ACTIVE_PLAYING = 1;
const DWORD BASS_CONFIG_GVOL_STREAM = 5;

template <class T>
void Resolve(HMODULE hModule, const char* name, T& entry)
{
    // The entry is left null when the export is missing, which the completeness check in LoadBass
    // catches.
    entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, name)));
}

// The error number for log lines; -1 when the library cannot tell.
int BassError()
{
    return g_Bass.ErrorGetCode ? g_Bass.ErrorGetCode() : -1;
}

float BassSeconds(DWORD hStream, QWORD bytes)
{
    // All bits set is the library's error return for positions and lengths; that value and any
    // time that is not positive give 0 seconds.
    if (bytes == static_cast<QWORD>(-1))
        return 0.0f;
    const double seconds = g_Bass.ChannelBytes2Seconds(hStream, bytes);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

bool EndsWithOgg(const std::string& name)
{
    // Case-sensitive and without the dot: "song.ogg" and "songogg" match, "song.OGG" does not.
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "ogg") == 0;
}
}

// ---- TCommandQueue ----

void CMusicPlayer::TCommandQueue::Push(int command, bool bUrgent)
{
    // An urgent push drops every non-urgent entry ahead of the first urgent one and marks the
    // queue urgent. With [A, B] queued, pushing an urgent Idle leaves [Idle], so Play and Stop
    // cancel the pending sequence before adding theirs.
    m_Entries.push_back({command, bUrgent ? 1 : 0});
    if (!bUrgent)
        return;
    while (!m_Entries.empty() && !m_Entries.front().urgent)
        m_Entries.erase(m_Entries.begin());
    m_bUrgent = true;
}

int CMusicPlayer::TCommandQueue::Pop()
{
    // The queue must not be empty; callers pop only after IsUrgent or HasCommands. Urgency then
    // follows the new front, so a run of urgent entries is taken before any wait state can hold
    // the queue.
    const int command = m_Entries.front().command;
    m_Entries.erase(m_Entries.begin());
    m_bUrgent = !m_Entries.empty() && m_Entries.front().urgent;
    return command;
}

void CMusicPlayer::TCommandQueue::Append(int command, bool bUrgent)
{
    // Adds at the back without dropping entries or changing the urgent flag.
    m_Entries.push_back({command, bUrgent ? 1 : 0});
}

// ---- TTrack ----

bool CMusicPlayer::TTrack::Play(bool bLooped)
{
    // A track has at most one backend, and each method checks them in the same order. Clearing the
    // hold mark here and in Stop keeps a later Hold(false) from resuming a track that was
    // restarted or stopped.
    m_bHeld = false;
    if (m_pSound)
        return SUCCEEDED(m_pSound->PlayBuffer(bLooped));
    if (m_pDirectShow)
        return m_pDirectShow->HasMediaControl() && m_pDirectShow->Play(bLooped);
    if (m_pStreamer)
        return m_pStreamer->Play(bLooped);
    if (m_hStream)
    {
        // Sets or clears only the loop flag, since the third argument is the mask of flags to
        // change.
        g_Bass.ChannelFlags(m_hStream, bLooped ? BASS_SAMPLE_LOOP : 0, BASS_SAMPLE_LOOP);
        return g_Bass.ChannelPlay(m_hStream, TRUE) != FALSE;
    }
    return false;
}

void CMusicPlayer::TTrack::Stop()
{
    m_bHeld = false;
    if (m_pSound)
        m_pSound->Stop();
    else if (m_pDirectShow)
        m_pDirectShow->Stop();
    else if (m_pStreamer)
        m_pStreamer->Stop();
    else if (m_hStream)
        g_Bass.ChannelStop(m_hStream);
}

bool CMusicPlayer::TTrack::IsPlaying()
{
    if (m_pSound)
        return m_pSound->IsPlaying();
    if (m_pDirectShow)
        return m_pDirectShow->IsPlaying();
    if (m_pStreamer)
        return m_pStreamer->IsPlaying();
    if (m_hStream)
        return g_Bass.ChannelIsActive(m_hStream) == BASS_ACTIVE_PLAYING;
    return false;
}

void CMusicPlayer::TTrack::SetVolume(int percent)
{
    // Maps 0..100 onto the track's range: with 20..80, 50 gives 60 * 0.5 + 20 = 50 and 100 gives
    // 80. m_Volume keeps the mapped value.
    if (m_MinVolume != 0 || m_MaxVolume != 100)
        percent =
            static_cast<int>(static_cast<float>(m_MaxVolume - m_MinVolume) * (static_cast<float>(percent) * 0.01f) +
                             static_cast<float>(m_MinVolume));
    m_Volume = percent;
    if (m_pSound)
        m_pSound->SetVolume(percent);
    else if (m_pDirectShow)
        m_pDirectShow->SetVolume(percent);
    else if (m_pStreamer)
        m_pStreamer->SetVolume(percent);
    else if (m_hStream)
    {
        // The library's stream volume is one global setting on a scale of percent * 100, so 50
        // percent is 5000. While muted it is only saved, and ToggleMute applies it on unmute.
        if (m_bBassMuted)
            m_SavedBassVolume = percent * 100;
        else
            g_Bass.SetConfig(BASS_CONFIG_GVOL_STREAM, percent * 100);
    }
}

void CMusicPlayer::TTrack::SetVolumeRange(int minimum, int maximum)
{
    m_MinVolume = minimum;
    m_MaxVolume = maximum;
}

void CMusicPlayer::TTrack::Hold(bool bHold)
{
    // Only streamer tracks pause. m_bHeld is set only if this call paused a playing track, so
    // Hold(false) resumes just those.
    if (!m_pStreamer)
        return;
    if (bHold && !m_bHeld && m_pStreamer->IsPlaying())
    {
        m_bHeld = m_pStreamer->Pause();
    }
    else if (!bHold && m_bHeld)
    {
        m_bHeld = false;
        m_pStreamer->Resume();
    }
}

void CMusicPlayer::TTrack::ReleaseBuffer()
{
    // Only streamer tracks that have a stream release and recreate a buffer; other backends are
    // left alone.
    if (m_pStreamer && m_pStreamer->GetStream())
        m_pStreamer->GetStream()->ReleaseBuffer();
}

void CMusicPlayer::TTrack::RecreateBuffer()
{
    // The stream is rebuilt on whatever device GetDirectSound returns, so this must follow
    // reopening.
    if (m_pStreamer && m_pStreamer->GetStream())
        m_pStreamer->GetStream()->RecreateBuffer(GetDirectSound());
}

void CMusicPlayer::TTrack::ToggleMute()
{
    if (m_pSound)
        m_pSound->ToggleMute();
    else if (m_pDirectShow)
        m_pDirectShow->ToggleMute();
    else if (m_pStreamer)
        m_pStreamer->ToggleMute();
    else if (m_hStream)
    {
        if (m_bBassMuted)
        {
            g_Bass.SetConfig(BASS_CONFIG_GVOL_STREAM, m_SavedBassVolume);
            m_bBassMuted = false;
        }
        else
        {
            // The current global level is saved before setting 0, so unmuting restores that level
            // rather than this track's own volume.
            m_SavedBassVolume = static_cast<int>(g_Bass.GetConfig(BASS_CONFIG_GVOL_STREAM));
            g_Bass.SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
            m_bBassMuted = true;
        }
    }
}

float CMusicPlayer::TTrack::GetPosition()
{
    // A SoundObject track has no position here and reports 0, so in RunQueue its fade-out point is
    // reached only once it stops playing.
    if (m_pDirectShow)
        return m_pDirectShow->GetPosition();
    if (m_pStreamer)
        return m_pStreamer->GetPosition();
    if (m_hStream)
        return BassSeconds(m_hStream, g_Bass.ChannelGetPosition(m_hStream, BASS_POS_BYTE));
    return 0.0f;
}

float CMusicPlayer::TTrack::GetDuration()
{
    if (m_pSound)
        return m_pSound->GetDuration();
    if (m_pDirectShow)
        return m_pDirectShow->GetDuration();
    if (m_pStreamer)
        return m_pStreamer->GetDuration();
    if (m_hStream)
        return BassSeconds(m_hStream, g_Bass.ChannelGetLength(m_hStream, BASS_POS_BYTE));
    return 0.0f;
}

void CMusicPlayer::TTrack::Release()
{
    // Stops first, then frees and nulls each backend, so a second call frees nothing again.
    Stop();
    delete m_pSound;
    m_pSound = nullptr;
    delete m_pDirectShow;
    m_pDirectShow = nullptr;
    delete m_pStreamer;
    m_pStreamer = nullptr;
    if (m_hStream)
        g_Bass.StreamFree(m_hStream);
    m_hStream = 0;
}

// ---- CMusicPlayer ----

CMusicPlayer::CMusicPlayer(CTimer* pTimerSource) : m_FadeInTimer(pTimerSource), m_FadeOutTimer(pTimerSource)
{
    // Both fade timers start at 0 and are reset again when a fade begins.
    m_FadeInTimer.Reset(0.0f);
    m_FadeOutTimer.Reset(0.0f);
    LoadBass();
}

void CMusicPlayer::LoadBass()
{
    // A missing library is only logged; tracks then use the other backends.
    m_hBass = LoadLibraryA("bass.dll");
    if (!m_hBass)
    {
        LogPrintf(&g_MainLog, "Loading bass library FAILED!\n");
        return;
    }
    Resolve(m_hBass, "BASS_Init", g_Bass.Init);
    Resolve(m_hBass, "BASS_Free", g_Bass.Free);
    Resolve(m_hBass, "BASS_SetConfig", g_Bass.SetConfig);
    Resolve(m_hBass, "BASS_GetConfig", g_Bass.GetConfig);
    Resolve(m_hBass, "BASS_GetVersion", g_Bass.GetVersion);
    Resolve(m_hBass, "BASS_StreamCreateFile", g_Bass.StreamCreateFile);
    Resolve(m_hBass, "BASS_StreamFree", g_Bass.StreamFree);
    Resolve(m_hBass, "BASS_ChannelPlay", g_Bass.ChannelPlay);
    Resolve(m_hBass, "BASS_ChannelStop", g_Bass.ChannelStop);
    Resolve(m_hBass, "BASS_ErrorGetCode", g_Bass.ErrorGetCode);
    Resolve(m_hBass, "BASS_ChannelIsActive", g_Bass.ChannelIsActive);
    Resolve(m_hBass, "BASS_ChannelFlags", g_Bass.ChannelFlags);
    Resolve(m_hBass, "BASS_PluginLoad", g_Bass.PluginLoad);
    Resolve(m_hBass, "BASS_ChannelGetPosition", g_Bass.ChannelGetPosition);
    Resolve(m_hBass, "BASS_ChannelBytes2Seconds", g_Bass.ChannelBytes2Seconds);
    Resolve(m_hBass, "BASS_ChannelGetLength", g_Bass.ChannelGetLength);
    // ErrorGetCode and PluginLoad are optional: BassError copes without the first, and plugins are
    // skipped without the second. Any other missing entry leaves m_bUseBass false.
    const bool complete = g_Bass.Init && g_Bass.Free && g_Bass.SetConfig && g_Bass.GetConfig && g_Bass.GetVersion &&
                          g_Bass.StreamCreateFile && g_Bass.StreamFree && g_Bass.ChannelPlay && g_Bass.ChannelStop &&
                          g_Bass.ChannelIsActive && g_Bass.ChannelFlags && g_Bass.ChannelGetPosition &&
                          g_Bass.ChannelBytes2Seconds && g_Bass.ChannelGetLength;
    if (!complete)
    {
        if (g_Bass.GetVersion)
            LogPrintf(&g_MainLog, "Can't use bass library %x\n", static_cast<unsigned>(g_Bass.GetVersion()));
        return;
    }
    m_bUseBass = true;
    LogPrintf(&g_MainLog, "Using bass library %x\n", static_cast<unsigned>(g_Bass.GetVersion()));
    // Opens the default device at 44100 Hz; a failure turns the library off again.
    if (!g_Bass.Init(-1, 44100, 0, nullptr, nullptr))
    {
        LogPrintf(&g_MainLog, "Bass init FAILED with error: %d!\n", BassError());
        m_bUseBass = false;
        return;
    }
    if (!g_Bass.PluginLoad)
    {
        LogPrintf(&g_MainLog, "Bass: no BASS_PluginLoad function found!\n");
        return;
    }
    const char* plugins[] = {"basswma.dll", "bassmidi.dll", "bassflac.dll", "bass_aac.dll"};
    // A plugin that fails to load is logged, and the others are still tried.
    for (const char* plugin : plugins)
        if (!g_Bass.PluginLoad(plugin, 0))
            LogPrintf(&g_MainLog, "Bass: FAILED to load %s with error: %d!\n", plugin, BassError());
}

CMusicPlayer::~CMusicPlayer()
{
    // Tracks are released before the library is freed, since freeing a stream calls into it.
    Stop(false);
    for (TTrack* track : m_Tracks)
    {
        track->Release();
        delete track;
    }
    m_Tracks.clear();
    if (m_bUseBass)
    {
        g_Bass.Free();
        FreeLibrary(m_hBass);
    }
}

bool CMusicPlayer::AddTrack(const TTrackInfo& info)
{
    TTrack* track = new TTrack;
    bool added = false;
    // With the library in use, the track is first looked up as an RCDATA resource, by number when
    // resourceId is nonzero and by name otherwise, and is streamed from memory. If there is no
    // such resource or the stream fails, the name is tried as a file path.
    if (m_bUseBass)
    {
        HMODULE hModule = GetModuleHandleA(nullptr);
        HRSRC hResource =
            FindResourceA(hModule, info.resourceId ? MAKEINTRESOURCEA(info.resourceId) : info.name.c_str(),
                          reinterpret_cast<LPCSTR>(RT_RCDATA));
        DWORD hStream = 0;
        if (hResource)
        {
            HGLOBAL hData = LoadResource(hModule, hResource);
            const DWORD size = SizeofResource(hModule, hResource);
            const void* pData = hData ? LockResource(hData) : nullptr;
            // A resource that is found but cannot be locked ends the call with no fallback to any
            // backend.
            if (!pData)
            {
                LogPrintf(&g_MainLog, "  CMusicPlayer::AddTrack::LockResource error: returned NULL\n");
                delete track;
                return false;
            }
            hStream = g_Bass.StreamCreateFile(TRUE, pData, 0, size, 0);
            FreeResource(hData);
        }
        if (!hStream)
            hStream = g_Bass.StreamCreateFile(FALSE, info.name.c_str(), 0, 0, 0);
        if (hStream)
        {
            track->SetStream(hStream);
            added = true;
        }
        else
        {
            LogPrintf(&g_MainLog, "BASS_StreamCreateFile FAILED with error: %d!\n", BassError());
        }
    }
    // Without a library stream, info.kind picks the backend; any kind other than DirectShow or Ogg
    // streaming is passed to SoundObject as its reader kind.
    if (!added)
    {
        if (info.kind == KIND_DIRECTSHOW)
        {
            DirectShowObject* pDirectShow = new DirectShowObject;
            // Each backend is attached before it is initialised, so Release below frees it when
            // any step fails.
            track->SetDirectShow(pDirectShow);
            added = pDirectShow->Init() && pDirectShow->HasGraph() && pDirectShow->Open(info.name.c_str());
        }
        else if (info.kind == KIND_OGG_STREAM)
        {
            COggStream* pStreamer = new COggStream;
            track->SetStreamer(pStreamer);
            added = pStreamer->Init() && pStreamer->Open(info.resourceId, info.name.c_str());
        }
        else
        {
            SoundObject* pSound = new SoundObject;
            track->SetSound(pSound);
            added = SUCCEEDED(pSound->Load(info.resourceId, info.name.c_str(), info.kind, false, false));
        }
    }
    if (!added)
    {
        track->Release();
        delete track;
        return false;
    }
    track->SetVolumeRange(info.minVolume, info.maxVolume);
    // A track starts at the low end of its range, for example 20 for 20..80, until a command sets
    // its volume; the range is set first so this value maps through it.
    track->SetVolume(0);
    m_Tracks.push_back(track);
    return true;
}

bool CMusicPlayer::AddPlaylist(const std::string& path, int minVolume, int maxVolume)
{
    // Each entry is added as an Ogg stream if it ends in ogg and through DirectShow otherwise. A
    // track that fails is skipped, so true means only that the playlist loaded.
    StringList entries;
    if (!entries.LoadPlaylist(path))
        return false;
    for (int i = 0; i < entries.Count(); ++i)
    {
        const std::string entry = entries.GetString(i);
        AddTrack({entry, 0, EndsWithOgg(entry) ? KIND_OGG_STREAM : KIND_DIRECTSHOW, minVolume, maxVolume});
    }
    return true;
}

void CMusicPlayer::Play(bool bLoop, bool bFade)
{
    // With no tracks, nothing is queued.
    if (m_Tracks.empty())
    {
        Update();
        return;
    }
    if (m_NextTrack == -1)
        m_NextTrack = 0;
    m_bLoop = bLoop;
    m_bFade = bFade;
    // The urgent Idle cancels whatever was still queued, and one of four sequences follows.
    // Without looping, the sequence ends in CmdNextTrack, which queues the next track by calling
    // Play again, so the list keeps cycling; looped sequences end once the track is started. With
    // fade and no loop: low volume, play, fade in, full volume, wait for the fade-out point, fade
    // out, low volume, stop, advance.
    m_Queue.Push(CmdIdle, true);
    std::vector<int> sequence;
    if (bFade && bLoop)
        sequence = {CmdSetLowVolume, CmdPlayTrackLooped, CmdFadeIn, CmdSetVolume, CmdWaitForFadeOutPoint};
    else if (bFade)
        sequence = {CmdSetLowVolume, CmdPlayTrack,    CmdFadeIn,    CmdSetVolume, CmdWaitForFadeOutPoint,
                    CmdFadeOut,      CmdSetLowVolume, CmdStopTrack, CmdNextTrack};
    else if (bLoop)
        sequence = {CmdSetLowVolume, CmdPlayTrackLooped, CmdSetVolume};
    else
        sequence = {CmdSetLowVolume, CmdPlayTrack, CmdSetVolume, CmdWaitForTrackEnd, CmdStopTrack, CmdNextTrack};
    for (int command : sequence)
        m_Queue.Push(command, false);
    Update();
}

void CMusicPlayer::Stop(bool bFade)
{
    // Acts only while waiting for a track's end or fade-out point; during a fade or when idle, the
    // call is ignored.
    if (m_State != CmdWaitForTrackEnd && m_State != CmdWaitForFadeOutPoint)
        return;
    // The urgent Idle drops pending commands such as CmdNextTrack, so playback stops instead of
    // advancing.
    m_Queue.Push(CmdIdle, true);
    if (bFade)
    {
        m_Queue.Push(CmdFadeOut, false);
        m_Queue.Push(CmdSetLowVolume, false);
    }
    m_Queue.Push(CmdStopTrack, false);
    Update();
}

void CMusicPlayer::Next(bool bLoop, bool bFade)
{
    if (m_Tracks.empty())
    {
        Update();
        return;
    }
    if (m_NextTrack == -1)
        m_NextTrack = 0;
    m_bLoop = bLoop;
    m_bFade = bFade;
    m_Queue.Push(CmdIdle, true);
    // Checks the track at m_NextTrack, which is the current one until CmdNextTrack advances it.
    // The CmdNextTrack pushed below, with nothing queued after it, then starts the following track
    // through Play.
    if (m_Tracks[m_NextTrack]->IsPlaying())
        Stop(m_bFade);
    m_Queue.Push(CmdNextTrack, false);
    Update();
}

void CMusicPlayer::StopImmediately()
{
    if (m_State == CmdWaitForTrackEnd || m_State == CmdWaitForFadeOutPoint)
    {
        m_Queue.Push(CmdIdle, true);
        m_Queue.Push(CmdStopTrack, false);
        Update();
    }
    // The fade-in timer is reset even when nothing was playing.
    m_FadeInTimer.Reset(0.0f);
}

void CMusicPlayer::Update()
{
    // Nothing runs until Play or Next has picked a track.
    if (m_NextTrack == -1)
        return;
    // Play calls Update and CmdNextTrack calls Play, so Update can re-enter. The play counter is
    // reset only at the outermost call, so plays started by nested calls add up.
    if (m_nUpdateDepth == 0)
        m_nPlaysThisUpdate = 0;
    ++m_nUpdateDepth;
    RunQueue();
    --m_nUpdateDepth;
}

void CMusicPlayer::RunQueue()
{
    for (;;)
    {
        int command;
        // Urgent commands run even while a wait or fade is in progress; otherwise any non-idle
        // state holds the queue.
        if (m_Queue.IsUrgent())
        {
            command = m_Queue.Pop();
        }
        else if (m_State != CmdIdle)
        {
            // A finished wait lets the next command run on the next call.
            if (m_State == CmdWaitForTrackEnd && (m_CurrentTrack < 0 || !m_Tracks[m_CurrentTrack]->IsPlaying()))
                m_State = CmdIdle;
            break;
        }
        else if (!m_Queue.HasCommands())
        {
            break;
        }
        else
        {
            command = m_Queue.Pop();
        }
        m_State = command;
        // A case that finishes at once sets CmdIdle so the loop takes the next command. CmdFadeIn,
        // CmdFadeOut and CmdWaitForFadeOutPoint keep their state and end the loop, and the checks
        // after it finish them.
        switch (command)
        {
        case CmdStopTrack:
            if (m_CurrentTrack >= 0)
                m_Tracks[m_CurrentTrack]->Stop();
            m_CurrentTrack = -1;
            m_State = CmdIdle;
            break;
        case CmdPlayTrack:
        case CmdPlayTrackLooped:
            m_CurrentTrack = m_NextTrack;
            m_Tracks[m_CurrentTrack]->Play(command == CmdPlayTrackLooped);
            ++m_nPlaysThisUpdate;
            m_State = CmdIdle;
            break;
        case CmdSetLowVolume:
        case CmdSetVolume:
            if (m_CurrentTrack >= 0)
                m_Tracks[m_CurrentTrack]->SetVolume(static_cast<int>(command == CmdSetVolume ? m_Volume : m_LowVolume));
            m_State = CmdIdle;
            break;
        case CmdFadeOut:
            m_FadeOutTimer.Reset(0.0f);
            break;
        case CmdFadeIn:
            m_FadeInTimer.Reset(0.0f);
            break;
        case CmdNextTrack:
            // Wraps to the first track: with 3 tracks, index 2 becomes 0.
            m_NextTrack = m_NextTrack + 1 >= static_cast<int>(m_Tracks.size()) ? 0 : m_NextTrack + 1;
            // With more commands queued, the advance only moves the index. With none queued, Play
            // queues the next track unless the play count shows every track was already started in
            // this chain.
            if (m_Queue.HasCommands())
            {
                m_State = CmdIdle;
            }
            else if (m_nPlaysThisUpdate >= m_Tracks.size())
            {
                // Every track was started in this call and none kept playing.
                LogPrintf(&g_MainLog, "CMusicPlayer: no track of the list plays, the music stops\n");
                m_State = CmdIdle;
            }
            else
            {
                // Play runs Update again, nested, so on return the state and queue are what the
                // nested run left.
                Play(m_bLoop, m_bFade);
            }
            break;
        default:
            break;
        }
    }

    TTrack* current = m_CurrentTrack >= 0 ? m_Tracks[m_CurrentTrack] : nullptr;
    if (m_State == CmdWaitForFadeOutPoint)
    {
        // The fade-out point is where playback passes the track's length minus the fade-out time,
        // so a 200 s track with a 5 s fade reaches it at 195 s. A stopped or missing track also
        // ends the wait.
        if (!current || !current->IsPlaying() || current->GetPosition() > current->GetDuration() - m_fFadeOutTime)
            m_State = CmdIdle;
    }
    if (m_State == CmdFadeIn && current)
    {
        // Volume moves linearly from the low level to the full level: at half the fade-in time,
        // with low 10 and full 80, it is 0.5 * 10 + 0.5 * 80 = 45. When the time is up the state
        // goes idle, and the queued CmdSetVolume sets the exact level on the next pass.
        const float time = static_cast<float>(m_FadeInTimer.GetTime());
        const float f = time / m_fFadeInTime;
        if (time < m_fFadeInTime)
            current->SetVolume(static_cast<int>((1.0f - f) * m_LowVolume + m_Volume * f));
        else
            m_State = CmdIdle;
    }
    if (m_State == CmdFadeOut && current)
    {
        const float time = static_cast<float>(m_FadeOutTimer.GetTime());
        // Here f falls from 1 to 0, so volume goes from full to low: a quarter of the way through,
        // with low 10 and full 80, it is 10 * 0.25 + 80 * 0.75 = 62.
        const float f = 1.0f - time / m_fFadeOutTime;
        if (time < m_fFadeOutTime)
            current->SetVolume(static_cast<int>(m_LowVolume * (1.0f - f) + m_Volume * f));
        else
            m_State = CmdIdle;
    }
}

void CMusicPlayer::SetVolume(unsigned percent)
{
    // The new level is kept for later CmdSetVolume commands and fades, and is applied to the
    // current track at once through its range; a running fade overwrites it on its next step.
    m_Volume = percent;
    if (m_CurrentTrack >= 0)
        m_Tracks[m_CurrentTrack]->SetVolume(static_cast<int>(percent));
}

void CMusicPlayer::ToggleMute()
{
    // Forwarded to every track, playing or not, and each backend toggles its own mute.
    for (TTrack* track : m_Tracks)
        track->ToggleMute();
}

void CMusicPlayer::Hold(bool bHold)
{
    // Every track gets the hold, but only streamer tracks pause or resume.
    for (TTrack* track : m_Tracks)
        track->Hold(bHold);
}

void CMusicPlayer::ReleaseBuffers()
{
    // CHostSound::Hold calls this before closing the device and RecreateBuffers after reopening
    // it.
    for (TTrack* track : m_Tracks)
        track->ReleaseBuffer();
}

void CMusicPlayer::RecreateBuffers()
{
    for (TTrack* track : m_Tracks)
        track->RecreateBuffer();
}
