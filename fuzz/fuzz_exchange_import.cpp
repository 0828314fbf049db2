// An exchange file a user imports: read, then classified against a list.
#include "model/TunnelExchange.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read =
        burrow::TunnelExchange::read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QList<burrow::Tunnel> list;
    burrow::TunnelExchange::classify(list, read.tunnels);
    burrow::TunnelExchange::classify(list, read.tunnels); // the second time everything exists
    for (const burrow::Tunnel& t : list)
        (void)burrow::TunnelExchange::exportText({t});
    return 0;
}
