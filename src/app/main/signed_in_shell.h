#pragma once

#include <functional>

class QWidget;

// The one place that makes the page shown while someone is signed in (the sign-in gate's shell
// factory). `onLogout` is the gate's sign-out handler: the page clears the stored sign-in, then
// calls it.
QWidget* createSignedInShell(std::function<void()> onLogout);
