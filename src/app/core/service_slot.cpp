#include "core/service_slot.h"

#include <QtGlobal>

namespace serviceslot {

void missing(const char* name)
{
    qFatal("%s::instance() was asked for while no AppRoot exists: build the root first", name);
}

} // namespace serviceslot
