#pragma once
// Where the interactive-mode help stands, laid out for 800 x 600 and scaled
// to the back buffer: the Enter-key picture left of "- switch to/from" /
// "  the interactive mode", the mouse picture left of "- look around". The
// pictures' widths are divided by 0.75 x the display aspect, so wider
// displays get narrower pictures; their texts need at least 800 pixels.

#include <windows.h>

struct THelpLayout
{
    RECT enter;
    RECT mouse;
};

THelpLayout HelpLayoutFor(UINT nWidth, UINT nHeight, float fAspectRatio);
bool AreHelpTextsShown(UINT nWidth);
