#include "ui/screens/tv/tv_login_scan_screen.h"

#include "core/async.h"
#include "l10n/tr.h"
#include "panel/tv_login_code.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tv_field.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/top_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int columnWidth = 440;

QLabel* symbol(AppIcon icon, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(AppIcons::pixmap(icon, 72, colour, parent->devicePixelRatioF()));
    label->setFixedHeight(88);
    return label;
}

StyledLabel* line(AppTheme::TextStyle style, const QColor& colour, QWidget* parent)
{
    auto* label = new StyledLabel(style, {}, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

ActionButton* button(ActionButton::Kind kind, const char* key, QWidget* parent)
{
    auto* b = new ActionButton(kind, {}, {}, parent);
    b->setObjectName(QString::fromLatin1(key));
    b->setHeight(50);
    b->setBorderRadius(14);
    return b;
}

// The question with the device name in its brackets made unbreakable (word joiners between its
// characters, no-break spaces for its blanks), so a wrapped question never splits the name; a
// name wider than the column is left to break.
QString keptTogether(const QString& question, const QString& name, const QFont& font)
{
    if (name.size() < 2 || QFontMetrics(font).horizontalAdvance(name) > columnWidth)
        return question;
    int at = -1;
    for (const QString& open : {QStringLiteral("\uFF08"), QStringLiteral("(")}) {
        const QString close = open == u"(" ? QStringLiteral(")") : QStringLiteral("\uFF09");
        at = question.indexOf(open + name + close);
        if (at >= 0) {
            at += 1;
            break;
        }
    }
    if (at < 0)
        return question;
    QString joined;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype from = 0;
    while (graphemes.toNextBoundary() >= 0) {
        const qsizetype to = graphemes.position();
        if (from > 0)
            joined += QChar(0x2060);
        joined += name.mid(from, to - from);
        from = to;
    }
    joined.replace(u' ', QChar(0x00A0));
    return question.left(at) + joined + question.mid(at + name.size());
}

} // namespace

TvLoginScanScreen::TvLoginScanScreen(std::optional<QString> initialCode, QWidget* parent)
    : TvLoginScanScreen(std::move(initialCode), nullptr, parent)
{
}

TvLoginScanScreen::TvLoginScanScreen(
    std::optional<QString> initialCode, TvLoginScanController* controller, QWidget* parent)
    : PageScaffold(QString(), parent)
    , controller_(controller ? controller : new TvLoginScanController(this))
{
    if (controller)
        controller->setParent(this);
    setObjectName(QStringLiteral("tvscan-page"));
    build();
    connect(controller_, &TvLoginScanController::changed, this, &TvLoginScanScreen::refresh);
    if (initialCode && !initialCode->isEmpty()) {
        const QString shown = formatTvLoginCode(*initialCode);
        input_->input()->setText(shown);
        controller_->setInput(shown);
        // Once the page is on screen.
        QTimer::singleShot(0, this, [this] { async::fireAndForget(controller_->scan(), QStringLiteral("[TvLogin]")); });
    }
    refresh();
}

void TvLoginScanScreen::build()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(Spacing::xxl, Spacing::xxxl, Spacing::xxl, Spacing::xxxl);
    auto* column = new QWidget(body);
    column->setMaximumWidth(columnWidth);
    centre->addWidget(column);
    scroll->setWidget(body);
    setBody(scroll);

    auto* col = kit::flushColumn(column, Spacing::lg);

    inputStep_ = new QWidget(column);
    {
        auto* l = kit::flushColumn(inputStep_, Spacing::xl);
        l->addWidget(symbol(AppIcon::tv, Theme::gold, inputStep_));
        instruction_ = line(AppTheme::TextStyle::bodyLarge, Theme::text, inputStep_);
        l->addWidget(instruction_);
        input_ = new TvField(inputStep_);
        input_->setObjectName(QStringLiteral("tvscan-input"));
        input_->setLeadingIcon(AppIcon::qrCode);
        QFont big = AppFonts::font(AppFonts::display, 22, QFont::DemiBold);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        input_->input()->setFont(big);
        l->addWidget(input_);
        next_ = button(ActionButton::Kind::primary, "tvscan-next", inputStep_);
        l->addWidget(next_);
    }
    col->addWidget(inputStep_);

    confirmStep_ = new QWidget(column);
    {
        auto* l = kit::flushColumn(confirmStep_, Spacing::lg);
        l->addWidget(symbol(AppIcon::connectedTv, Theme::gold, confirmStep_));
        question_ = line(AppTheme::TextStyle::titleLarge, Theme::text, confirmStep_);
        question_->setObjectName(QStringLiteral("tvscan-question"));
        l->addWidget(question_);
        codeLine_ = line(AppTheme::TextStyle::bodyMedium, Theme::muted, confirmStep_);
        codeLine_->setObjectName(QStringLiteral("tvscan-code"));
        l->addWidget(codeLine_);
        l->addSpacing(Spacing::sm);
        confirm_ = button(ActionButton::Kind::primary, "tvscan-confirm", confirmStep_);
        cancel_ = button(ActionButton::Kind::secondary, "tvscan-cancel", confirmStep_);
        cancel_->setBordered(true);
        l->addWidget(confirm_);
        l->addWidget(cancel_);
    }
    col->addWidget(confirmStep_);

    doneStep_ = new QWidget(column);
    {
        auto* l = kit::flushColumn(doneStep_, Spacing::xl);
        l->addWidget(symbol(AppIcon::checkCircle, Theme::success, doneStep_));
        doneText_ = line(AppTheme::TextStyle::titleMedium, Theme::text, doneStep_);
        doneText_->setObjectName(QStringLiteral("tvscan-done-text"));
        l->addWidget(doneText_);
        done_ = button(ActionButton::Kind::primary, "tvscan-done", doneStep_);
        done_->setAction([this] { close(); });
        l->addWidget(done_);
    }
    col->addWidget(doneStep_);

    error_ = line(AppTheme::TextStyle::bodyMedium, Theme::error, column);
    error_->setObjectName(QStringLiteral("tvscan-error"));
    col->addWidget(error_);
    col->addStretch(1);

    connect(input_->input(), &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setInput(t); });
    connect(input_->input(), &QLineEdit::returnPressed, this, [this] {
        controller_->setInput(input_->input()->text());
        async::fireAndForget(controller_->scan(), QStringLiteral("[TvLogin]"));
    });
}

