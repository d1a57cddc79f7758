#pragma once
// Pictures of the sea bed: rippled sand with its bump map, rock, kelp and
// coral. All of them tile.

#include "Image.h"

CImage MakeSand();
CImage MakeSandBump();
CImage MakeRock();
CImage MakeKelp();
CImage MakeCoral();
