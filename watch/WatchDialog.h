#pragma once

#include "watch/WatchList.h"

#include <QDialog>

#include <functional>

class AdDatabase;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class WatchScheduler;
struct WatchOutcome;

// The watch list of the open database: add the page the "ЛЮБОЙ URL" tab
// shows, change a watch's interval, its all-pages choice and on/off (written
// at once), delete it, run it now; the last run's outcome and error are shown
// and follow the runs while the dialog is open.
class WatchDialog : public QDialog
{
    Q_OBJECT
public:
    // currentPage: the address and title of the page the any-page tab shows
    // (empty address when none). db: the database whose watch list it shows;
    // scheduler: runs a watch at once. Neither is owned.
    WatchDialog(AdDatabase& db, WatchScheduler* scheduler, std::function<std::pair<QString, QString>()> currentPage,
                QWidget* parent = nullptr);

    enum Column { ColUrl, ColEvery, ColAllPages, ColOn, ColLastRun, ColFound, ColNew, ColError, ColumnCount };

    QTableWidget* table() const { return m_table; }
    // Reads the list again.
    void reload();
    void addCurrentPage();
    void runSelected();
    void deleteSelected();

private:
    void itemChanged(int row, int column);
    void saveRow(int row);
    void updateButtons();
    qint64 selectedId() const;

    AdDatabase& m_db;
    WatchScheduler* m_scheduler;
    std::function<std::pair<QString, QString>()> m_currentPage;
    QList<Watch> m_watches;
    QTableWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_delete = nullptr;
    QCheckBox* m_filtered = nullptr;
    QLabel* m_hint = nullptr;
    bool m_filling = false;
};
