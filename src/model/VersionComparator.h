#pragma once

#include <QString>

namespace burrow::VersionComparator {

// Dotted versions compared by their first three numbers ("14.06" equals "14.6.0"); true when a is
// greater than b.
bool isVersionGreaterThan(const QString& a, const QString& b);

} // namespace burrow::VersionComparator
