#pragma once

#include <QPointer>
#include <QScrollArea>

class BottomSheet;
class ContentDrag;

// A scroll area for the content of a BottomSheet that drags the sheet with the list, as one
// gesture: dragging up first raises the sheet to its maximum and then scrolls the list; dragging
// down scrolls the list back to its top and then lowers the sheet, down to closing it. Letting go
// settles the sheet. Outside a sheet it is a plain scroll area.
class SheetScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit SheetScrollArea(QWidget* parent = nullptr);

    // The sheet that holds the area, if any.
    BottomSheet* sheet() const;
    // One step of a drag, as the pointer makes it (positive: downwards); the end of the drag.
    void dragBy(qreal dy);
    void endDrag();

private:
    ContentDrag* drag_;
    QPointer<BottomSheet> moved_;
};
