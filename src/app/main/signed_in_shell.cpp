#include "main/signed_in_shell.h"

#include "main/root_shell.h"

// The main shell lives with the shell's services (tray, quitting), so the page is made here.
QWidget* createSignedInShell(std::function<void()> onLogout)
{
    return new RootShell(std::move(onLogout));
}
