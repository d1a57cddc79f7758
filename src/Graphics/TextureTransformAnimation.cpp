#include "Graphics/TextureTransformAnimation.h"

#include <cstdlib>
#include <initializer_list>

TextureTransformParams::TextureTransformParams() : values{}
{
    // The draw order is part of the shared generator's sequence.
    for (int index : {4, 7, 5, 8, 6, 9})
        values[index] = static_cast<float>(rand()) / 32767.0f * 1000.0f;
}
