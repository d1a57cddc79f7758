#pragma once
// Which group of settings an edited tuning value belongs to, by the start of
// its dotted name; the first matching prefix decides: "Camera" (any name
// whose first six letters those are), "Light.", "Velunarss", "Boids",
// "Sounds". Any other name belongs to no group.

#include <string>

enum class ETuningBranch
{
    None,
    Camera,
    Light,
    Velunars,
    Fish,
    Sounds
};

ETuningBranch TuningBranchOf(const std::string& name);
