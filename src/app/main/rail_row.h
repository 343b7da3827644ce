#pragma once

#include "ui/theme/app_icons.h"

#include <span>

class AppLocalizations;
class QString;
class QWidget;
class RootShell;

// The main shell's tab pages, in rail order (the tab rows below, top to bottom).
enum class ShellTab { connection, plans, account };

// One entry of the main shell's rail and what it stands for. A tab row makes the page that the
// shell's stack shows while the row is selected, on the row's first visit, and keeps it; an action
// row runs on every press (opens a page above the shell, a sheet or a dialog). Each is given the
// shell it sits in.
struct RailRow {
    const char* key;
    AppIcon icon;
    QString (*label)(const AppLocalizations*);
    QWidget* (*makeTab)(RootShell& shell) = nullptr;
    void (*run)(RootShell& shell) = nullptr;

    bool tab() const { return makeTab != nullptr; }
};

// The rail, top to bottom: the one list of the shell's pages and actions.
std::span<const RailRow> railRows();
