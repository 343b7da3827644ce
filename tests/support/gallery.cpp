/*
 * Renders widgets and saves them as PNG files. The shoot variants put the content on a temporary
 * stage, arrange the focus where needed and go through shootWindow(), which shows and grabs, to
 * save(), which names and counts the file. The language is global and sample() picks its text when
 * called, so setLanguage() has to come before the content is built.
 */
#include "support/gallery.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/test_helpers.h"
#include "ui/kit/focus_highlight.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst {

namespace {

std::unique_ptr<QWidget> stage(QWidget* content, QSize size)
{
    auto stage = std::make_unique<QWidget>();
    AppLocalizations::installScope(stage.get());
    stage->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(stage.get());
    layout->setContentsMargins(24, 24, 24, 24);
    // The layout makes the content a child of the stage, so it is deleted with the stage and
    // cannot be used after the shot.
    layout->addWidget(content);
    // A default QSize is invalid. A size hint of 150 x 120 then gives a stage of 200 x 120.
    if (size.isValid())
        stage->resize(size);
    else
        stage->resize(stage->sizeHint().expandedTo({200, 80}));
    return stage;
}

} // namespace

Gallery::Gallery(QString folder)
    : folders_(std::make_unique<TempFolders>())
    , folder_(std::move(folder))
{
    folders_->locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    AppTheme::apply(*qApp);
    // Deletes everything in the folder, so it must hold nothing but these pictures.
    QDir(folder_).removeRecursively();
    QVERIFY2(QDir().mkpath(folder_), qPrintable(folder_));
}

Gallery::~Gallery()
{
    qInfo("%d pictures in %s", written_, qPrintable(folder_));
}

void Gallery::addLanguageRows()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void Gallery::setLanguage(const QString& code)
{
    tst::await(LocaleController::setCode(code));
    settle();
}

QString Gallery::language()
{
    return LocaleController::isZh() ? QStringLiteral("zh") : QStringLiteral("en");
}

QString sample(const char* zh, const char* en)
{
    return LocaleController::isZh() ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

QLabel* sampleText(const QString& text, int px, const QColor& colour)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppFonts::font(AppFonts::body, px));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return l;
}

void Gallery::settle()
{
    // Handling one event can post others, as a layout change leads to a repaint, so several rounds
    // run. The fixed number keeps the loop from running on if events keep coming.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void Gallery::shootWindow(const QString& name, QWidget* window)
{
    window->show();
    settle();
    save(name, window->grab().toImage());
}

void Gallery::save(const QString& name, const QImage& picture)
{
    const QString path = folder_ + u'/' + name + u'-' + language() + QStringLiteral(".png");
    QVERIFY2(!picture.isNull() && picture.save(path), qPrintable(path));
    // Reached only after a successful save, so the count in the destructor leaves failures out.
    ++written_;
}

void Gallery::shoot(const QString& name, QWidget* content, QSize size)
{
    const auto shown = stage(content, size);
    shootWindow(name, shown.get());
}

void Gallery::shootUnfocused(const QString& name, QWidget* content, QSize size)
{
    const auto shown = stage(content, size);
    shown->setFocusPolicy(Qt::StrongFocus);
    shown->show();
    // A widget gets the keyboard focus only in an active window, so the wait comes before
    // setFocus().
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    shown->setFocus();
    shootWindow(name, shown.get());
}

void Gallery::shootFocused(const QString& name, QWidget* content, QWidget* focus, QSize size)
{
    const auto shown = stage(content, size);
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    // The highlight is shared, so the mode changes only after the check that may return early;
    // otherwise keyboard mode would last into later pictures.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::keyboard);
    focus->setFocus(Qt::TabFocusReason);
    shootWindow(name, shown.get());
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);
}

} // namespace tst
