#pragma once

#include <QIcon>

// The pictures of the market commands, which the style has none for: a
// falling price line for "Ниже рынка", a point cloud on axes for "График".
enum class DrawnIcon { BelowMarket, Chart };
QIcon drawnToolbarIcon(DrawnIcon icon);
