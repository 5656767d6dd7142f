#pragma once

#include "browser/core/AdColumn.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>
#include <QVector>

// The ads shown in the ad grid, as a keyset: a requery loads only the ordered
// IDs; the rows themselves are read in pages (WHERE ID IN (...)) as the view
// asks for them, and only a few pages are kept. Edits are written by ID at
// once, the empty line at the bottom inserts a new ad, deletes go by ID. Each
// requery bumps a generation; a page read for an older one is dropped.
// Columns are the catalogue's. A value the column cannot take is refused
// quietly (false, the cell keeps its stored value). A write the database
// refuses (a file another program holds locked, a full disk) keeps the typed
// value in the cell as unsaved: it is shown instead of the stored one, said
// through writeRefused, and written again at the next edit that succeeds and
// at saveUnsaved (the browser's refresh), or by editing the cell again.
class AdTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 64;
    static constexpr int kMaxPages = 16;
    // The raw stored value of a cell (QVariant(), a number, an ISO date text).
    static constexpr int RawRole = Qt::UserRole + 1;

    explicit AdTableModel(QObject* parent = nullptr);
    ~AdTableModel() override;

    // The connection used from now on (borrowed; closes nothing). Clears the rows.
    void setDatabase(const QSqlDatabase& db);
    QSqlDatabase database() const { return m_db; }
    // The columns; resets the model when they differ from the current ones.
    void setCatalogue(const AdCatalogue& catalogue);
    const AdCatalogue& catalogue() const { return m_catalogue; }

    // Loads the IDs of "SELECT ID FROM tblAd [WHERE where] ORDER BY orderBy".
    // On failure the list is closed (no rows, no new line) and false returned.
    bool requery(const QString& where, const QString& orderBy, QString* error = nullptr);
    // No rows and no new line until the next requery; holds nothing open.
    void close();
    bool isOpen() const { return m_open; }
    // The condition and order of the last requery (for statements that read
    // the same ads, such as print and export).
    QString where() const { return m_where; }
    QString orderBy() const { return m_orderBy; }
    quint64 generation() const { return m_generation; }

    // Number of ads listed (the new line not counted).
    int adCount() const { return static_cast<int>(m_ids.size()); }
    // ID of an ad row; 0 for the new line or out of range.
    qint64 idAt(int row) const;
    // Row of an ID, -1 when not listed.
    int rowOfId(qint64 id) const;
    bool isNewLine(int row) const { return m_open && !m_readOnly && row == adCount(); }
    // A connection that cannot write (a file opened for reading only): no
    // cell is editable and there is no new line.
    bool isReadOnly() const { return m_readOnly; }
    // A stored value by data field (loads the row's page).
    QVariant value(int row, const QString& dataField) const;

    // Deletes the ads from tblAd (one transaction) and from the list.
    bool deleteIds(const QList<qint64>& ids, QString* error = nullptr);

    // Edits the database refused so far, still shown in their cells.
    int unsavedCount() const;
    bool isUnsaved(int row, int column) const;
    // Writes the unsaved edits again; false with the engine's reason in
    // error when some are still refused (they stay unsaved).
    bool saveUnsaved(QString* error = nullptr);
    // The message of a write the database refused, for the error box.
    static QString unsavedMessage(const QString& why);

    // Favourite rows in blue: on while the Favorites column is shown.
    void setFavoritesHighlight(bool on);
    bool favoritesHighlight() const { return m_favoritesHighlight; }
    // Ads whose AddTime is later than since ('YYYY-MM-DD HH:MM:SS') are
    // drawn bold; the empty text marks none.
    void setNewSince(const QString& since);
    QString newSince() const { return m_newSince; }
    // Whether the ad of a row is drawn bold (loads the row's page).
    bool isNewAd(int row) const;
    // How many of the ads listed are new: counted by the requery in the same
    // pass as the keys, and kept up to date by adds, deletes and a new mark.
    int newCount() const { return m_newCount; }
    // A picture drawn in a column heading (the sort signs); a null icon removes it.
    void setHeaderIcon(int section, const QIcon& icon);
    QIcon headerIcon(int section) const { return m_headerIcons.value(section); }
    // Locale of shown numbers and dates read from edits.
    void setLocale(const QLocale& locale) { m_locale = locale; }
    QLocale locale() const { return m_locale; }

    // Page reading in two halves, so a page read before a requery can be
    // told from a current one.
    struct PageRequest
    {
        quint64 generation = 0;
        int page = -1;
        QList<qint64> ids;
    };
    PageRequest pageRequest(int page) const;
    // The stored values of the ads, by ID, columns in catalogue order.
    QHash<qint64, QVector<QVariant>> fetchRows(const QList<qint64>& ids) const;
    // Keeps the page when it belongs to the current generation.
    bool applyPage(const PageRequest& request, const QHash<qint64, QVector<QVariant>>& rows) const;
    int cachedPages() const { return static_cast<int>(m_pages.size()); }
    // Total number of page reads so far (for the benchmarks and tests).
    int pageReads() const { return m_pageReads; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The text a cell shows for a stored value of the column (also the
    // filter list's value choices).
    static QString displayText(const AdColumn& column, const QVariant& raw, const QLocale& locale);

    // The text an editor opens with: the shown text, with the seconds of a
    // date and time (also the filter list's value choices, so a choice
    // picked with "=" finds its ad).
    static QString editText(const AdColumn& column, const QVariant& raw, const QLocale& locale);

    // Why the empty line's ad was not stored when it repeats a stored one.
    static QString duplicateAdMessage();

signals:
    // Ads were added or deleted through the grid (the count label follows).
    void countChanged();
    // The empty line was not stored (it keeps what was typed); why.
    void newLineRefused(const QString& message);
    // An edit of a stored ad was refused by the database; the cell keeps it
    // as unsaved. The message names the file and the cause.
    void writeRefused(const QString& message);

private:
    struct Page
    {
        QVector<QVector<QVariant>> rows;
        quint64 lastUse = 0;
    };
    const QVector<QVariant>* rowValues(int row) const;
    bool isNewValues(const QVector<QVariant>& values) const;
    // The new ads of the listed ones, by a query of their own.
    void recountNew();
    // The stored form of an edit, or false when the column cannot take it.
    bool storedValue(const AdColumn& column, const QVariant& value, int role, QVariant* out) const;
    void refreshRow(int row);
    // What the colour table knows of a colour name, as columns to write.
    QList<QPair<QString, QVariant>> colourWrites(const QString& name) const;
    bool setNewLineValue(const QModelIndex& index, const QVariant& stored);
    // Writes one edit of the ad id (with the colour table's columns after a
    // new colour); false with the reason in error, and never set when the
    // table refuses the value itself (a constraint), not the file for now.
    // With shown (the value the cell showed), the edit is written only while
    // the file still holds that value; otherwise the user is asked whether
    // the newer value written by someone else is to be replaced.
    bool writeEdit(qint64 id, int column, const QVariant& stored, QString* error, bool* never = nullptr,
                   const QVariant* shown = nullptr);
    // The cell changed in the file since it was shown: asks, and writes or
    // keeps the other value (never set, error empty, when kept).
    bool resolveConflict(qint64 id, int column, const QVariant& stored, QString* error, bool* never);
    // The reason of a refused statement in words (file, cause, engine text).
    QString failureText(const QSqlError& error) const;

    QSqlDatabase m_db;
    AdCatalogue m_catalogue;
    QString m_selectList;
    QVector<qint64> m_ids;
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_useClock = 0;
    mutable int m_pageReads = 0;
    quint64 m_generation = 0;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_where;
    QString m_orderBy;
    bool m_favoritesHighlight = false;
    int m_favoritesColumn = -1;
    int m_colorExampleColumn = -1;
    int m_addTimeColumn = -1;
    QString m_newSince;
    int m_newCount = 0;
    QLocale m_locale;
    QHash<int, QIcon> m_headerIcons;
    // Values typed into the empty line, by column, until it is stored.
    QMap<int, QVariant> m_newLine;
    // Edits the database refused: ad ID, then data field, to the stored form.
    QHash<qint64, QHash<QString, QVariant>> m_unsaved;
};
