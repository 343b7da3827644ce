#include "platform/web_view.h"

// The interface's signals are compiled here, so a library that links this file alone has them.
#include "moc_web_view.cpp"
