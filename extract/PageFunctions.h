#pragma once

#include "extract/PageSnapshot.h"

#include <QString>

class QWebEnginePage;

// Small helpers over a page's snapshot. The searches scan the elements in
// document order and give the index of the first match, or -1.

// An "A" whose inner text, trimmed, equals caption ignoring letter case.
int findLink(const PageSnapshot& doc, const QString& caption);
// An "INPUT" of type type (any type when empty) whose value, trimmed, equals
// caption ignoring letter case.
int findInput(const PageSnapshot& doc, const QString& caption, const QString& type = QString());
// An "IMG" whose src, trimmed, ends with ending ignoring letter case.
int findImage(const PageSnapshot& doc, const QString& ending);
// Number of check boxes ("INPUT" of type "checkbox").
int countCheckBoxes(const PageSnapshot& doc);
// Ticks every check box of doc on page, in document order, with a short wait
// after each so that the window and the page stay responsive.
void checkAllBoxes(QWebEnginePage* page, const PageSnapshot& doc);

// Converts a text file into a page in the cache folder (tempHtmlPath): one
// paragraph per line, the text escaped so that it shows as text, written as
// UTF-8. Returns the page's full path. Throws KvError when the file cannot be
// read, has no line, or the page cannot be written. replacedLines, when
// given, receives the number of lines read with invalid bytes replaced.
QString textFileToHtml(const QString& path, int* replacedLines = nullptr);
// The same for lines of text already read (a plain-text web page); origin
// names them in an error.
QString textLinesToHtml(const QStringList& lines, const QString& origin);
// Where textFileToHtml writes its page: a file of this process's own in the
// cache folder ("Temp-PID-XXXXXX.htm"), made on first use and removed when
// the process ends; empty when none can be made. Making it removes the pages
// killed processes left there (their process gone, or a week old).
QString tempHtmlPath();
// Removes the converted pages that killed processes of ours left in the cache
// folder (tempHtmlPath does it too when it makes the process's own), for the
// commands that read text files without one.
void removeLeftTempPages();
// Its file name.
QString tempHtmlName();
