// The byte cursor, pixel writers and short copies live in core/, where facepack/ uses them too;
// this header gathers them under their former name.
#pragma once

#include "core/bytereader.h"
#include "core/pixelwriter.h"
#include "core/shortcopy.h"
