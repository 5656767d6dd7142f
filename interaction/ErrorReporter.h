#pragma once

#include <QString>

#include <exception>

// Reports an error caught by a handler: default pointer, the error box
// "ERROR" [" in " + context] ": " + description (silent for the cancelled
// conditions), then "Готово" on the status line.
void showError(const QString& context, const std::exception& error);
// The same for an error known only by its number and description.
void showError(const QString& context, int number, const QString& description);
