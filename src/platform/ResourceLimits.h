#pragma once

namespace burrow::ResourceLimits {

// Raises the soft limit on open descriptors to the hard limit. Each running tunnel holds a few
// (ssh's output pipes, its process handle); the usual soft limit of 1024 would stop hundreds of
// tunnels short of what the system allows. Returns the soft limit now in force.
long raiseOpenFileLimit();
// The soft limit on open descriptors in force, or -1 when there is none.
long openFileLimit();

// Buffers of a megabyte and more (a settings document, an imported file, the reply to a list of
// 100,000 tunnels) are given back to the system when freed. The C library's own rule raises that
// bound to the largest buffer freed so far, after which such buffers stay in the heap, and the
// records made meanwhile keep its pages from being trimmed.
void returnLargeBuffersAtOnce();

} // namespace burrow::ResourceLimits
