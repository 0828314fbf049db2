#pragma once

class QProcess;

namespace burrow::ChildProcess {

// Sets a child up the way every program Burrow runs needs: in a session of its own (no
// controlling terminal, so ssh never prompts on the terminal Burrow was started from), and
// ended with SIGTERM when Burrow dies, however it dies.
void configure(QProcess& process);

} // namespace burrow::ChildProcess
