#pragma once

#include "ui/widgets/page_scaffold.h"

#include <functional>

// The frame of a finance page: a black page under a flat black bar with the title in light gold
// (18 px, bold), the back control in gold while the page can be closed, and a refresh action.
class FinScaffold final : public PageScaffold {
    Q_OBJECT

public:
    FinScaffold(QString title, QWidget* body, std::function<void()> onRefresh, QWidget* parent = nullptr);
};
