/*
 * Holds one process-wide instance, created on first call, that carries signals between windows.
 */
#include "AppNotifications.h"

namespace burrow {

AppNotifications& AppNotifications::instance()
{
    static AppNotifications notifications;
    return notifications;
}

} // namespace burrow
