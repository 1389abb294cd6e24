// The window's icon, drawn at 32 x 32 and 16 x 16.
#pragma once

#include <QIcon>

QIcon MakeWindowIcon();
