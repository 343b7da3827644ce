#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kit {

// A layout on `host` (or one to be added to another, for none) that reaches its edges, with
// `spacing` px between its items: the column or row a card, dialog or page lays its parts in.
QVBoxLayout* flushColumn(QWidget* host, int spacing);
QHBoxLayout* flushRow(QWidget* host, int spacing);

} // namespace kit
