/*
 * Tests the static helpers of CHostSound, which pick a reader kind from a file name and derive a
 * distance factor from two marker points. It also tests how a host behaves when the settings
 * disable sound. In that state sounds still load without buffers, ReleaseSound empties their
 * slots, and the wallpaper toggle still updates its marks and the registry. Each host is built
 * from a settings Node and an application name, and InitSound runs before anything else is
 * queried.
 */
#include "Audio/HostSound.h"
#include "Audio/SoundObject.h"

#include "Platform/Registry.h"
#include "SettingsTree/Node.h"

#include <gtest/gtest.h>

TEST(HostSound, ReaderKindFromTheName)
{
    const struct
    {
        const char* name;
        int kind;
    } cases[] = {
        {"click.wav", SoundObject::READER_WAVE},    {"CLICK.WAV", SoundObject::READER_WAVE},
        {"click.Wav", SoundObject::READER_OGG},     {".wav", SoundObject::READER_OGG},
        {"ambient01.ogg", SoundObject::READER_OGG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHostSound::ReaderKindForName(c.name), c.kind) << c.name;
}

TEST(HostSound, DistanceFactorFromTheMetreMarkers)
{
    float factor = 0.0f;
    // The markers lie 2.5 apart along y, and the expected factor 0.4 is 1 / 2.5.
    ASSERT_TRUE(CHostSound::DistanceFactorFromMarkers(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 4.5f, 3), factor));
    EXPECT_FLOAT_EQ(factor, 0.4f);
    factor = 7.0f;
    // Coincident markers give no factor: the call returns false and leaves the output at its
    // earlier 7.0.
    EXPECT_FALSE(CHostSound::DistanceFactorFromMarkers(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3), factor));
    EXPECT_EQ(factor, 7.0f);
}

TEST(HostSound, DisabledSoundLoadsSoundsWithoutBuffer)
{
    Node settings;
    settings.Get("DisableSound") = NodeValue(1);
    settings.Get("DisableMusic") = NodeValue(1);
    CHostSound host(settings, "SoundTest");
    // With both switches set, neither device reports ready, yet a music player object still
    // exists.
    host.InitSound(nullptr, nullptr);
    EXPECT_FALSE(host.IsSoundReady());
    EXPECT_FALSE(host.IsMusicReady());
    ASSERT_NE(host.GetMusicPlayer(), nullptr);
    // The sound is recorded in the host's list even though it has no buffer.
    SoundObject* sound = host.LoadSound("ambient01.ogg", false);
    EXPECT_EQ(sound->GetBuffer(), nullptr);
    EXPECT_EQ(host.GetSounds().size(), 1u);
    host.ReleaseSound();
    // ReleaseSound nulls the slot instead of erasing it, so the list keeps its size of one; it
    // also drops the music player.
    EXPECT_EQ(host.GetSounds()[0], nullptr);
    EXPECT_EQ(host.GetMusicPlayer(), nullptr);
}

TEST(HostSound, WallpaperToggleWhileStoppedChangesOnlySettingMarkAndRegistry)
{
    Node settings;
    settings.Get("DisableSound") = NodeValue(1);
    settings.Get("SoundsInWallpaper") = NodeValue(1);
    CHostSound host(settings, "SoundTest");
    host.InitSound(nullptr, nullptr);
    EXPECT_TRUE(host.AreWallpaperSoundsOn());
    // While sound is stopped, the first toggle only clears the setting. The second toggle sets the
    // host's mute mark, and each toggle rewrites the stored registry string.
    host.ToggleWallpaperSounds(false);
    EXPECT_FALSE(host.AreWallpaperSoundsOn());
    EXPECT_FALSE(host.AreSoundsMutedByHost());
    std::string value;
    ASSERT_EQ(
        ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Morquenta\\SoundTest", "SoundsInWallpaper", value, true),
        S_OK);
    EXPECT_EQ(value, "2: 0");
    host.ToggleWallpaperSounds(false);
    EXPECT_TRUE(host.AreSoundsMutedByHost());
    ASSERT_EQ(
        ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Morquenta\\SoundTest", "SoundsInWallpaper", value, true),
        S_OK);
    EXPECT_EQ(value, "2: 1");
    // The key is removed so that a later run starts with nothing stored.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Morquenta\\SoundTest");
}
