#pragma once

#include <QString>

#include <exception>

// The status line, the error reporter and the responsive wait, shared by every
// part of the program. They talk to the user through userIo().

// Puts a message on the status line. pause: seconds to wait after it (not when
// typed); typed: written out two characters at a time; bold: the line's font.
void ShowStatus(const QString& text, double pause = 0, bool typed = false, bool bold = false);

// Reports an error caught by a handler: default pointer, the error box
// "ERROR" [" in " + context] ": " + description (silent for the cancelled
// conditions), then "Готово" on the status line.
void ShowError(const QString& context, const std::exception& error);
// The same for an error known only by its number and description.
void ShowError(const QString& context, int number, const QString& description);

// Lets window events run until more than seconds have passed on a monotonic
// clock; runs them at least once.
void Wait(double seconds);
