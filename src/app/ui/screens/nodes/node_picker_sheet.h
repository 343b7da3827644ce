#pragma once

#include "engine/server_node.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class IconButton;
class LoopController;
class QScrollArea;
class QStackedWidget;
class StyledLabel;
class SubscriptionService;
class VelorLoader;

namespace kit {
class RecyclingRows;
}

// The colour of a measured latency in the node picker: green below 100 ms, yellow below 300 ms,
// red from 300 ms.
QColor pickerLatencyColour(int ms);

// The sheet in which the user chooses a node: it loads the subscription's nodes through a service of
// its own, refreshes on request, and on a tap closes itself and then hands the node over.
class NodePickerSheet final : public QWidget {
    Q_OBJECT

public:
    using OnSelect = std::function<void(ServerNodePtr)>;

    explicit NodePickerSheet(OnSelect onSelect, QWidget* parent = nullptr);

    // Opens the sheet over the window of `anchor`; completes when it has closed.
    static QCoro::Task<> open(QWidget* anchor, OnSelect onSelect);

    void loadNodes(bool force = false);
    const ServerNodeList& nodes() const { return nodes_; }
    ServerNodeList visibleNodes() const;
    bool loading() const { return loading_; }
    // The border opacity of every card now.
    qreal borderOpacity() const;
    // The cards made, in list order: those in view and a few beyond, not one per node.
    QList<QWidget*> cards() const;
    // The card of the `index`-th listed node, scrolled into view.
    QWidget* showCard(int index);
    // What the body shows when there is no list.
    QString emptyText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuild();
    void choose(ServerNodePtr node);

    OnSelect onSelect_;
    std::shared_ptr<SubscriptionService> service_;
    ServerNodeList nodes_;
    ServerNodeList shown_;
    bool loading_ = true;
    bool failed_ = false;
    // What the failed load met, where it is worth saying.
    std::optional<QString> failureReason_;
    QString query_;
    LoopController* breathing_;
    StyledLabel* title_;
    IconButton* refresh_;
    QStackedWidget* body_;
    VelorLoader* loader_;
    StyledLabel* empty_;
    QScrollArea* scroll_;
    kit::RecyclingRows* rows_;
};
