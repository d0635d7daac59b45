// The window's designed sizes, which its layout and its arrangement below them share.
#pragma once

#include <QSize>

// The window's first size: the designed one.
inline constexpr QSize FirstSize(1010, 700);
inline constexpr int DesignWidth = 1010;
inline constexpr int LogHeight = 110;  // the log's height, kept as the window's height changes
// The narrow arrangement keeps the design's smallest gap between controls, edits wide enough for
// a path and a progress bar wide enough to see it move.
inline constexpr int Gap = 6;
inline constexpr int MinEditWidth = 200;
inline constexpr int MinBarWidth = 60;
