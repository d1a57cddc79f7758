/*
 * Tests the conversions between a volume percent and DirectSound volumes in hundredths of a
 * decibel, both ways. It also tests the text given for each speaker configuration and that
 * listener helpers fail when no DirectSound device exists.
 */
#include "Audio/SoundDevice.h"

#include <gtest/gtest.h>

TEST(SoundVolume, PercentToHundredthsOfDecibel)
{
    const struct
    {
        unsigned percent;
        LONG volume;
    } cases[] = {
        {100, 0},
        {80, -485},
        {70, -775},
        {60, -1109},
        {50, -1505},
        {25, -3010},
        {10, -5000},
        {5, -6505},
        {1, -10000},
        {0, -10000},
        // DirectSound refuses volumes above 0: more than 100 percent is full volume.
        {101, 0},
        {1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentToDSVolume(c.percent), c.volume) << c.percent;
}

TEST(SoundVolume, BackToPercentInvertsEveryPercentFromTwo)
{
    EXPECT_EQ(DSVolumeToPercent(-10000), 0u);
    // Because 1 percent maps to the same −10000 as 0, converting back yields 0; only from 2 up is
    // the round trip exact.
    EXPECT_EQ(DSVolumeToPercent(PercentToDSVolume(1)), 0u);
    for (unsigned p = 2; p <= 100; ++p)
        EXPECT_EQ(DSVolumeToPercent(PercentToDSVolume(p)), p);
}

TEST(SoundDevice, SpeakerConfigurationTexts)
{
    // Stereo texts begin with this line and add the arc line for every shown arc except 90
    // degrees, which has the stereo line alone.
    const std::string stereo = "The audio is played through stereo speakers.\n";
    const struct
    {
        DWORD config;
        std::string text;
    } cases[] = {
        {DSSPEAKER_DIRECTOUT, "The audio is passed through directly, without being configured for speakers."},
        {DSSPEAKER_HEADPHONE, "The audio is played through headphones."},
        {DSSPEAKER_MONO, "The audio is played through a single speaker."},
        {DSSPEAKER_QUAD, "The audio is played through quadraphonic speakers."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 5), stereo + "The speakers are directed over an arc of 5 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 10), stereo + "The speakers are directed over an arc of 10 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 20), stereo + "The speakers are directed over an arc of 20 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 180), stereo + "The speakers are directed over an arc of 180 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 90), stereo},
        {DSSPEAKER_SURROUND, "The audio is played through surround speakers."},
        {DSSPEAKER_5POINT1,
         "The audio is played through a speaker arrangement of five surround speakers with a subwoofer."},
        {DSSPEAKER_7POINT1,
         "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer."},
        {9, "unknown speaker config"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeakerConfigToText(c.config), c.text) << c.config;
}

TEST(SoundDevice, ListenerCallsWithoutDeviceFail)
{
    // The test relies on no earlier test in the process leaving a DirectSound device open.
    ASSERT_EQ(g_pDS, nullptr);
    const D3DVECTOR zero = {};
    EXPECT_EQ(UpdateListener(zero, zero, zero, zero, 0.0f), E_FAIL);
    EXPECT_EQ(SetDistanceFactor(0.5f), E_FAIL);
    // Without a device the distance factor reads as 0 rather than failing.
    EXPECT_EQ(GetDistanceFactor(), 0.0f);
    EXPECT_EQ(GetSoundDeviceSpeakerConfig(), "unknown speaker config");
}
