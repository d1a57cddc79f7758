#include "SceneFormat/ParseSceneFile.h"

#include "StorageFileInputStream.h"

#include <google/protobuf/io/coded_stream.h>

bool ParseSceneFile(Storage::IStorageFile* pFile, ScenePack::Scene& scene)
{
    const uint32_t size = pFile->GetSize();
    StorageFileInputStream stream(pFile);
    google::protobuf::io::CodedInputStream input(&stream);
    input.SetTotalBytesLimit(MAX_SCENE_FILE_BYTES);
    // A zero or end-group key, the size limit or a file that ends early
    // stops the parse as if the file ended there: the rest would be lost
    // without a word, so such a file fails.
    return scene.ParseFromCodedStream(&input) && static_cast<uint32_t>(input.CurrentPosition()) == size;
}
