/*
 * Fills the faces of the base PageStack with finance widgets. The public constructor builds the
 * failure text and the retry button and passes them to a private one, which gives them to the base
 * and keeps pointers to them. Through these pointers showState() sets the text and changeEvent()
 * the button's label.
 */
#include "ui/widgets/ledger/fin_page_stack.h"

#include "l10n/tr.h"
#include "ui/kit/labels.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QLabel>

namespace {
QLabel* errorLabel(const QString& key)
{
    QLabel* text = kit::textLabel(QString(), 14, Theme::darkGold);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setObjectName(key + QStringLiteral("-error"));
    return text;
}

TextButton* retryButton(const QString& key, std::function<void()> onRetry)
{
    auto* retry = new TextButton(l10n::tr(u"重试"));
    retry->setObjectName(key + QStringLiteral("-retry"));
    retry->setAction(std::move(onRetry));
    return retry;
}
} // namespace

FinPageStack::FinPageStack(const QString& key, QWidget* content, std::function<void()> onRetry, QWidget* parent)
    : FinPageStack(errorLabel(key), retryButton(key, std::move(onRetry)), content, parent)
{
}

// The base is built before the fields, so both widgets must exist by then; as parameters they
// reach the base and the fields alike.
FinPageStack::FinPageStack(QLabel* errorText, TextButton* retry, QWidget* content, QWidget* parent)
    : PageStack(centred(new Spinner(32, Theme::gold)), failure(errorText, retry, 12), content, parent)
    , errorText_(errorText)
    , retry_(retry)
{
}

void FinPageStack::showState(bool loading, const std::optional<QString>& error)
{
    PageStack::showState(loading, error.has_value());
    if (error)
        errorText_->setText(*error);
}

void FinPageStack::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retry_->setLabel(l10n::tr(u"重试"));
    PageStack::changeEvent(event);
}
