/*
 * Paints the small triangles that mark sorted columns and puts them behind the heading captions.
 * signPicture turns a sign name into a pixmap, while the heading view takes whatever icon the
 * model supplies for a section. It removes that icon from the style option, lets the style draw
 * the rest of the heading, then places the picture itself next to the text.
 */
#include "browser/widgets/SortSigns.h"

#include "browser/data/SortOrder.h"

#include <QIcon>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

QPixmap signPicture(const QString& name)
{
    if (!SortOrder::isSignName(name))
        return {};
    // "imgSignDesc2" gives a 14-pixel pixmap with a downward triangle and the digit 2; "imgSign"
    // gives a 10-pixel one with an upward triangle alone.
    const bool desc = name.contains(QLatin1String("Desc"));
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
}

void SortHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QPixmap pm = opt.icon.isNull() ? QPixmap() : opt.icon.pixmap(QSize(14, 10));
    opt.icon = QIcon(); // drawn after the caption instead
    const bool right = (opt.textAlignment & Qt::AlignRight) != 0;
    if (!pm.isNull() && right)
        opt.text += QStringLiteral("\u2003\u2003"); // room for the picture after a flush-right caption
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    if (pm.isNull())
        return;
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    const QFontMetrics fm(opt.fontMetrics);
    // A caption wider than its label area is cut to that width, so the picture follows what is
    // visible.
    int x = text.left() + std::min(fm.horizontalAdvance(opt.text), text.width()) + 4;
    if (right)
        x = text.right() - pm.width() - 2;
    else if (opt.textAlignment & Qt::AlignHCenter)
        x = text.center().x() + std::min(fm.horizontalAdvance(opt.text), text.width()) / 2 + 4;
    // The left limit wins in a section narrower than the picture: with left 0, right 9 and a
    // 14-pixel picture, the right limit is -7 and x becomes 1.
    x = std::max(rect.left() + 1, std::min(x, rect.right() - pm.width() - 2));
    painter->save();
    painter->drawPixmap(x, rect.center().y() - pm.height() / 2, pm);
    painter->restore();
}

QSize SortHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    // 18 equals the 14 pixels of a numbered picture plus the 4-pixel gap paintSection leaves
    // before it.
    s.rwidth() += 18;
    return s;
}
