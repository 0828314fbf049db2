#pragma once

#include <QByteArrayView>

namespace burrow::Descriptors {

// Writes all of data to the descriptor, again after a signal interrupts it; false with errno set
// when it could not.
bool writeAll(int fd, QByteArrayView data);

} // namespace burrow::Descriptors
