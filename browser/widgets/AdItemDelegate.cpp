#include "browser/widgets/AdItemDelegate.h"

#include "browser/widgets/AdTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

QWidget* AdItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto* model = qobject_cast<const AdTableModel*>(index.model());
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && model && index.column() < model->catalogue().size()) {
        const AdColumn& column = model->catalogue().at(index.column());
        if (column.Kind == ColumnKind::Text && column.maxLength > 0)
            line->setMaxLength(column.maxLength);
    }
    return editor;
}

void AdItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view's own base is the button face of its empty area; cells are drawn on the usual base.
    painter->fillRect(option.rect, QApplication::palette().base());
    QStyledItemDelegate::paint(painter, option, index);
}

QString AdItemDelegate::plainTip(const QString& text)
{
    // Ad texts come from web pages: markup in them is shown as written, never
    // rendered (nor any picture it names loaded).
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString AdItemDelegate::tipText(const QString& text, const QWidget* view)
{
    // A tip wraps at about 80 characters a line; one that would be taller
    // than the screen (a text of thousands of words) ends in "…".
    const QScreen* screen = view ? view->screen() : nullptr;
    const int height = screen ? screen->availableGeometry().height() : 768;
    const int lines = std::max(8, height / std::max(1, view ? view->fontMetrics().lineSpacing() : 16) - 6);
    const qsizetype most = static_cast<qsizetype>(lines) * 70;
    return text.size() <= most ? text : text.left(most).trimmed() + QChar(0x2026);
}

bool AdItemDelegate::textFits(const QString& text, const QStyleOptionViewItem& option)
{
    const int margin = 6; // the style's text margins on both sides
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (option.fontMetrics.horizontalAdvance(line) + margin > option.rect.width())
            return false;
    return option.fontMetrics.height() * text.count(QLatin1Char('\n')) < option.rect.height();
}

bool AdItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || textFits(text, option)) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), plainTip(tipText(text, view)), view->viewport(), option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
