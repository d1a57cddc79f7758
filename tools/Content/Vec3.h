/*
 * A plain value type for points and directions, with component-wise arithmetic, dot and cross
 * products, normalisation and a linear blend.
 */
#pragma once
// A 3D vector of the generators' geometry, in the scene's z-up frame.

#include <cmath>

struct Vec3
{
    float x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1,0,0) crossed with (0,1,0) gives (0,0,1).
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const { return std::sqrt(Dot(*this)); }
    Vec3 Normalized() const
    {
        const float l = Length();
        // A near-zero vector such as (0,0,0) returns up (0,0,1) instead of dividing by zero.
        return l > 1e-12f ? *this * (1.0f / l) : Vec3(0, 0, 1);
    }
};

inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t)
{
    // t is not clamped: t = 0 gives a, t = 1 gives b, and values outside that range extrapolate.
    return a + (b - a) * t;
}
