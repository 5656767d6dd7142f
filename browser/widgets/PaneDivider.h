#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

// A bar the user drags with the left button to resize the panes. While held
// it is painted in the workspace colour and follows the pointer as far as
// acceptPosition allows (the new left of a vertical bar, the new top of a
// horizontal one); on release it takes the background again and calls released.
class PaneDivider : public QWidget
{
public:
    PaneDivider(Qt::Orientation orientation, QWidget* parent);

    std::function<bool(int)> acceptPosition;
    std::function<void()> released;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Orientation m_orientation;
    bool m_held = false;
    QPoint m_pressGlobal;
    QPoint m_pressPos;
};

// The corner picture where the two dividers meet.
QPixmap dividerCornerDots(int size);
