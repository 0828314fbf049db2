// ssh's standard error, in reads of arbitrary sizes: the first byte of the input chooses them.
#include "engine/SshOutputStateMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    burrow::SshOutputStateMachine machine;
    bool connected = false;
    for (size_t at = 1; at < size; at += step) {
        const size_t n = std::min(step, size - at);
        const auto result =
            machine.feed(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)), connected);
        for (const auto& e : result.events)
            connected = connected || e.kind == burrow::SshOutputStateMachine::Event::Connected;
    }
    (void)machine.finish(connected);
    return 0;
}
