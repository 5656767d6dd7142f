/*
 * Paints one of two 32 by 32 pictures with QPainter on a transparent pixmap and returns it as an
 * icon, so that no image file is needed; a value other than BelowMarket gets the chart.
 */
#include "browser/widgets/ToolbarIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

QIcon drawnToolbarIcon(DrawnIcon icon)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (icon == DrawnIcon::BelowMarket) {
        p.setPen(QPen(QColor(0x20, 0x70, 0x30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({QPoint(3, 6), QPoint(12, 14), QPoint(18, 11), QPoint(27, 24)}));
        p.setBrush(QColor(0x20, 0x70, 0x30));
        p.drawPolygon(QPolygon({QPoint(29, 28), QPoint(20, 26), QPoint(27, 19)}));
    } else {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        p.drawLine(4, 3, 4, 28);
        p.drawLine(4, 28, 29, 28);
        const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c)};
        const QPoint points[] = {{10, 20}, {14, 14}, {19, 17}, {23, 9}, {26, 12}, {12, 24}, {21, 22}};
        int i = 0;
        // Without a pen the dots get no outline in the grey of the axes.
        p.setPen(Qt::NoPen);
        for (const QPoint& pt : points) {
            // The colours repeat by position: the seven points take 0, 1, 2, 0, 1, 2, 0.
            p.setBrush(colours[i++ % 3]);
            p.drawEllipse(pt, 3, 3);
        }
    }
    return QIcon(pm);
}
