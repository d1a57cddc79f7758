// The scene file: the whole protobuf parse from a file in memory.
#include "MemoryFile.h"
#include "SceneFormat/ParseSceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Storage::CMemoryFile file(data, static_cast<uint32_t>(size));
    ScenePack::Scene scene;
    ParseSceneFile(&file, scene);
    return 0;
}
