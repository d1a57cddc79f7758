#pragma once
// A texture transform animated over time: a rotation about a centre, a
// movement and a scale, in texture units. AtTime gives the record with the
// speeds turned into the angle and offsets reached after t seconds.

struct TextureTransformAnimation
{
    float rotationSpeed = 0.0f; // radians per second about the texture's z axis
    float centreU = 0.0f;
    float centreV = 0.0f;
    float moveSpeedU = 0.0f; // texture units per second
    float moveSpeedV = 0.0f;
    float scaleU = 1.0f;
    float scaleV = 1.0f;

    static TextureTransformAnimation AtTime(const TextureTransformAnimation& animation, float t)
    {
        TextureTransformAnimation result = animation;
        result.rotationSpeed *= t;
        result.moveSpeedU *= t;
        result.moveSpeedV *= t;
        return result;
    }
};

// A block of eleven values kept for a map's owner; the map never reads it.
// Construction draws six values of the C library generator.
struct TextureTransformParams
{
    TextureTransformParams();
    float values[11];
};
