/*
 * Registers each extractor with its tab by name; the destructor withdraws the pointers before the
 * members are destroyed, so that no tab keeps a dangling one.
 */
#include "app/Extractors.h"

#include "app/Sites.h"
#include "app/MainWindow.h"

Extractors::Extractors(MainWindow& window)
    : izruk(&window), chance(&window, Sites::chanceRoot()), url(&window), m_window(window)
{
    m_window.setExtractor(QStringLiteral("Izruk"), &izruk);
    m_window.setExtractor(QStringLiteral("Chance"), &chance);
    m_window.setExtractor(QStringLiteral("URL"), &url);
}

Extractors::~Extractors()
{
    m_window.setExtractor(QStringLiteral("Izruk"), nullptr);
    m_window.setExtractor(QStringLiteral("Chance"), nullptr);
    m_window.setExtractor(QStringLiteral("URL"), nullptr);
}
