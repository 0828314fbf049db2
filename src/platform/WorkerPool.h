#pragma once

class QThreadPool;

namespace burrow {

// The threads for work that waits on something outside Burrow (the Secret Service, ssh-keygen).
// Not Qt's global pool: Qt paints with that one, and a keyring that hangs would freeze the windows.
QThreadPool& workerPool();

} // namespace burrow
