/*
 * Draws a small help window listing the wildcard signs of a mask with examples, and puts it near a
 * requested point. openAt turns twips into pixels, finds the screen, has placement correct the
 * corner, then shows and activates the window. Painting walks through lines(), where a tab
 * character separates a sign from its text and a line without one is a heading. Activation matters
 * after that, because losing it hides the window.
 */
#include "browser/widgets/LikeTipDialog.h"

#include "browser/data/StoredLayout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

LikeTipDialog::LikeTipDialog(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLikeTip"));
    setFixedSize(320, 200);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    setAutoFillBackground(true);
}

QStringList LikeTipDialog::lines()
{
    return {
        tr("СПЕЦСИМВОЛЫ МАСКИ-ШАБЛОНА (оператор LIKE)"),
        QStringLiteral("?\t") + tr("любой одиночный символ"),
        QStringLiteral("*\t") + tr("ноль или больше символов"),
        QStringLiteral("#\t") + tr("любая одиночная цифра (0-9)"),
        QStringLiteral("[ ]\t") + tr("диапазон символов"),
        QStringLiteral("[! ]\t") + tr("вне диапазона символов"),
        tr("ПРИМЕРЫ:"),
        QStringLiteral("о?а\t") + tr("ока, ода"),
        QStringLiteral("о*а\t") + tr("ока, ода, окрашена"),
        QStringLiteral("кр*\t") + tr("красный"),
        QStringLiteral("*кр*\t") + tr("красный, антикрыло, подкрылки"),
        QStringLiteral("[а-д]\t") + tr("а, б, в, г, д"),
        QStringLiteral("[!а-в]\t") + tr("г, ж, п"),
        QStringLiteral("а[!б-д]\t") + tr("аж, аппарат"),
    };
}

// A tip that would cross an edge is moved by its full width or height, not just pushed back. On a
// screen 768 high, a 200 high tip wanted at y 600 goes to 400, while one at 568 ends exactly on
// the edge and stays. The + 1 is needed because QRect::bottom() and right() name the last pixel
// inside.
QPoint LikeTipDialog::placement(QPoint wanted, QSize tip, const QRect& screen)
{
    QPoint p = wanted;
    if (p.y() + tip.height() > screen.bottom() + 1)
        p.ry() -= tip.height();
    if (p.x() + tip.width() > screen.right() + 1)
        p.rx() -= tip.width();
    return p;
}

void LikeTipDialog::openAt(int lLeft, int lTop, QWidget* frmOwner)
{
    const QPoint wanted(static_cast<int>(lLeft / kTwipsPerPx), static_cast<int>(lTop / kTwipsPerPx));
    QScreen* screen = QGuiApplication::screenAt(wanted);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // setParent without flags would reset the window flags, so the current ones are passed on to
    // keep the frameless tool window. It also hides the widget, which is why show() comes later.
    if (frmOwner && parentWidget() != frmOwner)
        setParent(frmOwner, windowFlags());
    move(placement(wanted, size(), area));
    show();
    raise();
    activateWindow();
}

void LikeTipDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(0, 0, 0));
    QFont f = font();
    f.setPixelSize(11);
    const int lineHeight = 13;
    // The 14 lines of 13 pixels, with the 6 at the top and the 2 before the examples, end at 190
    // of the fixed 200; one more line would not fit.
    int y = 6;
    for (const QString& line : lines()) {
        const int tab = static_cast<int>(line.indexOf(QLatin1Char('\t')));
        if (tab < 0) {
            QFont bold = f;
            bold.setBold(true);
            p.setFont(bold);
            if (y > 10)
                y += 2; // the examples start a block of their own
            p.drawText(QRect(8, y, width() - 16, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        } else {
            p.setFont(f);
            p.drawText(QRect(16, y, 60, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line.left(tab));
            p.drawText(QRect(80, y, width() - 88, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line.mid(tab + 1));
        }
        y += lineHeight;
    }
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LikeTipDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LikeTipDialog::changeEvent(QEvent* event)
{
    // Without the isVisible() check, activation changes that arrive while the window is already
    // hidden would call hide() again.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
    QWidget::changeEvent(event);
}
