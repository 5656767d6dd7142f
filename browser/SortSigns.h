#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QPointer>

class SortOrder;

// The picture of one of the eight sign names (see SortOrder), a null pixmap
// for any other name: a triangle up (ascending) or down, 10×10 pixels, with
// the place digit at its right for a sort on several columns (14×10).
QPixmap SignPicture(const QString& name);

// The ad grid's heading: draws each section's sign to the right of its caption.
class SortHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit SortHeaderView(QWidget* parent = nullptr);
    // The tags to draw (not owned; must outlive the header or be reset).
    void setSortOrder(const SortOrder* order) { m_order = order; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    const SortOrder* m_order = nullptr;
};
