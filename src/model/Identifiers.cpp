/*
 * Makes identifiers from Qt's random UUIDs, in upper case and without braces.
 */
#include "Identifiers.h"

#include <QUuid>

namespace burrow {

QString newUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace burrow
