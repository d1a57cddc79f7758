#pragma once
// A 4x4 matrix in the scene files' order: row-vector convention, rows are the
// local x, y, z axes and the translation, as Direct3D keeps them.

#include "Vec3.h"

#include <array>

struct Matrix4
{
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Translation(const Vec3& t)
    {
        Matrix4 r;
        r.m[12] = t.x;
        r.m[13] = t.y;
        r.m[14] = t.z;
        return r;
    }

    // Rows from three axes and a position.
    static Matrix4 FromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& t)
    {
        Matrix4 r;
        r.m = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
        return r;
    }

    // The pose of a camera at eye looking at target with z up: the camera
    // looks along its negative local z axis.
    static Matrix4 LookAt(const Vec3& eye, const Vec3& target)
    {
        const Vec3 forward = (target - eye).Normalized();
        const Vec3 right = forward.Cross(Vec3(0, 0, 1)).Normalized();
        const Vec3 up = right.Cross(forward);
        return FromAxes(right, up, -forward, eye);
    }

    Vec3 Row(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2]}; }

    Vec3 TransformPoint(const Vec3& p) const { return Row(0) * p.x + Row(1) * p.y + Row(2) * p.z + Row(3); }

    Vec3 TransformNormal(const Vec3& n) const { return Row(0) * n.x + Row(1) * n.y + Row(2) * n.z; }

    Matrix4 operator*(const Matrix4& o) const
    {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[i * 4 + k] * o.m[k * 4 + j];
                r.m[i * 4 + j] = s;
            }
        return r;
    }

    // Inverse of a rotation with translation.
    Matrix4 RigidInverse() const
    {
        Matrix4 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i * 4 + j] = m[j * 4 + i];
        const Vec3 t = Row(3);
        const Vec3 it(-t.Dot(Row(0)), -t.Dot(Row(1)), -t.Dot(Row(2)));
        r.m[12] = it.x;
        r.m[13] = it.y;
        r.m[14] = it.z;
        return r;
    }
};
