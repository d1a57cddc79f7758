#pragma once
// Names from data (effect and object names) used as file and folder names:
// every character that could lead out of the folder or is not allowed in a
// name is replaced, and a name of dots only gets a leading "_".

#include <string>

std::string SafeFileName(const std::string& name);
