#pragma once
// The file formats the program's textures and pictures are stored in. Each
// writer returns the whole file as bytes; nothing here touches the disk
// except WritePng. DDS files are 32-bit uncompressed (A8R8G8B8 with alpha,
// X8R8G8B8 without) so they need no compressor and load everywhere.

#include "Image.h"

#include <string>

// A 2D texture with its whole mip chain down to 1 x 1 when mips is set.
std::string EncodeDds(const CImage& image, bool alpha, bool mips);
// A cube texture from six square faces in Direct3D's order (+x, -x, +y, -y,
// +z, -z), each with its mip chain when mips is set.
std::string EncodeDdsCube(const CImage faces[6], bool mips);
// Uncompressed true-colour TGA, 32 bits with alpha or 24 without, top row first.
std::string EncodeTga(const CImage& image, bool alpha);
// Baseline JPEG at the given quality (1-100).
std::string EncodeJpeg(const CImage& image, int quality);
// An RGB PNG file at path; false when it cannot be written.
bool WritePng(const CImage& image, const std::string& path);
