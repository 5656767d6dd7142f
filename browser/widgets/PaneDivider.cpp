/*
 * Turns left-button drags into moves of the bar itself. The press stores where the pointer and the
 * bar were, each move asks acceptPosition before it shifts the bar along its one free axis, and
 * the release ends the drag and calls released. What the new position means for the panes is left
 * to the two callbacks.
 */
#include "browser/widgets/PaneDivider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

PaneDivider::PaneDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
{
    setCursor(orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void PaneDivider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_held = true;
    m_pressGlobal = e->globalPosition().toPoint();
    m_pressPos = pos();
    update();
}

void PaneDivider::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_held)
        return QWidget::mouseMoveEvent(e);
    // Measured from the press in global coordinates, because the bar moves under the pointer. A
    // bar at x 200 pressed at 500 goes to 230 when the pointer reaches 530.
    const QPoint target = m_pressPos + (e->globalPosition().toPoint() - m_pressGlobal);
    if (m_orientation == Qt::Vertical) {
        if (target.x() != x() && (!acceptPosition || acceptPosition(target.x())))
            move(target.x(), y());
    } else if (target.y() != y() && (!acceptPosition || acceptPosition(target.y()))) {
        move(x(), target.y());
    }
}

void PaneDivider::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_held || e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    m_held = false;
    update();
    if (released)
        released();
}

void PaneDivider::paintEvent(QPaintEvent*)
{
    if (m_held)
        QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
}

// The corner picture where the two dividers meet.
QPixmap dividerCornerDots(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    const int dot = std::max(1, size / 3);
    p.drawRect(size - dot, 0, dot, dot);
    p.drawRect(0, size - dot, dot, dot);
    p.drawRect(size - dot, size - dot, dot, dot);
    return pm;
}
