/*
 * Shows the watch list as a table and writes a change to the database as soon as it is made.
 * reload is the centre: it reads the list into m_watches and rebuilds the rows, at opening, after
 * an addition or deletion and whenever the scheduler reports a finished watch. Row n of the table
 * stands for m_watches[n], and selection, saving and deletion all rest on that match. While reload
 * fills the widgets m_filling is set, so that the signals this causes are not taken for the user's
 * edits and written back.
 */
#include "watch/WatchDialog.h"

#include "watch/WatchScheduler.h"
#include "db/AdDatabase.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Cells whose end may go: the start of an error says what it is.
class ElideEndDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class copies the view's own elide mode into the option, so the change has to come
    // after it; set earlier, it would be overwritten by the table's ElideMiddle.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

// Leaving out ItemIsEditable keeps a double click from opening an editor, while the row can still
// be selected.
QTableWidgetItem* readOnly(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The box is the cell's own check state, not a widget, so a click on it arrives as cellChanged and
// is saved through itemChanged.
QTableWidgetItem* checkItem(bool on)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A negative count stands for no value: -1 gives an empty cell, while 0 is shown as "0", a run
// that found nothing.
QString countText(int n)
{
    return n < 0 ? QString() : QString::number(n);
}

} // namespace

// scheduler may be null: the list can then still be edited, but nothing is run from here and
// finished runs do not refresh it. An empty currentPage function is allowed too.
WatchDialog::WatchDialog(AdDatabase& db, WatchScheduler* scheduler,
                         std::function<std::pair<QString, QString>()> currentPage, QWidget* parent)
    : QDialog(parent), m_db(db), m_scheduler(scheduler), m_currentPage(std::move(currentPage))
{
    setObjectName(QStringLiteral("frmWatch"));
    setWindowTitle(tr("Наблюдение за страницами"));
    auto* layout = new QVBoxLayout(this);

    m_hint = new QLabel(tr("Страницы из списка читаются заново через заданное время, пока программа открыта; "
                           "о новых объявлениях сообщает уведомление."),
                        this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("grdWatch"));
    m_table->setAccessibleName(tr("Список наблюдения"));
    m_table->setHorizontalHeaderLabels({tr("Адрес"), tr("Каждые, мин"), tr("Все страницы"), tr("Вкл."),
                                        tr("Последний запуск"), tr("Найдено"), tr("Новых"), tr("Ошибка")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    // One line per watch: long addresses lose their middle, errors their end (both in full as tooltips).
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    // The address starts at 300 pixels and can be dragged wider, the columns from ColEvery up to
    // the one before ColError fit their contents, and the error takes the width that is left.
    header->setSectionResizeMode(ColUrl, QHeaderView::Interactive);
    header->resizeSection(ColUrl, 300);
    for (int c = ColEvery; c < ColError; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColError, QHeaderView::Stretch);
    // A view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along with the table.
    m_table->setItemDelegateForColumn(ColError, new ElideEndDelegate(m_table));
    layout->addWidget(m_table, 1);

    m_filtered =
        new QCheckBox(tr("Сообщать только о новых объявлениях, которые отбирает текущий список фильтров"), this);
    m_filtered->setObjectName(QStringLiteral("chkWatchFiltered"));
    layout->addWidget(m_filtered);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(tr("Добавить текущую страницу"), this);
    m_add->setObjectName(QStringLiteral("cmdWatchAdd"));
    m_add->setToolTip(tr("Страница, открытая на вкладке \"ЛЮБОЙ URL\""));
    m_run = new QPushButton(tr("Запустить сейчас"), this);
    m_run->setObjectName(QStringLiteral("cmdWatchRun"));
    m_delete = new QPushButton(tr("Удалить"), this);
    m_delete->setObjectName(QStringLiteral("cmdWatchDelete"));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("Закрыть"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_run);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &WatchDialog::addCurrentPage);
    connect(m_run, &QPushButton::clicked, this, &WatchDialog::runSelected);
    connect(m_delete, &QPushButton::clicked, this, &WatchDialog::deleteSelected);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This signal also comes for each item reload puts in; itemChanged sorts those out by
    // m_filling.
    connect(m_table, &QTableWidget::cellChanged, this, &WatchDialog::itemChanged);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &WatchDialog::updateButtons);
    // toggled is emitted for setChecked in reload as well, and without the check of m_filling
    // reading the setting could write it straight back.
    connect(m_filtered, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        try {
            m_db.settings().setWatchFiltered(on);
        } catch (const std::exception& e) {
            showError(QString(), e);
        }
    });
    // The outcome the signal carries is not used: reload takes the figures from the database, so
    // they must be written there before the signal comes.
    if (m_scheduler)
        connect(m_scheduler, &WatchScheduler::watchFinished, this, [this] { reload(); });
    setMinimumSize(760, 280);
    resize(1060, 380);
    // Comes last because reload fills the table, the check box and the buttons made above.
    reload();
}

