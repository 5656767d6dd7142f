#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The pop-up that explains the wildcard characters of a mask: a borderless
// window in the tooltip colour that hides when it loses activation or on Esc.
class LikeTipDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LikeTipDialog(QWidget* parent = nullptr);

    // Places the tip with its top left corner near the screen point (lLeft,
    // lTop) in twips, kept off the right and bottom edges, and shows it with
    // owner frmOwner (may be null).
    void openAt(int lLeft, int lTop, QWidget* frmOwner);

    // Where the tip goes for a wished top left corner (pixels) on a screen.
    static QPoint placement(QPoint wanted, QSize tip, const QRect& screen);

    static QStringList lines(); // the tip's text, "sign\ttext" or a heading

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};
