#pragma once

#include <QString>

// The status line and the responsive wait, shared by every part of the
// program. They talk to the user through userIo().

// Puts a message on the status line. pause: seconds to wait after it (not when
// typed); typed: written out two characters at a time; bold: the line's font.
void showStatus(const QString& text, double pause = 0, bool typed = false, bool bold = false);

// Lets window events run until more than seconds have passed on a monotonic
// clock; runs them at least once.
void wait(double seconds);
