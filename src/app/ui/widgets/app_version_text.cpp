#include "ui/widgets/app_version_text.h"

#include "l10n/tr.h"
#include "panel/app_info.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QCoroFuture>
#include <QEvent>

namespace {

class VersionLookup final : public QObject {
    Q_OBJECT
public:
    static VersionLookup& instance()
    {
        static VersionLookup* lookup = new VersionLookup;
        return *lookup;
    }

    static QCoro::Task<QString> fromAppInfo() { co_return co_await AppInfo::versionName(); }
    AppVersionText::VersionSource source = &VersionLookup::fromAppInfo;
    QString value;
    bool started = false;
    bool finished = false;
    quint64 generation = 0;

    void ensureStarted()
    {
        if (started)
            return;
        started = true;
        run(source, ++generation);
    }

signals:
    void known();

private:
    void run(AppVersionText::VersionSource from, quint64 gen)
    {
        [](VersionLookup* self, AppVersionText::VersionSource s, quint64 g) -> QCoro::Task<> {
            QString v;
            try {
                v = co_await s();
            } catch (...) {
                v.clear();
            }
            if (g != self->generation)
                co_return;
            self->value = v;
            self->finished = true;
            emit self->known();
        }(this, std::move(from), gen);
    }
};

} // namespace

AppVersionText::AppVersionText(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(AppFonts::font(AppFonts::body, 12));
    AppTheme::setTextColour(this, Theme::muted);
    connect(&VersionLookup::instance(), &VersionLookup::known, this, &AppVersionText::refresh);
    refresh();
    VersionLookup::instance().ensureStarted();
}

void AppVersionText::setVersionSource(VersionSource source)
{
    auto& lookup = VersionLookup::instance();
    lookup.source = source ? std::move(source) : AppVersionText::VersionSource(&VersionLookup::fromAppInfo);
    lookup.started = false;
    lookup.finished = false;
    lookup.value.clear();
    ++lookup.generation;
}

QString AppVersionText::versionName() const
{
    const auto& lookup = VersionLookup::instance();
    return lookup.finished ? lookup.value : QString();
}

void AppVersionText::refresh()
{
    const QString v = versionName();
    setText(v.isEmpty() ? l10n::tr(u"曜禾云加速") : l10n::trf(u"曜禾云加速 v{v}", {{QStringLiteral("v"), v}}));
}

void AppVersionText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QLabel::changeEvent(event);
}

#include "app_version_text.moc"
