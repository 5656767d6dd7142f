#pragma once

#include "analysis/KvError.h"

#include <QString>

#include <exception>

// Reports an error caught by a handler: default pointer, the error box
// "ERROR" [" in " + context] ": " + description (silent for the cancelled
// conditions), then "Готово" on the status line.
void showError(const QString& context, const std::exception& error);
// The same for an error known only by its kind and description.
void showError(const QString& context, KvError::Kind kind, const QString& description);
