#pragma once

#include <QHeaderView>
#include <QPixmap>

// The picture of one of the eight sign names (see SortOrder), a null pixmap
// for any other name: a triangle up (ascending) or down, 10×10 pixels, with
// the place digit at its right for a sort on several columns (14×10).
QPixmap signPicture(const QString& name);

// A horizontal heading that draws each section's picture (the model's
// decoration, i.e. the sort sign) to the right of its caption instead of
// before it.
class SortHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit SortHeaderView(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
