#pragma once

#include <QString>

namespace burrow {

// A new random UUID as 36 upper-case characters, 8-4-4-4-12 hexadecimal digits with hyphens.
QString newUUIDString();

} // namespace burrow
