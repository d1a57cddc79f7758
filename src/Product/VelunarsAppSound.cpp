/*
 * Loads and drives the product's sounds: an ambient loop, call sounds handed to a scheduler, chirp
 * sounds handed to a picker, and the music tracks. InitSound loads the sounds once the host's
 * sound is ready and adds music only to an empty player. LoadProductSounds registers each velunar
 * body with the scheduler and in m_CallingVelunars, then ApplySoundTuning sets volumes, distances,
 * pauses and slots from m_Tuning. Each frame UpdateAmbientSounds starts the ambient loop once,
 * updates the scheduler and gives one chirp to each velunar whose mouth opens in the camera's
 * view. Loading and step counting take their names from the same two helpers.
 */
#include "Product/VelunarsApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundObject.h"
#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Platform/Registry.h"
#include "Product/Velunar.h"
#include "Product/VelunarGroup.h"
#include "Render/GeometryHelpers.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Storage/StringList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char* const kBuiltInTrack = "Tesk_f(ogg).ogg";
const char* const kAmbientSound = "ambient01.ogg";
const int kChirpSounds = 8;
// The call families "Velunar2_*" to "Velunar6_*" with their numbers of sounds.
const struct
{
    int nFamily, nCount;
} kCallFamilies[] = {{2, 3}, {3, 1}, {4, 2}, {5, 3}, {6, 5}};

// The built-in track plays at this share of the player's scale.
const int kBuiltInTrackVolume = 70;
const float kSoundMaxDistance = 1000000.0f;
// Each call slot keeps a timer; more calls at once than this would only be noise.
const int kMostCallSlots = 32;

// Names in family order: family 2 gives Velunar2_1.ogg to Velunar2_3.ogg, and family 6 gives five
// names; 3+1+2+3+5 makes 14 names in all.
std::vector<std::string> CallSoundNames()
{
    std::vector<std::string> names;
    for (const auto& family : kCallFamilies)
        for (int i = 1; i <= family.nCount; ++i)
            names.push_back(FormatString("Velunar%d_%i.ogg", family.nFamily, i));
    return names;
}

// The eight chirp names, Velunar1_1.ogg to Velunar1_8.ogg.
std::vector<std::string> ChirpSoundNames()
{
    std::vector<std::string> names;
    for (int i = 1; i <= kChirpSounds; ++i)
        names.push_back(FormatString("Velunar1_%i.ogg", i));
    return names;
}

// A point is in view only if it is on the non-negative side of every frustum plane, so a point
// lying exactly on a plane still counts.
bool IsInView(const D3DXVECTOR3& position, const D3DXPLANE* pPlanes)
{
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
        if (PlaneDotCoord(pPlanes[i], position) < 0.0f)
            return false;
    return true;
}
}

void CVelunarsApp::InitSound()
{
    CScreensaverApp::InitSound();
    CHostSound& sound = GetSound();
    // The host may ask again while a start is pending: what is loaded stays.
    if (sound.IsSoundReady() && !m_pAmbientSound)
        LoadProductSounds();
    CMusicPlayer* pPlayer = sound.GetMusicPlayer();
    if (sound.IsMusicReady() && pPlayer && pPlayer->GetTrackCount() == 0)
        AddMusicTracks(*pPlayer);
}

// Sums the host's loading steps over the same files that LoadProductSounds loads: 14 calls, 8
// chirps and the ambient sound, 23 files. Both read the shared name helpers, so the counts stay in
// step.
unsigned CVelunarsApp::CountSoundLoadingSteps()
{
    std::vector<std::string> names = CallSoundNames();
    const std::vector<std::string> chirps = ChirpSoundNames();
    names.insert(names.end(), chirps.begin(), chirps.end());
    names.push_back(kAmbientSound);
    unsigned nSteps = 0;
    for (const std::string& name : names)
        nSteps += CHostSound::CountLoadingSteps(name);
    return nSteps;
}

