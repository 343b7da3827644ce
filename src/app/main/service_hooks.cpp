#include "main/service_hooks.h"

#include "l10n/tr.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace hooks {

void obtainConnectionFacade() { }

QCoro::Task<bool> disconnectConnection()
{
    co_return true;
}

QCoro::Task<> loadTunState()
{
    co_return;
}

QWidget* createRootView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root-placeholder"));
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(l10n::tr(u"曜禾云加速"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    return root;
}

} // namespace hooks
