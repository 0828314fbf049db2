#pragma once

class QProcess;

namespace burrow::ChildProcess {

// Sets a child up the way every program Burrow runs needs: in a session of its own (no
// controlling terminal, so ssh never prompts on the terminal Burrow was started from), and
// ended with SIGTERM when Burrow dies, however it dies. standardError: a descriptor to be the
// child's stderr in place of what QProcess set up (the write end of a PipeDrain pipe), or -1.
void configure(QProcess& process, int standardError = -1);

} // namespace burrow::ChildProcess
