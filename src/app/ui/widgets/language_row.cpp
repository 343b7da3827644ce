#include "ui/widgets/language_row.h"

#include "core/async.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/labels.h"
#include "ui/kit/overlay_host.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QStringList codes {QString(), QStringLiteral("zh"), QStringLiteral("en")};

// One choice of the dialog.
class LanguageOption final : public TvTap {
public:
    LanguageOption(QString code, std::function<void(QString)> choose)
        : code_(std::move(code))
    {
        setObjectName(QStringLiteral("language-option-") + (code_.isEmpty() ? QStringLiteral("system") : code_));
        setBorderRadius(12);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(52);
        setAccessibleRole(AccessibleRole::radioButton);
        setOnTap([this, choose] { choose(code_); });
    }

    QString code() const { return code_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected)
    {
        selected_ = selected;
        setAccessibleChecked(selected);
        kit::setAccessibleName(this, LanguageRow::labelFor(code_));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected_ ? Theme::gold : Theme::outline, 1));
        p.setBrush(selected_ ? Theme::withOpacity(Theme::gold, 0.12) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 12, 12);
        p.setFont(AppFonts::font(AppFonts::body, 15, selected_ ? QFont::Bold : QFont::Normal));
        p.setPen(selected_ ? Theme::gold : Theme::text);
        p.drawText(box.adjusted(16, 0, -44, 0), Qt::AlignLeft | Qt::AlignVCenter, LanguageRow::labelFor(code_));
        if (selected_)
            AppIcons::paint(p, QRectF(box.right() - 36, box.center().y() - 10, 20, 20), AppIcon::check, Theme::gold);
    }

private:
    QString code_;
    bool selected_ = false;
};

class LanguageDialog final : public QWidget {
public:
    explicit LanguageDialog(std::function<void(QString)> choose)
    {
        setObjectName(QStringLiteral("language-dialog"));
        setAttribute(Qt::WA_NoSystemBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 24);
        column->setSpacing(10);
        auto* title = new QLabel(QStringLiteral("语言 / Language"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(AppFonts::font(AppFonts::body, 18, QFont::DemiBold));
        AppTheme::setTextColour(title, Theme::text);
        column->addWidget(title);
        column->addSpacing(6);
        for (const QString& code : codes) {
            auto* option = new LanguageOption(code, choose);
            option->setFixedWidth(320);
            options_.append(option);
            column->addWidget(option);
        }
        connect(&LocaleController::notifier(), &LocaleNotifier::changed, this, [this] { refresh(); });
        refresh();
        for (LanguageOption* o : options_)
            if (o->selected())
                o->setAutofocus(true);
    }

    void refresh()
    {
        const QString current = LocaleController::code();
        for (LanguageOption* o : options_)
            o->setSelected(o->code() == current);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.2), 1));
        p.setBrush(Theme::surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            refresh();
        QWidget::changeEvent(event);
    }

private:
    QList<LanguageOption*> options_;
};

} // namespace

LanguageRow::LanguageRow(QWidget* parent)
    : TvTap(parent)
    , value_(new QLabel)
{
    setObjectName(QStringLiteral("language-row"));
    setBorderRadius(8);
    setCursor(Qt::PointingHandCursor);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(kit::iconLabel(AppIcon::language, 22, Theme::gold, devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("语言 / Language"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppFonts::font(AppFonts::body, 15));
    AppTheme::setTextColour(title, Theme::text);
    row->addWidget(title, 1);
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(AppFonts::font(AppFonts::body, 13));
    AppTheme::setTextColour(value_, Theme::muted);
    row->addWidget(value_);
    row->addWidget(kit::iconLabel(AppIcon::chevronRight, 20, Theme::muted, devicePixelRatioF()));
    setChild(content);
    setOnTap([this] { async::fireAndForget(showLanguagePicker(this), QStringLiteral("[Language]")); });
    connect(&LocaleController::notifier(), &LocaleNotifier::changed, this, &LanguageRow::refresh);
    refresh();
}

QString LanguageRow::labelFor(const QString& code)
{
    if (code == u"zh")
        return QStringLiteral("简体中文");
    if (code == u"en")
        return QStringLiteral("English");
    return l10n::tr(u"跟随系统");
}

QString LanguageRow::currentLabel() const
{
    return value_->text();
}

void LanguageRow::refresh()
{
    value_->setText(labelFor(LocaleController::code()));
}

void LanguageRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    TvTap::changeEvent(event);
}

QCoro::Task<> showLanguagePicker(QWidget* position)
{
    OverlayHost* host = OverlayHost::of(position);
    if (!host)
        co_return;
    auto dialog = std::make_shared<QPointer<QWidget>>();
    auto* content = new LanguageDialog([dialog](QString code) {
        [](QString c, std::shared_ptr<QPointer<QWidget>> d) -> QCoro::Task<> {
            co_await LocaleController::setCode(c);
            if (*d)
                OverlayHost::closeOverlayOf(d->data());
        }(std::move(code), dialog);
    });
    *dialog = content;
    OverlayOptions options;
    options.dismissible = true;
    options.barrierLabel = l10n::tr(u"关闭");
    co_await host->open(content, options);
}
