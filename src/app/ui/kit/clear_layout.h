#pragma once

class QLayout;

namespace kit {

// Empties `layout` for a rebuild: its widgets are deleted, and so are the layouts inside it with
// their widgets.
void clearLayout(QLayout* layout);

} // namespace kit
