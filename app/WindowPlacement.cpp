/*
 * Turns a window's position and size into one line of text in the user's settings and back.
 * Lengths are stored in twips: savePlacement divides by the window's dpi, and restorePlacement
 * takes the caller's twipsToPx for the way back. The two conversions must agree, or the window
 * drifts from run to run.
 */
#include "app/WindowPlacement.h"

#include "analysis/KvError.h"
#include "db/UserSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace {

// 1440 twips make an inch: at 96 dpi 100 px is 100 * 1440 / 96 = 1500.
QString twipsText(int px, double dpi)
{
    return QString::number(qRound(px * 1440.0 / dpi));
}

// Maximised is asked for next; a desktop without a window manager (or one
// that ignores it) still shows a window that fills most of the screen.
void setFirstStartGeometry(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size(area.width() * 85 / 100, area.height() * 85 / 100);
    window.resize(size);
    // On a 1920x1080 area the size is 1632x918 and the offsets are 144 and 81; the area's own
    // corner is added for screens that do not start at 0, 0.
    window.move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace

void restorePlacement(QWidget& window, const std::function<int(int)>& twipsToPx)
{
    const QString value = UserSettings::instance().get(UserSettings::Key::WindowPlacement);
    const QStringList items = value.split(QLatin1Char(' '));
    if (items.value(0) == QLatin1String("1")) {
        // The size to fall back to when the window is restored, or when nothing maximises it.
        setFirstStartGeometry(window);
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    // A first item other than "1" means a normal window, so four numbers must follow it.
    if (items.size() < 5)
        throw KvError(QStringLiteral("Неверное значение положения окна: ") + value);
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = items[i + 1].toInt(&ok);
        if (!ok)
            throw KvError(QStringLiteral("Неверное значение положения окна: ") + value);
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    window.move(twipsToPx(numbers[0]), twipsToPx(numbers[1]));
    window.resize(qMax(twipsToPx(numbers[2]), 1), qMax(twipsToPx(numbers[3]), 1));
}

void savePlacement(const QWidget& window)
{
    if (window.isMinimized())
        return;
    const double dpi = window.logicalDpiX();
    // pos() counts the frame, as move() does, and size() leaves it out, as resize() does.
    const QRect g = window.isMaximized() ? window.geometry() : QRect(window.pos(), window.size());
    const QString value = QString(window.isMaximized() ? QStringLiteral("1 ") : QStringLiteral("0 ")) +
                          twipsText(g.x(), dpi) + QLatin1Char(' ') + twipsText(g.y(), dpi) + QLatin1Char(' ') +
                          twipsText(g.width(), dpi) + QLatin1Char(' ') + twipsText(g.height(), dpi);
    UserSettings::instance().set(UserSettings::Key::WindowPlacement, value);
}