void CVelunarsApp::LoadProductSounds()
{
    // The ambient pointer also marks that loading has happened: InitSound tests it to avoid
    // loading twice, and ApplySoundTuning returns early without it.
    m_pAmbientSound = LoadSound(kAmbientSound, false);
    for (const std::string& name : CallSoundNames())
        m_SoundScheduler.AddSound(LoadSound(name, true));
    for (const std::string& name : ChirpSoundNames())
        m_ChirpSoundPicker.Add(LoadSound(name, true));
    // Only units that also have a velunar are registered. With 20 units and 18 velunars, only the
    // first 18 units are registered; UpdateAmbientSounds pairs velunars with units in the same
    // way.
    if (m_pVelunarGroup)
    {
        // The velunars are in the order of their units.
        for (int i = 0; i < std::min(m_pVelunarGroup->GetVelunarCount(), m_pVelunarGroup->GetUnitCount()); ++i)
            AddCallingVelunar(m_pVelunarGroup->GetUnit(i).m_pDummy, m_pVelunarGroup->GetUnit(i).m_pDummyChild);
    }
    ApplySoundTuning();
}

void CVelunarsApp::AddCallingVelunar(Object* pRoot, Object* pBody)
{
    // A velunar without a body is logged and skipped, so it is in neither the scheduler nor
    // m_CallingVelunars; UpdateChirp also returns early for it.
    if (!pBody)
    {
        LogPrintf(&g_MainLog, "Velunar '%s' has no body object: it neither calls nor chirps\n",
                  pRoot ? pRoot->GetName().c_str() : "");
        return;
    }
    m_SoundScheduler.AddVelunar(pBody);
    // false means no chirp has been handled yet for the current opening of the mouth. Entries are
    // keyed by name, so bodies that share a name share one flag.
    m_CallingVelunars[pBody->GetName()] = false;
}

std::vector<CMusicPlayer::TTrackInfo> CVelunarsApp::PlaylistTracks(const std::string& playlist)
{
    StringList paths;
    paths.ParsePlaylist("", playlist);
    std::vector<CMusicPlayer::TTrackInfo> tracks;
    for (int i = 0; i < paths.Count(); ++i)
    {
        const std::string path = paths.GetString(i);
        // Only a lower-case "ogg" ending is streamed; every other file goes to DirectShow.
        const bool bOgg = path.size() >= 3 && path.compare(path.size() - 3, 3, "ogg") == 0;
        tracks.push_back({path, 0, bOgg ? CMusicPlayer::KIND_OGG_STREAM : CMusicPlayer::KIND_DIRECTSHOW, 0, 100});
    }
    return tracks;
}

void CVelunarsApp::AddMusicTracks(CMusicPlayer& player)
{
    // A UsePlaylist of 0 gives only the built-in track; any other value reads the PlayList string
    // from HKEY_LOCAL_MACHINE under the settings key.
    if (GetIntSetting("UsePlaylist") == 0)
    {
        player.AddTrack({kBuiltInTrack, 0, CMusicPlayer::KIND_OGG_STREAM, 0, 100});
        // The first track is the one just added only because InitSound calls this on a player with
        // no tracks; that track is then capped at 70 of the volume range.
        if (CMusicPlayer::TTrack* pTrack = player.GetFirstTrack())
            pTrack->SetVolumeRange(0, kBuiltInTrackVolume);
        return;
    }
    std::string playlist;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "PlayList", playlist, true);
    for (const CMusicPlayer::TTrackInfo& track : PlaylistTracks(playlist))
        player.AddTrack(track);
}

