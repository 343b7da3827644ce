#pragma once

#include <QByteArray>
#include <QList>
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

    // A descendant repainted often may draw the picture under itself, with its own layers already
    // laid on it, as one opaque copy: where it stands the background then paints nothing. That
    // holds only while it is seen as it is, under no effect, with nothing shown beneath it; the
    // widgets between the two must paint nothing there.
    void addBackdropTaker(QWidget* descendant);
    // Whether the paint under way on `target` (the descendant's redirected() device) left the
    // picture under `descendant` to it; asking takes the turn.
    bool takeBackdropTurn(const QWidget* descendant, const QPaintDevice* target);
    // The picture as drawn, of the widget's size in device pixels.
    const QPixmap& backdrop() const { return scaled_; }
    // How many descendants the last paint left the picture to.
    int leftToTakers() const { return leftToTakers_; }
    // Off, the background paints under every descendant itself.
    static void setTakersHonouredForTesting(bool honoured);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void choose();
    void useMesh(bool on);
    // Where a descendant stands, in this widget's coordinates.
    QRect areaOf(const QWidget* descendant) const;
    bool standsClear(const QWidget* descendant) const;
    // The picture at the widget's size, made when needed; false while there is none to show.
    bool pictureReady();

    struct Taker {
        QPointer<QWidget> widget;
        const QPaintDevice* owedOn = nullptr;
    };
    QList<Taker> takers_;
    int leftToTakers_ = 0;
    static inline bool takersHonoured_ = true;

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
