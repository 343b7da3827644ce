#pragma once

#include <QList>

#include <utility>

// The records of one page of a paged list, in the order of the answer.
template <typename T>
class PageResult final {
public:
    PageResult() = default;
    explicit PageResult(QList<T> items)
        : items_(std::move(items))
    {
    }

    const QList<T>& items() const { return items_; }

private:
    QList<T> items_;
};
