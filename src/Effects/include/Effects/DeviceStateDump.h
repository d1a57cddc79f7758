#pragma once
// A debugging aid: writes the device's render and texture-stage states, the
// render device's transforms, the material, the shaders and the stage
// textures into a folder, so that the state of one draw can be inspected.

#include <d3d9.h>

#include <string>

void DumpDeviceState(const std::string& folder);

void DumpRenderStates(const std::string& path);
void DumpTextureStageStates(const std::string& path);
void DumpMatrices(const std::string& path);
void DumpTextures(const std::string& folder);
void DumpMaterial(const std::string& path);
void DumpShaders(const std::string& path);

// Direct3D 9 names without their prefixes, in mixed case.
std::string RenderStateName(DWORD state);
std::string RenderStateValueText(DWORD state, DWORD value);
std::string TextureStageStateName(DWORD type);
std::string TextureStageStateValueText(DWORD type, DWORD value);
