#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include <QTableView>

// What the find dialog searches: the ad grid's visible columns, its rows and
// current row.
class FindTarget
{
public:
    virtual ~FindTarget() = default;
    // Captions of the visible columns in display order.
    virtual QStringList visibleCaptions() const = 0;
    // The caption of the current column ("" when none).
    virtual QString currentCaption() const = 0;
    virtual int rowCount() const = 0;
    virtual int currentRow() const = 0; // -1 when none
    virtual void setCurrentRow(int row) = 0;
    // Shows a match: the cell of the row in the searched column becomes the
    // current and the selected one, scrolled into view.
    virtual void showFound(int row, const QString& /*caption*/) { setCurrentRow(row); }
    // Whether the column shows a check box (yes/no).
    virtual bool isYesNo(const QString& caption) const = 0;
    // A cell as text: what the cell shows, "-1"/"0" for a yes/no cell; nothing
    // for a Null or an unknown column.
    virtual std::optional<QString> cellText(int row, const QString& caption) const = 0;
};

// A FindTarget over a table view and its model: captions from the horizontal
// header, yes/no columns recognised by their check-state data.
class TableFindTarget : public FindTarget
{
public:
    explicit TableFindTarget(QTableView* view) : m_view(view) {}
    QStringList visibleCaptions() const override;
    QString currentCaption() const override;
    int rowCount() const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    void showFound(int row, const QString& caption) override;
    bool isYesNo(const QString& caption) const override;
    std::optional<QString> cellText(int row, const QString& caption) const override;

private:
    int columnOf(const QString& caption) const;
    QPointer<QTableView> m_view;
};