// The selection is remembered by watch ID, since the row of a watch can change between two
// readings. If the list or the setting cannot be read, m_watches is emptied and the table is left
// without rows, so no old row stays open to editing.
void WatchDialog::reload()
{
    const qint64 selected = selectedId();
    m_filling = true;
    try {
        m_watches = readWatches(m_db.connection());
        m_filtered->setChecked(m_db.settings().watchFiltered());
    } catch (const std::exception& e) {
        m_watches.clear();
        m_filling = false;
        showError(QString(), e);
    }
    m_table->setRowCount(static_cast<int>(m_watches.size()));
    for (int row = 0; row < m_watches.size(); ++row) {
        const Watch& w = m_watches.at(row);
        auto* url = readOnly(w.url);
        url->setToolTip(w.title.isEmpty() ? w.url : w.title + QLatin1Char('\n') + w.url);
        m_table->setItem(row, ColUrl, url);
        auto* every = new QSpinBox(m_table);
        // The upper bound is a week in minutes, 7 * 24 * 60 = 10080. A stored interval below
        // kMinWatchMinutes is shown as that minimum, and reaches the database only with the row's
        // next save.
        every->setRange(kMinWatchMinutes, 7 * 24 * 60);
        every->setValue(qMax(w.everyMinutes, kMinWatchMinutes));
        every->setAccessibleName(tr("Каждые, мин"));
        // Connected after setValue, so the first value triggers no save. The captured row stays
        // right because each reload gives every row a new spin box.
        connect(every, &QSpinBox::valueChanged, this, [this, row] { saveRow(row); });
        m_table->setCellWidget(row, ColEvery, every);
        m_table->setItem(row, ColAllPages, checkItem(w.allPages));
        m_table->setItem(row, ColOn, checkItem(w.turnOn));
        m_table->setItem(
            row, ColLastRun,
            readOnly(w.lastRun.isValid() ? w.lastRun.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString()));
        m_table->setItem(row, ColFound, readOnly(countText(w.lastFound)));
        m_table->setItem(row, ColNew, readOnly(countText(w.lastNew)));
        auto* error = readOnly(w.lastError);
        error->setToolTip(w.lastError);
        if (!w.lastError.isEmpty())
            error->setForeground(QColor(Qt::darkRed));
        m_table->setItem(row, ColError, error);
        if (w.id == selected)
            m_table->selectRow(row);
    }
    m_filling = false;
    updateButtons();
}

// Asks for a selected item as well as a current row, because a table can keep a current cell with
// nothing selected. 0 means no watch. The row is checked against m_watches too, as the list is
// replaced before the table is resized to it.
qint64 WatchDialog::selectedId() const
{
    const int row = m_table->currentRow();
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    return row >= 0 && row < m_watches.size() && !chosen.isEmpty() ? m_watches.at(row).id : 0;
}

void WatchDialog::updateButtons()
{
    const bool any = selectedId() != 0;
    m_run->setEnabled(any);
    m_delete->setEnabled(any);
}

// Only the two check columns are saved from here; the interval is a cell widget with a signal of
// its own.
void WatchDialog::itemChanged(int row, int column)
{
    if (!m_filling && (column == ColAllPages || column == ColOn))
        saveRow(row);
}

// Takes all three settings of the row from the table, whichever one changed, and puts them into
// m_watches before saving, so the list in memory follows what is shown. The check items can be
// used without a null test because reload has set them in each row by the time it clears
// m_filling.
void WatchDialog::saveRow(int row)
{
    if (m_filling || row < 0 || row >= m_watches.size())
        return;
    Watch& w = m_watches[row];
    if (auto* every = qobject_cast<QSpinBox*>(m_table->cellWidget(row, ColEvery)))
        w.everyMinutes = every->value();
    w.allPages = m_table->item(row, ColAllPages)->checkState() == Qt::Checked;
    w.turnOn = m_table->item(row, ColOn)->checkState() == Qt::Checked;
    try {
        saveWatchSettings(m_db.connection(), w);
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void WatchDialog::addCurrentPage()
{
    // Without a function the pair is empty, which leads to the same notice as a tab with no page
    // open.
    const auto [url, title] = m_currentPage ? m_currentPage() : std::pair<QString, QString>();
    if (url.isEmpty()) {
        userIo().notify(tr("Откройте страницу с объявлениями на вкладке \"ЛЮБОЙ URL\", затем добавьте её в "
                           "список наблюдения."));
        return;
    }
    try {
        addWatch(m_db.connection(), url, title);
    } catch (const std::exception& e) {
        showError(QString(), e);
        return;
    }
    reload();
    // Replaces the selection reload has just restored. It counts on readWatches giving the newest
    // watch last.
    m_table->selectRow(m_table->rowCount() - 1);
    if (m_scheduler)
        m_scheduler->tick(); // a new watch is due at once
}

// Only hands the ID to the scheduler; the result shows up later, when watchFinished leads to
// reload.
void WatchDialog::runSelected()
{
    const qint64 id = selectedId();
    if (id != 0 && m_scheduler)
        m_scheduler->runNow(id);
}

void WatchDialog::deleteSelected()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    // The row serves only to name the address in the question. The deletion goes by the ID taken
    // beforehand, which still means the same watch if the table is refilled while the question is
    // open.
    const int row = m_table->currentRow();
    if (!userIo().ask(tr("Удалить страницу из списка наблюдения?\n") + m_watches.at(row).url, false))
        return;
    try {
        deleteWatch(m_db.connection(), id);
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
    // Runs after a failed deletion too, so the table shows what the database really holds.
    reload();
}
