#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

// Standard width of the database panel, in twips.
constexpr int StandardDbPanelTwips = 3180;

// One sunken status-bar panel with a single line of text. The main window
// carries two: the status line and the panel with the open database's path.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    // The panel's font as an object that stays tied to the panel: changing it
    // through this handle (bold, family, size) changes the shown text at once.
    class FontHandle
    {
    public:
        bool bold() const;
        void setBold(bool bold);
        QFont font() const;
        void setFont(const QFont& font);

    private:
        friend class StatusPanel;
        explicit FontHandle(StatusPanel* bar) : m_bar(bar) {}
        StatusPanel* m_bar;
    };

    explicit StatusPanel(QWidget* parent = nullptr);
    ~StatusPanel() override;

    QString text() const;
    void setText(const QString& text);
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor& color);
    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor& color);
    FontHandle fontHandle() { return FontHandle(this); }
    // When on, the width follows the text: the text's width + 180 twips.
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // Gives the panel a width of px: at once when it stands alone, and as the
    // width a layout gives it when there is room (it never forces the window wider).
    void setPanelWidth(int px);

    // Twips to pixels and back at this widget's logical dpi (15 twips a pixel at 96 dpi).
    int twipsToPx(int twips) const;
    int pxToTwips(int px) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The width changed through AutoSize; the holding window lays itself out again.
    void autoSized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyAutoSize();
    void applyColors();

    QLabel* m_label;
    QColor m_backColor;
    QColor m_foreColor;
    bool m_autoSize = false;
    int m_panelWidth = -1;
    bool m_backColorSet = false;
    bool m_foreColorSet = false;
};
