/*
 * Sets up a PageScaffold with one fixed look, the finance colours and title font, then adds the
 * refresh action and puts the given body in it.
 */
#include "ui/widgets/ledger/fin_scaffold.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

namespace {
PageScaffold::Look financeLook()
{
    return {.page = Theme::page,
        .title = Theme::lightGold,
        .icons = Theme::gold,
        .titleFont = AppFonts::font(AppFonts::body, 18, QFont::Bold)};
}
} // namespace

FinScaffold::FinScaffold(QString title, QWidget* body, std::function<void()> onRefresh, QWidget* parent)
    : PageScaffold(std::move(title), financeLook(), parent)
{
    addRefresh(QStringLiteral("fin-refresh"), std::move(onRefresh));
    setBody(body);
}