void CVelunarsApp::ApplySoundTuning()
{
    // Without sound nothing was loaded.
    if (!m_pAmbientSound)
        return;
    const float fMaxVolume = *m_Tuning.GetValuePtrWithDefault("Sounds.Ambient.MaxVolume", 100.0f);
    // The tuned volume is bounded to 0..100 before the unsigned cast.
    m_pAmbientSound->SetMaxVolume(static_cast<unsigned>(TruncateToRange(fMaxVolume, 0, 100)));
    // Chirps and calls have separate minimum distances, each defaulting to 0, and share the
    // maximum distance of 1000000.
    const float fChirpDistance = *m_Tuning.GetValuePtrWithDefault("Sounds.Velunars.Chirping.MinDistance", 0.0f);
    for (SoundObject* pChirp : m_ChirpSoundPicker.GetItems())
        pChirp->SetObjectProperties(fChirpDistance, kSoundMaxDistance);
    const float fCallDistance = *m_Tuning.GetValuePtrWithDefault("Sounds.Velunars.MinDistance", 0.0f);
    for (int i = 0; i < m_SoundScheduler.GetSoundCount(); ++i)
        m_SoundScheduler.GetSound(i)->SetObjectProperties(fCallDistance, kSoundMaxDistance);
    m_SoundScheduler.SetPauseRange(*m_Tuning.GetValuePtrWithDefault("Sounds.Velunars.MinTime", 0.0f),
                                   *m_Tuning.GetValuePtrWithDefault("Sounds.Velunars.MaxTime", 0.0f));
    // By default the number of slots is 0, and any tuned value is bounded to 0..32 slots.
    m_SoundScheduler.SetNumSlots(TruncateToRange(
        *m_Tuning.GetValuePtrWithDefault("Sounds.Velunars.NumSimultaneousSounds", 0.0f), 0, kMostCallSlots));
}

void CVelunarsApp::UpdateAmbientSounds()
{
    if (!GetSound().IsSoundReady())
        return;
    // m_bAmbientStarted keeps later frames from starting the looping ambient buffer again.
    if (!m_bAmbientStarted && m_pAmbientSound)
    {
        m_bAmbientStarted = true;
        m_pAmbientSound->PlayBuffer(true);
    }
    m_SoundScheduler.Update();
    Camera* pCamera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!m_pVelunarGroup || !pCamera)
        return;
    // The frustum planes are refreshed once per frame and shared by every chirp test below.
    const D3DXPLANE* pPlanes = pCamera->UpdateFrustumPlanes();
    // Velunar i goes with unit i's body, the same pairing that LoadProductSounds registered. A
    // mouth counts as open while its open-mouth timer is above 0.
    for (int i = 0; i < std::min(m_pVelunarGroup->GetVelunarCount(), m_pVelunarGroup->GetUnitCount()); ++i)
        UpdateChirp(m_pVelunarGroup->GetUnit(i).m_pDummyChild,
                    m_pVelunarGroup->GetVelunar(i)->GetOpenMouthTimer() > 0.0f, pPlanes);
}

void CVelunarsApp::UpdateChirp(Object* pBody, bool bMouthOpen, const D3DXPLANE* pPlanes)
{
    // A velunar without a body object was left out of the sounds.
    if (!pBody)
        return;
    // This is a reference into the map, so the changes below persist from frame to frame.
    bool& bHandled = m_CallingVelunars[pBody->GetName()];
    if (!bMouthOpen)
    {
        bHandled = false;
        return;
    }
    // Take a mouth that opens on frame 1 and closes on frame 5. On frame 1 the flag is set and the
    // velunar chirps if it is in view; frames 2 to 4 do nothing; frame 5 clears the flag. An
    // opening that starts out of view gives no chirp, even if the velunar comes into view before
    // the mouth closes.
    if (bHandled)
        return;
    // One chirp per opening of the mouth, and only when it opens in view.
    bHandled = true;
    if (!IsInView(pBody->GetWorldPosition(), pPlanes))
        return;
    // A null pick plays nothing. AttachTo and Update place the sound at the body before the
    // one-shot play.
    if (SoundObject* pChirp = m_ChirpSoundPicker.Pick())
    {
        pChirp->AttachTo(pBody);
        pChirp->Update();
        pChirp->PlayBuffer(false);
    }
}
