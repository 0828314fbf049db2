#pragma once

namespace burrow::ResourceLimits {

// Raises the soft limit on open descriptors to the hard limit. Each running tunnel holds a few
// (ssh's output pipes, its process handle); the usual soft limit of 1024 would stop hundreds of
// tunnels short of what the system allows. Returns the soft limit now in force.
long raiseOpenFileLimit();

} // namespace burrow::ResourceLimits
