/*
 * Answers the program's requests to the user through the main window: status texts go to two
 * panels, questions and notices become modal boxes, and file choices become file dialogs. The
 * widgets are held in QPointers, which turn null when a widget is destroyed, so panel and grid
 * calls made after that do nothing or return an empty value. The wait cursor is the one state kept
 * here, in m_busy.
 */
#include "app/WindowUserIo.h"

#include "app/StatusPanel.h"
#include "browser/widgets/AdBrowser.h"
#include "db/AdDatabase.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString Caption = QStringLiteral("Karvista");
} // namespace

WindowUserIo::WindowUserIo(QWidget* window, StatusPanel* statusLine, StatusPanel* dbPanel, AdBrowser* grid)
    : m_window(window), m_status(statusLine), m_dbPanel(dbPanel), m_grid(grid)
{
}

// The override cursor belongs to the application, not to this object, so a busy state left on
// would outlive it.
WindowUserIo::~WindowUserIo()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

QString WindowUserIo::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void WindowUserIo::setStatusText(const QString& text)
{
    if (m_status)
        m_status->setText(text);
}

bool WindowUserIo::statusBold() const
{
    return m_status && m_status->fontHandle().bold();
}

void WindowUserIo::setStatusBold(bool bold)
{
    if (m_status)
        m_status->fontHandle().setBold(bold);
}

bool WindowUserIo::mainWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void WindowUserIo::setDatabasePanel(const QString& text)
{
    if (!m_dbPanel)
        return;
    m_dbPanel->setText(text);
    m_dbPanel->setToolTip(text);
    // An empty panel keeps its standard width; a path sizes it to the text.
    if (text.isEmpty())
        m_dbPanel->setPanelWidth(m_dbPanel->twipsToPx(StandardDbPanelTwips));
}

bool WindowUserIo::ask(const QString& text, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, Caption, text, QMessageBox::Yes | QMessageBox::No, m_window);
    // Russian captions whether or not Qt's own translations are installed.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Esc and the box's close button count as "No", whichever button is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void WindowUserIo::notify(const QString& text)
{
    QMessageBox::information(m_window, Caption, text);
}

void WindowUserIo::errorBox(const QString& text)
{
    QMessageBox::critical(m_window, Caption, text);
}

// A cancelled dialog gives a null string; callers get no separate flag for it.
QString WindowUserIo::askPassword(const QString& text)
{
    bool ok = false;
    const QString password = QInputDialog::getText(m_window, Caption, text, QLineEdit::Password, QString(), &ok);
    return ok ? password : QString();
}

QString WindowUserIo::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    QString path = QFileDialog::getOpenFileName(m_window, title, folder, dialogFilter(filter));
    // Called after a cancel too, with an empty path.
    rememberDialogChoice(path);
    return path;
}

QString WindowUserIo::saveFileName(const QString& title, const QString& folder, const QString& filter)
{
    QString path = QFileDialog::getSaveFileName(m_window, title, folder, dialogFilter(filter));
    rememberDialogChoice(path);
    return path;
}

// The filter handed back is in the form dialogFilter() produced, not the caller's pair form, so
// compare it with that. It is written even when the dialog is cancelled.
QString WindowUserIo::saveFileNameWithFormat(const QString& title, const QString& folder, const QString& filter,
                                             QString* selectedFilter)
{
    QString chosen;
    QString path = QFileDialog::getSaveFileName(m_window, title, folder, dialogFilter(filter), &chosen);
    if (selectedFilter)
        *selectedFilter = chosen;
    rememberDialogChoice(path);
    return path;
}

void WindowUserIo::setBusy(bool busy)
{
    // One pointer state, as a setting: turning it on twice needs one turn off.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Slots and timers may run inside this call, so callers need their own guard against being entered
// again.
void WindowUserIo::processEvents()
{
    QCoreApplication::processEvents();
}

void WindowUserIo::openGrid()
{
    if (m_grid)
        m_grid->openDatabase(Db().connection());
}

void WindowUserIo::closeGrid()
{
    if (m_grid)
        m_grid->closeDatabase();
}

QString dialogFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Names and patterns come in pairs; a last part without a partner is dropped: "A|*.a|B" gives
    // "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        const QString pattern = parts[i + 1].trimmed();
        // A name that already has a bracket keeps its own pattern, and the paired one is ignored.
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + pattern + QLatin1Char(')');
        entries << name;
    }
    return entries.join(QStringLiteral(";;"));
}
