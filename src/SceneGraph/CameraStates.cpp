/*
 * Range checks applied to a saved camera view before it is used, and raw binary reading and
 * writing of arrays of TCameraState records.
 */
#include "SceneGraph/CameraStates.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

bool AreViewValuesSane(const float* pValues, size_t count)
{
    const float kLargest = 1.0e6f;
    // The test is a negated <=, so NaN fails along with infinities and values beyond 1e6.
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(pValues[i]) <= kLargest))
            return false;
    return true;
}

bool IsViewOpening(float fov)
{
    const float kNarrowest = 1e-4f;
    return fov >= kNarrowest && fov < D3DX_PI;
}

size_t ReadCameraStates(const char* szPath, TCameraState* pStates, size_t count)
{
    FILE* pFile = fopen(szPath, "rb");
    if (!pFile)
        return 0;
    // A record cut short at the end of the file is not taken.
    std::vector<TCameraState> records(count);
    // Entries of pStates past the returned count keep their old values; a missing file returns 0.
    const size_t nRead = fread(records.data(), sizeof(TCameraState), count, pFile);
    fclose(pFile);
    std::copy(records.begin(), records.begin() + nRead, pStates);
    return nRead;
}

void WriteCameraStates(const char* szPath, const TCameraState* pStates, size_t count)
{
    FILE* pFile = fopen(szPath, "wb");
    if (!pFile)
        return;
    fwrite(pStates, sizeof(TCameraState), count, pFile);
    fclose(pFile);
}
