#pragma once
// Parses a whole scene file from an open storage file at its start:
//
//   Storage::IStorageFile* file = GetMainStorage()->Open(name);
//   if (file && !ParseSceneFile(file, scene)) LogPrintf(...);
//   GetMainStorage()->Close(file);
//
// False on malformed data, too deep nesting, a missing required field
// anywhere, a file that ends before its size, or one past the size limit;
// the message then holds what was read.

#include "SceneFormat/Scene.pb.h"
#include "Storage/IStorageFile.h"

// Largest scene file the parser reads (640 MiB).
constexpr int MAX_SCENE_FILE_BYTES = 671088640;

bool ParseSceneFile(Storage::IStorageFile* pFile, ScenePack::Scene& scene);
