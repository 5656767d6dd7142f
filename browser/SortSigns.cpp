#include "browser/SortSigns.h"

#include "browser/SortOrder.h"

#include <QIcon>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

QPixmap SignPicture(const QString& name)
{
    if (!SortOrder::isSignName(name))
        return {};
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
    setHighlightSections(false);
}

void SortHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (option->icon.isNull())
        return;
    option->icon = QIcon(); // drawn after the caption by paintSection
    // A caption set flush right leaves room for the picture after it.
    if (option->textAlignment & Qt::AlignRight)
        option->text += QStringLiteral("\u2003\u2003");
}

void SortHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!model())
        return;
    const QVariant deco = model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    QPixmap pm;
    if (deco.canConvert<QIcon>())
        pm = qvariant_cast<QIcon>(deco).pixmap(QSize(14, 10));
    if (deco.canConvert<QPixmap>() && pm.isNull())
        pm = qvariant_cast<QPixmap>(deco);
    if (pm.isNull())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    const int textWidth = std::min(fontMetrics().horizontalAdvance(opt.text), text.width());
    int x = text.left() + textWidth + 4;
    if (opt.textAlignment & Qt::AlignRight)
        x = text.right() - pm.width() - 2;
    else if (opt.textAlignment & Qt::AlignHCenter)
        x = text.center().x() + textWidth / 2 + 4;
    x = std::max(rect.left() + 1, std::min(x, rect.right() - pm.width() - 2));
    painter->save();
    painter->drawPixmap(x, rect.center().y() - pm.height() / 2, pm);
    painter->restore();
}

QSize SortHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    s.rwidth() += 18;
    return s;
}
