// Runs only under capture-sound.sh, which gives the process an ALSA device
// that records into the WAVE file named by AUDIO_CAPTURE_FILE.
#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"
#include "TestSupport/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Least-squares amplitude of a sine of the given frequency in one channel,
// and the RMS of what the sine leaves unexplained.
void FitTone(const std::vector<float>& samples, int channels, int channel, size_t firstFrame, size_t frames,
             double frequency, int rate, double& amplitude, double& residual)
{
    const double w = 6.283185307179586 * frequency / rate;
    double a = 0.0, b = 0.0;
    for (size_t n = 0; n < frames; ++n)
    {
        const double x = samples[(firstFrame + n) * channels + channel];
        a += x * std::cos(w * n);
        b += x * std::sin(w * n);
    }
    a *= 2.0 / frames;
    b *= 2.0 / frames;
    amplitude = std::sqrt(a * a + b * b);
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n)
    {
        const double e = samples[(firstFrame + n) * channels + channel] - (a * std::cos(w * n) + b * std::sin(w * n));
        sum += e * e;
    }
    residual = std::sqrt(sum / frames);
}
}

TEST(SoundCapture, PlayedSamplesReachTheDevice)
{
    const char* capture = std::getenv("AUDIO_CAPTURE_FILE");
    if (!capture)
        GTEST_SKIP() << "needs the recording device of capture-sound.sh";

    ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK);
    {
        SoundObject sound;
        ASSERT_EQ(sound.Load(0, "TestStereo.wav", SoundObject::READER_WAVE, false, false), S_OK);
        ASSERT_EQ(sound.PlayBuffer(false), S_OK);
        const DWORD start = GetTickCount();
        while (sound.IsPlaying() && GetTickCount() - start < 5000)
            Sleep(20);
        // The mixer's last period reaches the device after the buffer stops.
        Sleep(300);
    }
    ReleaseDirectSound();

    std::vector<float> recorded;
    int channels = 0, rate = 0;
    ASSERT_TRUE(LoadWave(capture, recorded, channels, rate)) << capture;
    ASSERT_EQ(channels, 2);
    ASSERT_GT(rate, 0);

    // The mixer may work at another rate than the source's, so the recording
    // is compared with what the source holds: one second of a 440 Hz tone on
    // the left and a 660 Hz tone on the right, both at half scale.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < recorded.size(); ++i)
        if (std::fabs(recorded[i]) > 0.01f)
        {
            if (first == 0)
                first = i / 2;
            last = i / 2;
        }
    ASSERT_GT(last, first) << "nothing but silence was recorded";
    EXPECT_NEAR(static_cast<double>(last - first) / rate, 1.0, 0.03);

    const double frequencies[] = {440.0, 660.0};
    for (int c = 0; c < 2; ++c)
    {
        double amplitude = 0.0, residual = 0.0;
        FitTone(recorded, 2, c, first + rate / 10, static_cast<size_t>(rate) / 2, frequencies[c], rate, amplitude,
                residual);
        EXPECT_NEAR(amplitude, 0.5, 0.01) << "channel " << c;
        EXPECT_LT(residual, 0.01) << "channel " << c;
    }
}
