// Turning a decoded picture by quarter turns, for a photo whose orientation tag is missing or
// wrong.
#pragma once

#include "portrait/scaling.h"

// Turns picture clockwise by quarterTurns * 90 degrees (any whole number; 4 is none), its
// decoded and its full-size dimensions alike.
void TurnClockwise(RgbaPicture& picture, int quarterTurns);
