#include "l10n/locale_notifier.h"

void LocaleNotifier::setValue(std::optional<QLocale> value)
{
    if (value == value_)
        return;
    value_ = std::move(value);
    emit changed();
}
