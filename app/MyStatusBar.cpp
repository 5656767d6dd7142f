/*
 * Draws a sunken panel around one label and keeps the panel's width, font and colours in step with
 * that label. Text and font live only in the label, so a FontHandle reads and writes them there
 * and holds nothing but a pointer to its panel, which must outlive it. Changes to text, font or
 * the auto-size switch run through applyAutoSize, which sets the width and emits autoSized for the
 * holder to lay out again. Colours take a separate path through applyColors.
 */
#include "app/StatusPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {
// Offsets of the panel, in twips.
constexpr int TextLeft = 60;
constexpr int TextTop = 40;
constexpr int BorderInset = 15;
} // namespace

bool StatusPanel::FontHandle::bold() const
{
    return m_bar->m_label->font().bold();
}

void StatusPanel::FontHandle::setBold(bool bold)
{
    // Setting the same weight again ends here, so it causes no new measuring or layout.
    QFont f = m_bar->m_label->font();
    if (f.bold() == bold)
        return;
    f.setBold(bold);
    setFont(f);
}

QFont StatusPanel::FontHandle::font() const
{
    return m_bar->m_label->font();
}

void StatusPanel::FontHandle::setFont(const QFont& font)
{
    m_bar->m_label->setFont(font);
    m_bar->applyAutoSize();
    // The height in sizeHint comes from the label's font, so a layout has to ask again even when
    // auto-size is off.
    m_bar->updateGeometry();
}

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent), m_label(new QLabel(this))
{
    m_label->setObjectName(QStringLiteral("lblText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    // The panel shows the text; the label itself is not a separate control for a screen reader.
    m_label->setAccessibleName(QString());
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyColors();
}

StatusPanel::~StatusPanel() = default;

QString StatusPanel::text() const
{
    return m_label->text();
}

void StatusPanel::setText(const QString& text)
{
    if (m_label->text() == text)
        return;
    m_label->setText(text);
    // Done here as well because applyAutoSize returns early when auto-size is off, and no layout
    // manages the label.
    m_label->adjustSize();
    setAccessibleDescription(text);
    applyAutoSize();
}

void StatusPanel::setBackColor(const QColor& color)
{
    m_backColor = color;
    m_backColorSet = true;
    applyColors();
}

void StatusPanel::setForeColor(const QColor& color)
{
    m_foreColor = color;
    m_foreColorSet = true;
    applyColors();
}

void StatusPanel::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

int StatusPanel::twipsToPx(int twips) const
{
    return qRound(twips * logicalDpiX() / 1440.0);
}

int StatusPanel::pxToTwips(int px) const
{
    return qRound(px * 1440.0 / logicalDpiX());
}

QSize StatusPanel::sizeHint() const
{
    // A negative m_panelWidth means no width was set; the hint is then the label's width plus both
    // margins, 120 twips or 8 pixels at 96 dpi.
    const int w = m_panelWidth >= 0 ? m_panelWidth : twipsToPx(2 * TextLeft) + m_label->sizeHint().width();
    return {w, m_label->sizeHint().height() + twipsToPx(2 * TextTop) + twipsToPx(BorderInset)};
}

QSize StatusPanel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void StatusPanel::setPanelWidth(int px)
{
    // Clamped to 0 because a negative value would read as "not set" in sizeHint.
    m_panelWidth = qMax(px, 0);
    resize(m_panelWidth, height());
    updateGeometry();
}

void StatusPanel::applyAutoSize()
{
    if (!m_autoSize)
        return;
    m_label->adjustSize();
    const int textWidth = QFontMetrics(m_label->font()).horizontalAdvance(m_label->text());
    // 2 * 60 + 60 = 180 twips, so at 96 dpi a text 100 pixels wide gives a panel of 112.
    const int w = textWidth + twipsToPx(2 * TextLeft + 60);
    // Both widths are compared, since a layout may have given the panel another width than the one
    // asked for. Stopping here also keeps autoSized from firing when nothing changed.
    if (w == m_panelWidth && w == width())
        return;
    setPanelWidth(w);
    emit autoSized();
}

void StatusPanel::applyColors()
{
    QPalette p = palette();
    const QPalette system = QApplication::palette();
    p.setColor(QPalette::Window, m_backColorSet ? m_backColor : system.color(QPalette::Button));
    p.setColor(QPalette::WindowText, m_foreColorSet ? m_foreColor : system.color(QPalette::ButtonText));
    setPalette(p);
    m_label->setPalette(p);
    // Keeps backColor() reporting the colour in use. The flag stays false, so the next call takes
    // the system colour afresh.
    if (!m_backColorSet)
        m_backColor = p.color(QPalette::Window);
    if (!m_foreColorSet)
        m_foreColor = p.color(QPalette::WindowText);
    update();
}

void StatusPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_label->move(twipsToPx(TextLeft), twipsToPx(TextTop));
}

void StatusPanel::paintEvent(QPaintEvent*)
{
    // A grey outline whose top and left edges read as the shadow, and window-coloured
    // highlights along the right and bottom edges: the sunken panel.
    const int bw = qMax(width() - twipsToPx(BorderInset), 1);
    const int bh = qMax(height() - twipsToPx(BorderInset), 1);
    QPainter painter(this);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, bw - 1, bh - 1);
    painter.setPen(QApplication::palette().color(QPalette::Base));
    painter.drawLine(0, bh, bw, bh);
    painter.drawLine(bw, 0, bw, bh);
}
