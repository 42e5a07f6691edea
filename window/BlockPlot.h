// The last saved block as the window's plot shows it: the caption over the plot and the plot's
// data, from what the workers published. Plain functions of their input, tested apart from the
// window.
#pragma once

#include <string>

#include "Plot.h"
#include "WorkerStats.h"

// "20261216101112123.dat: 4 zeros in 2 runs" ("in ..." only with a picture), or "No block saved
// yet".
std::string BlockPlotCaption(const TLastSaved& last);
// The picture's columns, the signal's range and the zero runs as marks; no samples (an empty
// frame) without a picture.
TPlotData BlockPlotData(const TLastSaved& last);
