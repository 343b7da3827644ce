#pragma once

#include <QStackedWidget>

// A page stack draws no frame. QFrame's paint would begin a painter for every repaint that passes
// under it, only to draw nothing.
class FramelessStack : public QStackedWidget {
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent*) override { }
};

// The faces of a page that loads what it shows: one while the load runs, the failure, and the
// content, in that order, so a page can also pick a face by its index.
class PageStack : public FramelessStack {
    Q_OBJECT

public:
    enum Face { loadingFace = 0, failureFace = 1, contentFace = 2 };

    PageStack(QWidget* loading, QWidget* failure, QWidget* content, QWidget* parent = nullptr);

    void showFace(Face face) { setCurrentIndex(face); }
    // The loading face while `loading`, else the failure when `failed`, else the content.
    void showState(bool loading, bool failed);

    // A face with `widget` in its middle (a spinner).
    static QWidget* centred(QWidget* widget);
    // A failure face: `text` over `retry` (none: no retry), `gap` apart, in the middle of the page.
    static QWidget* failure(QWidget* text, QWidget* retry, int gap = 0);
};
