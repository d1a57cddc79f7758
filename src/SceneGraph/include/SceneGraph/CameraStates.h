#pragma once
// The saved views of the controlled cameras and their file: records of 128
// bytes, little-endian, no header, slot 0 first.
//
//   TCameraState states[10] = {};
//   ReadCameraStates("ControlledCameraStates.bin", states, 10);

#include <cstddef>
#include <cstdint>

// One saved view as stored in the file. The free camera uses eye,
// orientation, far, near and fov; the sphere-walking camera eye, centre,
// forward, far, near, fov and roll. Bytes a camera does not use keep what
// they held.
struct TCameraState
{
    float eye[3];
    float centre[3];
    float forward[3];
    float orientation[16];
    uint8_t reserved[8];
    uint8_t valid;
    uint8_t padding[3];
    float farPlane;
    float nearPlane;
    float fov;
    float roll;
};
static_assert(sizeof(TCameraState) == 128, "a state record is 128 bytes in the file");

// Whether every value is finite and within a million units either way, as
// every coordinate, plane and angle of a view the cameras save is; a file
// damaged elsewhere may hold anything.
bool AreViewValuesSane(const float* pValues, size_t count);

// Whether a field of view (radians) opens at least 1e-4 (a view magnified
// some 20,000 times) and less than a half turn: near 0 the projection's
// scale, 1 / tan(fov / 2), leaves the floats, and at a half turn it is 0.
bool IsViewOpening(float fov);

// Whole records only, up to count; the slots after the last whole record
// keep what they held. A file that cannot be opened reads nothing. Returns
// the number of records read.
size_t ReadCameraStates(const char* szPath, TCameraState* pStates, size_t count);
// All count records; a file that cannot be opened is skipped.
void WriteCameraStates(const char* szPath, const TCameraState* pStates, size_t count);
