#pragma once

#include "ui/theme/theme_colors.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace tst {

class TempFolders;

// Pictures of widgets for a person to look at, saved as <folder>/<name>-<zh|en>.png in the
// language the interface has when the picture is taken. A gallery test runs once per language:
// addLanguageRows() in its _data function, setLanguage() at its start.
class Gallery {
public:
    // Temporary folders with the program's root, the build's data folder and the theme; the
    // picture folder emptied, as each run makes its pictures anew.
    explicit Gallery(QString folder);
    // Tells how many pictures were written.
    ~Gallery();
    Q_DISABLE_COPY_MOVE(Gallery)

    // The rows "zh" and "en" of a column "code".
    static void addLanguageRows();
    // Switches the interface to `code` and lets the change reach every widget.
    static void setLanguage(const QString& code);
    // "zh" or "en", after the interface's language.
    static QString language();
    // Lets pending events (layout, painting) run.
    static void settle();

    // Shows `window`, lets it settle and saves its picture.
    void shootWindow(const QString& name, QWidget* window);
    // `content` on a stage with the message-set scope, the window background and a 24 px margin,
    // at `size` or else the stage's own size (at least 200 x 80).
    void shoot(const QString& name, QWidget* content, QSize size = {});
    // The same on an active stage that holds the focus itself, so that nothing on it shows focused.
    void shootUnfocused(const QString& name, QWidget* content, QSize size = {});
    // The same on an active stage with `focus` given the keyboard focus ring.
    void shootFocused(const QString& name, QWidget* content, QWidget* focus, QSize size);
    // Saves a picture made otherwise.
    void save(const QString& name, const QImage& picture);

private:
    std::unique_ptr<TempFolders> folders_;
    QString folder_;
    int written_ = 0;
};

// The text in the interface's language, for a gallery's own sample content.
QString sample(const char* zh, const char* en);
// Sample content as a plain-text label in the body face.
QLabel* sampleText(const QString& text, int px = 15, const QColor& colour = Theme::text);

} // namespace tst
