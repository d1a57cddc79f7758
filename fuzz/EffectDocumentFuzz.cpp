// The effect document: the whole read into an effect, then the shader
// headers its constants and samplers declare. There is no device, so
// shader code reaches the readers' failure paths.
#include "EffectDocumentReader.h"
#include "Engine/Effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Effect effect;
    EffectDocumentReader reader;
    reader.Read(reinterpret_cast<const char*>(data), size, &effect);
    reader.BuildVertexShaderHeader("");
    reader.BuildPixelShaderHeader("");
    for (int i = 0; i < effect.GetTechniqueCount(); ++i)
        effect.GetTechnique(i).GetPassCount();
    return 0;
}
