/*
 * Builds box layouts with zero margins and the given spacing; both functions differ only in the
 * layout class they hand to one shared template.
 */
#include "ui/kit/flush_layout.h"

#include <QBoxLayout>

namespace kit {

namespace {

template <typename Layout>
Layout* flush(QWidget* host, int spacing)
{
    auto* layout = new Layout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QVBoxLayout* flushColumn(QWidget* host, int spacing)
{
    return flush<QVBoxLayout>(host, spacing);
}

QHBoxLayout* flushRow(QWidget* host, int spacing)
{
    return flush<QHBoxLayout>(host, spacing);
}

} // namespace kit
