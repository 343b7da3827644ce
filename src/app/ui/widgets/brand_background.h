#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AnimatedMeshBackground;

// A full-area photograph from the assets ("assets/images/<image>_<1920|2560>.jpg", chosen by the
// physical width) scaled to cover the area, under a black layer of `dim` opacity. When the picture
// cannot be loaded, the animated mesh background takes its place (the dim layer stays over it).
// Content can be laid over it as children; the background stays at the back.
class BrandBackground : public QWidget {
    Q_OBJECT

public:
    BrandBackground(QString image, qreal dim, QWidget* parent = nullptr);

    // 2560 when the physical width (logical width × pixel ratio) is above 1920, else 1920.
    static int widthClass(qreal logicalWidth, qreal devicePixelRatio);
    // The asset path for a base name and width class.
    static QString assetPath(const QString& image, int widthClass);

    QString image() const { return image_; }
    qreal dim() const { return dim_; }
    // The width class of the picture shown (0: none, the mesh shows).
    int shownClass() const { return shownClass_; }
    bool showsMesh() const { return mesh_ != nullptr; }
    AnimatedMeshBackground* mesh() const { return mesh_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void choose();
    void useMesh(bool on);

    QString image_;
    qreal dim_;
    // The picture as its file holds it; it is decoded only at the size it is drawn (the full-size
    // photograph would hold 8 MB or more for the whole time the page is shown).
    QByteArray picture_;
    QSize pictureSize_;
    QPixmap scaled_;
    int shownClass_ = 0;
    int wantedClass_ = 0;
    AnimatedMeshBackground* mesh_ = nullptr;
};
