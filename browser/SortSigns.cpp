/*
 * Draws the sort signs on the ad grid's headings. On each paint the header asks its SortOrder for
 * the tag of the section and turns it into a picture next to the caption. The header only reads
 * the order, so a changed tag shows at the next paint.
 */
#include "browser/SortSigns.h"

#include "browser/SortOrder.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

QPixmap SignPicture(const QString& name)
{
    // This test comes first because back() below needs a name that is not empty.
    if (!SortOrder::isSignName(name))
        return {};
    const bool desc = name.contains(QLatin1String("Desc"));
    // "imgSignDesc2" ends in a digit, so it gives a down triangle with a 2; "imgSign" ends in "n"
    // and gets the narrow picture.
    const QChar last = name.back();
    const bool numbered = last.isDigit();
    QPixmap pm(numbered ? 14 : 10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    if (desc) {
        tri.moveTo(0.5, 2);
        tri.lineTo(8.5, 2);
        tri.lineTo(4.5, 8.5);
    } else {
        tri.moveTo(0.5, 8);
        tri.lineTo(8.5, 8);
        tri.lineTo(4.5, 1.5);
    }
    tri.closeSubpath();
    p.fillPath(tri, QColor(64, 64, 64));
    if (numbered) {
        QFont f;
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(9, 0, 5, 10), Qt::AlignCenter, QString(last));
    }
    return pm;
}

SortHeaderView::SortHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
}

void SortHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!m_order)
        return;
    const QPixmap pm = SignPicture(m_order->tag(logicalIndex));
    if (pm.isNull())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    const int textWidth = fontMetrics().horizontalAdvance(opt.text);
    int x = text.left() + std::min(textWidth, text.width()) + 4;
    if (opt.textAlignment & Qt::AlignRight)
        x = text.right() + 2 - pm.width();
    else if (opt.textAlignment & Qt::AlignHCenter)
        x = text.center().x() + textWidth / 2 + 4;
    // Keeps the sign inside a narrow section: with rect.right() at 59 and a 14 pixel picture, x is
    // at most 43.
    x = std::min(x, rect.right() - pm.width() - 2);
    painter->save();
    painter->drawPixmap(x, rect.center().y() - pm.height() / 2, pm);
    painter->restore();
}

QSize SortHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Room for the widest picture (14) and the gap of 4 after the caption.
    s.rwidth() += 18;
    return s;
}
