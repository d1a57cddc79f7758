// soundgen: writes the program's sounds and music into the current folder,
// and the audio tests' sounds into its "test" subfolder.
#include <cstdio>
#include <exception>
#include <sys/stat.h>

#include "Ambience.h"
#include "AudioFileWriter.h"
#include "CreatureVoice.h"
#include "Music.h"
#include "TestSounds.h"

int main()
{
    try
    {
        mkdir("test", 0755);
        TestSounds::Write("test");
        unsigned seed = 101;
        for (const auto& call : CreatureVoice::Calls())
            AudioFileWriter::WriteOgg(call.first, CreatureVoice::Make(call.second, seed++), 0.4f);
        AudioFileWriter::WriteOgg("ambient01.ogg", Ambience::Make(), 0.2f);
        AudioFileWriter::WriteOgg("Tesk_f(ogg).ogg", Music::Make(), 0.25f);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "soundgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
