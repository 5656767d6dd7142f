#pragma once

#include <functional>

class QWidget;

// The main window's placement between runs, kept in the user's settings as
// "1 x y w h" (maximised) or "0 x y w h", in twips. twipsToPx converts for
// the window's screen.

// Nothing stored (the default "1") or maximised last time: maximised, over
// a normal size of 85 % of the screen, centred. Throws KvError on a stored
// value it cannot read.
void restorePlacement(QWidget& window, const std::function<int(int)>& twipsToPx);
// Stores where the window is; nothing while it is minimised.
void savePlacement(const QWidget& window);
