#include "WorkerPool.h"

#include "Keyring.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace burrow {

namespace {

// Runs as the application object goes, before main returns: no worker may still be inside
// OpenSSL or libsecret when the process's exit handlers run.
void finishWorkers()
{
    workerPool().waitForDone();
    Keyring::shutdown();
}

} // namespace

QThreadPool& workerPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        // Waits, not computation: more threads than cores, so that a few slow calls (each bounded
        // by its deadline) do not hold up the next ones.
        p->setMaxThreadCount(16);
        if (QCoreApplication::instance())
            qAddPostRoutine(finishWorkers);
        return p;
    }();
    return *pool;
}

QObject& mainThreadDispatcher()
{
    // Never destroyed: a worker may post to it while the application is going away.
    static QObject* const dispatcher = [] {
        auto* o = new QObject;
        if (QCoreApplication::instance())
            o->moveToThread(QCoreApplication::instance()->thread());
        return o;
    }();
    return *dispatcher;
}

} // namespace burrow
