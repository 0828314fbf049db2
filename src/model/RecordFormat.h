#pragma once

#include <QLatin1StringView>

namespace burrow::RecordFormat {

// Every stored record carries the version of its stored form.
inline constexpr QLatin1StringView versionKey{"_version"};
inline constexpr int version = 0;

} // namespace burrow::RecordFormat
