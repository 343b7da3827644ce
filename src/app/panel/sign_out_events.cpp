#include "panel/sign_out_events.h"

#include "core/service_slot.h"

SignOutEvents& SignOutEvents::instance()
{
    return ServiceSlot<SignOutEvents>::get("SignOutEvents");
}
