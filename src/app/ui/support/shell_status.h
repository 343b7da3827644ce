#pragma once

// The connection state as the main shell shows it. `connecting` also stands for a disconnect in
// progress. Pages take the state itself and word it where they show it.
enum class ShellStatus { connected, connecting, disconnected, error };
