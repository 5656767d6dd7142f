#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

// "История цены": the ads of one car in the order given (by extraction time),
// with the price as written, the price in dollars, the mileage and the
// newspaper. The line of the ad it was opened on is bold; the whole text of
// the current line's ad is shown below the lines.
class PriceHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    PriceHistoryWindow(const QSqlDatabase& con, const QList<qlonglong>& ids, qlonglong currentId,
                       QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QLabel* heading() const { return m_heading; }
    QPlainTextEdit* adText() const { return m_adText; }

private:
    QTableWidget* m_table = nullptr;
    QLabel* m_heading = nullptr;
    QPlainTextEdit* m_adText = nullptr;
};
