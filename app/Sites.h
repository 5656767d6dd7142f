#pragma once

#include <QString>

// The two newspaper sites, read from the settings "Sites"/"Izruk" and
// "Sites"/"Chance" (root addresses without a trailing slash; the paper's
// public site when absent).
namespace Sites {

QString izrukRoot();
QString chanceRoot();
// The root address without its scheme and a leading "www.".
QString hostName(const QString& root);
// The root address without its scheme ("www.example.ru").
QString displayAddress(const QString& root);

// The first site's start page and the second site's two search forms.
QString izrukStartPage();
QString chanceForm(const QString& theme);

} // namespace Sites
