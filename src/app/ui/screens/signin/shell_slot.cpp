/*
 * Makes the signed-in page without a parent; the caller must own it.
 */
#include "ui/screens/signin/shell_slot.h"

#include "ui/screens/signin/placeholder_shell.h"

QWidget* createSignedInShell(std::function<void()> onLogout)
{
    return new PlaceholderShell(std::move(onLogout));
}
