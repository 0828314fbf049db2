#pragma once

#include <QString>

#include <optional>

namespace burrow {

class Tunnel;

// The names of a tunnel that reach ssh's command line (server, login, proxy server, jump hosts),
// judged by one rule wherever they are: the editor refuses what a launch would refuse.
struct NameProblem
{
    enum class Field { Host, Login, ProxyHost, JumpHosts };

    Field field;
    // What a launch stops with.
    QString stopMessage;
    // What the editor says beside the field: what the value may be.
    QString explanation;
};

std::optional<NameProblem> findNameProblem(const Tunnel& tunnel);

} // namespace burrow
