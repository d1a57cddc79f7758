// The D3DX matrix and vector functions the scene graph reaches, for the
// native fuzz build: the documented formulas, row vectors times matrices as
// Direct3D takes them. Results are computed aside first, so an output may
// be one of the inputs.
#include <d3dx9.h>

#include <cmath>

namespace
{
// Takes the sixteen entries in reading order: value i goes to row i / 4, column i % 4, so the
// fourteenth argument, m42, lands in m[3][1].
D3DXMATRIX Rows(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    D3DXMATRIX m;
    const float values[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = values[i];
    return m;
}

// (x, y, z, w) times the matrix.
void Transform(const D3DXVECTOR3& v, float w, const D3DXMATRIX& m, float out[4])
{
    // Column c of the result is (x, y, z, w) dotted with column c of m, so the fourth row
    // contributes w times the translation.
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
}
}

// Each entry is row r of the first matrix dotted with column c of the second; with row vectors,
// pM1's transform applies before pM2's.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    // product is filled first and copied out at the end, so pOut may be pM1 or pM2, as
    // D3DXMatrixRotationYawPitchRoll uses.
    D3DXMATRIX product;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            product.m[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] + pM1->m[r][2] * pM2->m[2][c] +
                              pM1->m[r][3] * pM2->m[3][c];
        }
    }
    *pOut = product;
    return pOut;
}

