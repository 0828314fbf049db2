// Makes the engine, as every Burrow does at start, and ends after the given milliseconds: the
// reliability test runs it many times to catch a crash of a thread the engine started that is
// still running at exit.
//   short_lived_engine [MS]

#include "engine/TunnelEngine.h"

#include <QCoreApplication>
#include <QThread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    burrow::TunnelEngine engine;
    if (argc > 1)
        QThread::usleep(static_cast<unsigned long>(QByteArray(argv[1]).toInt()) * 1000);
    return 0;
}