void TvLoginScanScreen::refresh()
{
    using Step = TvLoginScanController::Step;
    const Step step = controller_->step();
    const bool busy = controller_->busy();
    inputStep_->setVisible(step == Step::input);
    confirmStep_->setVisible(step == Step::confirm);
    doneStep_->setVisible(step == Step::done);
    error_->setVisible(controller_->error().has_value());
    error_->setText(controller_->error().value_or(QString()));

    for (ActionButton* primary : {next_, confirm_})
        primary->setBusy(busy);
    if (busy) {
        next_->setAction({});
        confirm_->setAction({});
        cancel_->setAction({});
    } else {
        next_->setAction([this] { async::fireAndForget(controller_->scan(), QStringLiteral("[TvLogin]")); });
        confirm_->setAction([this] { async::fireAndForget(controller_->confirm(), QStringLiteral("[TvLogin]")); });
        cancel_->setAction([this] { async::fireAndForget(controller_->cancel(), QStringLiteral("[TvLogin]")); });
    }
    retranslate();
}

void TvLoginScanScreen::retranslate()
{
    bar()->setTitle(l10n::tr(u"电视扫码登录"));
    instruction_->setText(l10n::tr(u"在电视上打开 曜禾云加速 登录页，扫码或输入电视上显示的 8 位配对码"));
    input_->setLabel(l10n::tr(u"8 位配对码或 velortv:// 链接"));
    next_->setLabel(l10n::tr(u"下一步"));
    const QString question = tvLoginConfirmTitle(controller_->deviceName());
    question_->setText(keptTogether(question, controller_->deviceName().trimmed(), question_->font()));
    kit::setAccessibleName(question_, question);
    codeLine_->setText(l10n::trf(u"配对码 {c}", {{QStringLiteral("c"), formatTvLoginCode(controller_->code())}}));
    confirm_->setLabel(l10n::tr(u"确认登录电视"));
    cancel_->setLabel(l10n::tr(u"取消"));
    doneText_->setText(controller_->doneText());
    done_->setLabel(l10n::tr(u"完成"));
}

void TvLoginScanScreen::close()
{
    if (Navigator* nav = Navigator::of(this); nav && nav->canPop())
        nav->popPage(this);
}

void TvLoginScanScreen::changeEvent(QEvent* event)
{
    PageScaffold::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
