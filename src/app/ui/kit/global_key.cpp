/*
 * Keeps both keys as function-local statics, each constructed on its function's first call.
 */
#include "ui/kit/global_key.h"

#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar_host.h"

GlobalKey<Navigator>& velorNavigatorKey()
{
    static GlobalKey<Navigator> key;
    return key;
}

GlobalKey<SnackBarHost>& velorScaffoldMessengerKey()
{
    static GlobalKey<SnackBarHost> key;
    return key;
}
