/*
 * Builds the whole dialog in the constructor. One query fetches the rows of all the ids, a hash
 * keyed by ID puts them back into the caller's order, and the table is filled from that hash. The
 * cells carry the ID and the full text of their ad in user roles, so a later change of line needs
 * no database. The text box is filled only through the current-cell handler, which therefore has
 * to be connected before the opening line is selected.
 */
#include "browser/widgets/PriceHistoryWindow.h"

#include "browser/core/AdColumn.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/core/FilterCondition.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Finds a catalogue column by its data field, comparing exactly. A name that is not in the
// catalogue gives a default AdColumn instead of an error.
AdColumn standardColumn(const char* dataField)
{
    for (const AdColumn& c : AdCatalogue::standardColumns())
        if (c.DataField == QLatin1String(dataField))
            return c;
    return {};
}

} // namespace

PriceHistoryWindow::PriceHistoryWindow(const QSqlDatabase& con, const QList<qlonglong>& ids, qlonglong currentId,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPriceHistory"));
    setWindowTitle(tr("История цены"));
    const QLocale locale = QLocale::system();
    const AdColumn addTime = standardColumn("AddTime");
    // The Price column is also the display format for the year and the mileage below.
    const AdColumn number = standardColumn("Price");

    struct Line
    {
        QVariant addTime, price, currency, priceUsd, distance, newspaper, model, year, phone, ad;
    };
    QHash<qlonglong, Line> lines;
    if (!ids.isEmpty()) {
        // One placeholder for each id, so three ids give "?,?,?"; the values are bound in the same
        // order. With no ids the query is skipped and the hash stays empty.
        QString marks;
        for (qsizetype i = 0; i < ids.size(); ++i)
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        QSqlQuery q(con);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ID, AddTime, Price, PriceCurrency, PriceUsd, Distance, Newspaper, Model, "
                                 "Year, Phone1, Ad FROM tblAd WHERE ID IN (") +
                  marks + QLatin1Char(')'));
        for (qlonglong id : ids)
            q.addBindValue(id);
        // The rows arrive in whatever order the database likes, hence the hash. After a failed
        // query it is empty, and the window opens without lines.
        if (q.exec())
            while (q.next())
                lines.insert(q.value(0).toLongLong(), {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
                                                       q.value(6), q.value(7), q.value(8), q.value(9), q.value(10)});
    }

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("lblCar"));
    // Parts without a value are left out before joining, so no stray commas appear. The count is
    // that of the ids passed in, not of the rows found.
    if (const auto it = lines.constFind(currentId); it != lines.constEnd()) {
        QStringList car;
        if (!it->model.toString().isEmpty())
            car << it->model.toString();
        if (!it->year.isNull())
            car << tr("%1 г.").arg(AdTableModel::displayText(number, it->year, locale));
        if (!it->phone.toString().isEmpty())
            car << tr("тел. %1").arg(it->phone.toString());
        m_heading->setText(car.join(QStringLiteral(", ")) + tr(" — объявлений: %1").arg(ids.size()));
    }

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("grdPriceHistory"));
    m_table->setHorizontalHeaderLabels({tr("Время извлечения"), tr("Цена"), tr("Цена, $"), tr("Пробег"), tr("Газета")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    for (qlonglong id : ids) {
        const auto it = lines.constFind(id);
        if (it == lines.constEnd())
            continue;
        QString price = AdTableModel::displayText(number, it->price, locale);
        if (!price.isEmpty() && !it->currency.toString().isEmpty())
            price += QLatin1Char(' ') + it->currency.toString();
        // The cells must stay in the order of the header labels. A missing dollar price gives an
        // empty cell rather than 0, and a present one is rounded, so 4999.6 shows as 5000.
        const QString cells[] = {AdTableModel::displayText(addTime, it->addTime, locale), price,
                                 it->priceUsd.isNull() ? QString()
                                                       : numberText(qRound(it->priceUsd.toDouble()), locale),
                                 AdTableModel::displayText(number, it->distance, locale), it->newspaper.toString()};
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, id);
            item->setData(Qt::UserRole + 1, it->ad);
            // Columns 1 to 3 hold numbers and are right-aligned; the time and the newspaper keep
            // the default alignment.
            if (c != 0 && c != 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (id == currentId) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    // The whole text of the line's ad, wrapped to the window's width.
    m_adText = new QPlainTextEdit(this);
    m_adText->setObjectName(QStringLiteral("txtAd"));
    m_adText->setReadOnly(true);
    m_adText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_adText->setFixedHeight(6 * m_adText->fontMetrics().lineSpacing() + 2 * m_adText->frameWidth() + 8);
    // The row is -1 when no cell is current, and the text is then cleared.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem* item = row >= 0 ? m_table->item(row, 0) : nullptr;
        m_adText->setPlainText(item ? item->data(Qt::UserRole + 1).toString() : QString());
    });
    // Selecting the cell runs the handler above and so shows the ad's text. An id without a row in
    // the table selects nothing here.
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 0)->data(Qt::UserRole).toLongLong() == currentId)
            m_table->setCurrentCell(r, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_adText);
    layout->addWidget(buttons);
    // As tall as the lines need, up to a screenful of them.
    const int shownLines = std::clamp(m_table->rowCount(), 3, 20);
    resize(620, m_table->horizontalHeader()->sizeHint().height() +
                    shownLines * m_table->verticalHeader()->defaultSectionSize() + m_heading->sizeHint().height() +
                    m_adText->height() + buttons->sizeHint().height() + 66);
}
