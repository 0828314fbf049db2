#include "WorkerPool.h"

#include <QThreadPool>

namespace burrow {

QThreadPool& workerPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        // Waits, not computation: more threads than cores, so that a few slow calls (each bounded
        // by its deadline) do not hold up the next ones.
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

} // namespace burrow