// The adjugate over the determinant; null, and the output untouched, for a
// singular matrix.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM)
{
    const float(*a)[4] = pM->m;
    // The 2 by 2 minors of the upper two rows and of the lower two rows.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    // c0 to c5 are the matching minors of rows 2 and 3, paired so that s0 with c5, s1 with c4 and
    // so on cover complementary columns, for example columns 0 and 1 with 2 and 3.
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // Laplace expansion along the top two rows; for the identity only s0 and c5 are non-zero, both
    // 1, so det = 1.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The determinant is reported even when it is zero and no inverse is produced.
    if (pDeterminant)
        *pDeterminant = det;
    // Only an exact zero counts as singular; a tiny determinant still yields a very large inverse.
    if (det == 0.0f)
        return nullptr;
    // Each cofactor is built from the same twelve minors and scaled by f; for the identity the
    // first entry is (1 x 1 - 0 + 0) x 1 = 1.
    const float f = 1.0f / det;
    *pOut = Rows((a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * f, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * f,
                 (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * f, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * f,
                 (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * f, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * f,
                 (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * f, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * f,
                 (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * f, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * f,
                 (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * f, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * f,
                 (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * f, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * f,
                 (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * f, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * f);
    return pOut;
}

// The offset sits in the fourth row, which a row vector with w = 1 adds: (px, py, pz, 1) becomes
// (px + x, py + y, pz + z, 1).
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z)
{
    *pOut = Rows(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz)
{
    *pOut = Rows(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

// At 90 degrees the y axis (0, 1, 0) maps to (0, 0, 1).
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = Rows(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

// At 90 degrees the x axis (1, 0, 0) maps to (0, 0, -1).
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = Rows(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// At 90 degrees the x axis (1, 0, 0) maps to (0, 1, 0).
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *pOut = Rows(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// About the axis made unit length; about z it is D3DXMatrixRotationZ.
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pAxis, FLOAT angle)
{
    D3DXVECTOR3 v;
    // Normalising first keeps the axis length from scaling the result.
    D3DXVec3Normalize(&v, pAxis);
    // t = 1 - cos weights the part along the axis; at angle 0 both t and s are 0, leaving the
    // identity.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *pOut = Rows(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, //
                 t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, //
                 t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, //
                 0, 0, 0, 1);
    return pOut;
}

// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    D3DXMatrixMultiply(pOut, &rz, &rx);
    // The second multiply reads and writes pOut, which works because D3DXMatrixMultiply computes
    // into a temporary.
    return D3DXMatrixMultiply(pOut, pOut, &ry);
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf)
{
    // yScale is the cotangent of half the vertical field of view: fovy = pi/2 gives 1, and aspect
    // 2 then gives xScale = 0.5.
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / aspect;
    // The 1 in the third row's last column copies view z into w, so after the divide z = zn maps
    // to 0 and z = zf to (zf - zn) x depth / zf = 1.
    const float depth = zf / (zf - zn);
    *pOut = Rows(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zn * depth, 0);
    return pOut;
}

// The reflection in the plane, its normal made unit length first.
D3DXMATRIX* WINAPI D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane)
{
    const float length = std::sqrt(pPlane->a * pPlane->a + pPlane->b * pPlane->b + pPlane->c * pPlane->c);
    // A zero normal gives f = 0, so every coefficient becomes 0 and the result is the identity.
    const float f = length != 0.0f ? 1.0f / length : 0.0f;
    // Each point p becomes p - 2 (n . p + d) n; for the plane y = 0, (0, 1, 0, 0), only the y
    // diagonal entry changes, to -1.
    const float a = pPlane->a * f, b = pPlane->b * f, c = pPlane->c * f, d = pPlane->d * f;
    *pOut = Rows(1 - 2 * a * a, -2 * b * a, -2 * c * a, 0, -2 * a * b, 1 - 2 * b * b, -2 * c * b, 0, -2 * a * c,
                 -2 * b * c, 1 - 2 * c * c, 0, -2 * a * d, -2 * b * d, -2 * c * d, 1);
    return pOut;
}

// A zero vector stays zero.
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    const float length = std::sqrt(pV->x * pV->x + pV->y * pV->y + pV->z * pV->z);
    *pOut = length != 0.0f ? D3DXVECTOR3(pV->x / length, pV->y / length, pV->z / length) : D3DXVECTOR3(0, 0, 0);
    return pOut;
}

// The point with w = 1, projected back to w = 1.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    float r[4];
    // With an affine matrix r[3] is 1 and the divide changes nothing; with a projection matrix it
    // performs the perspective divide.
    Transform(*pV, 1.0f, *pM, r);
    *pOut = D3DXVECTOR3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return pOut;
}

// The direction with w = 0: no translation.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    float r[4];
    // The result is not renormalised, so a scaling matrix changes its length.
    Transform(*pV, 0.0f, *pM, r);
    *pOut = D3DXVECTOR3(r[0], r[1], r[2]);
    return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    float r[4];
    // Unlike D3DXVec3TransformCoord, w is returned as computed, without a divide.
    Transform(*pV, 1.0f, *pM, r);
    *pOut = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3CatmullRom(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV0, const D3DXVECTOR3* pV1,
                                       const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3, FLOAT s)
{
    const float s2 = s * s, s3 = s2 * s;
    // At s = 0 blend gives p1 and at s = 1 the coefficients leave only p2, so the curve runs from
    // the second point to the third, with p0 and p3 setting the slopes; at s = 0 the slope is (p2
    // - p0) / 2.
    auto blend = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                       (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
    };
    *pOut = D3DXVECTOR3(blend(pV0->x, pV1->x, pV2->x, pV3->x), blend(pV0->y, pV1->y, pV2->y, pV3->y),
                        blend(pV0->z, pV1->z, pV2->z, pV3->z));
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    // Written into t first, so pOut may be pM.
    D3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = pM->m[c][r];
    }
    *pOut = t;
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp)
{
    // z is the viewing direction; x = up cross z and y = z cross x form an orthonormal basis, y
    // needing no normalising since z and x are unit and perpendicular. An up vector parallel to z
    // gives a zero x, which D3DXVec3Normalize leaves zero.
    D3DXVECTOR3 z = *pAt - *pEye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, pUp, &z);
    D3DXVec3Normalize(&x, &x);
    // The axes fill the columns, so the matrix turns world directions into camera axes, and the
    // last row moves the eye to the origin: eye (0, 0, -5), target the origin and up y give the
    // last row (0, 0, 5).
    D3DXVec3Cross(&y, &z, &x);
    *pOut = Rows(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, pEye), -D3DXVec3Dot(&y, pEye),
                 -D3DXVec3Dot(&z, pEye), 1);
    return pOut;
}

// x from -w/2 to w/2 maps to -1 to 1, and z to (z - zn) / (zf - zn), which is 0 at the near plane
// and 1 at the far plane.
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf)
{
    *pOut = Rows(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return pOut;
}

// Scaling about a centre along the axes of a rotation, then a rotation about
// a centre, then a translation; a null argument stands for none.
D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* pOut, const D3DXVECTOR3* pScalingCenter,
                                            const D3DXQUATERNION* pScalingRotation, const D3DXVECTOR3* pScaling,
                                            const D3DXVECTOR3* pRotationCenter, const D3DXQUATERNION* pRotation,
                                            const D3DXVECTOR3* pTranslation)
{
    // sign -1 moves the given centre to the origin and +1 moves it back; a null vector gives the
    // identity.
    auto translation = [](const D3DXVECTOR3* pV, float sign) {
        D3DXMATRIX m;
        return pV ? *D3DXMatrixTranslation(&m, sign * pV->x, sign * pV->y, sign * pV->z) : *D3DXMatrixIdentity(&m);
    };
    // The unit-quaternion rotation in row-vector form; q = (0, 0, sin(a/2), cos(a/2)) puts 1 - 2
    // sin^2(a/2) = cos a and 2 sin(a/2) cos(a/2) = sin a in the first row, as D3DXMatrixRotationZ
    // does.
    auto rotation = [](const D3DXQUATERNION* pQ) {
        D3DXMATRIX m;
        if (!pQ)
            return *D3DXMatrixIdentity(&m);
        const float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
        return Rows(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, 2 * (x * y - z * w),
                    1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, 2 * (x * z + y * w), 2 * (y * z - x * w),
                    1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    };
    D3DXMATRIX scaling;
    if (pScaling)
        D3DXMatrixScaling(&scaling, pScaling->x, pScaling->y, pScaling->z);
    else
        D3DXMatrixIdentity(&scaling);
    D3DXMATRIX scalingRotation = rotation(pScalingRotation), inverseScalingRotation;
    // For a unit quaternion the rotation matrix is orthonormal, so its transpose is its inverse.
    D3DXMatrixTranspose(&inverseScalingRotation, &scalingRotation);
    *pOut = translation(pScalingCenter, -1.0f) * inverseScalingRotation * scaling * scalingRotation *
            translation(pScalingCenter, 1.0f) * translation(pRotationCenter, -1.0f) * rotation(pRotation) *
            translation(pRotationCenter, 1.0f) * translation(pTranslation, 1.0f);
    return pOut;
}

// The normal of the three points' winding, made unit length.
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                      const D3DXVECTOR3* pV3)
{
    // Swapping v2 and v3 reverses the cross product, flipping the normal and the sign of d.
    const D3DXVECTOR3 edge1 = *pV2 - *pV1, edge2 = *pV3 - *pV1;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &edge1, &edge2);
    // d = -n . v1 makes n . p + d zero at v1; collinear points give a zero cross product, which
    // stays zero, so the plane comes out all zeros.
    D3DXVec3Normalize(&normal, &normal);
    *pOut = D3DXPLANE(normal.x, normal.y, normal.z, -D3DXVec3Dot(&normal, pV1));
    return pOut;
}

// The plane as a row vector times the matrix (the inverse transpose of the
// points' transformation).
D3DXPLANE* WINAPI D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM)
{
    // Copying the plane first lets pOut be pP.
    const D3DXPLANE p = *pP;
    float r[4];
    // (a, b, c) take the place of x, y, z and d that of w; with the identity the plane comes back
    // unchanged.
    Transform(D3DXVECTOR3(p.a, p.b, p.c), p.d, *pM, r);
    *pOut = D3DXPLANE(r[0], r[1], r[2], r[3]);
    return pOut;
}
