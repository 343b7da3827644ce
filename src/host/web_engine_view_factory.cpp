#include "web_engine_view_factory.h"

#include <QWebEngineView>

QWidget* WebEngineViewFactory::createView(QWidget* parent)
{
    return new QWebEngineView(parent);
}
