#pragma once
// The application's side of the tools, for vivenza-batch: the image being
// processed is the document in front; there is no window to redraw.

#include "ModuleHost.h"

using BatchHost = BitmapOnlyHost;
