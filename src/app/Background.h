#pragma once

#include "model/SettingsStore.h"
#include "platform/WorkerPool.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <type_traits>

namespace burrow::Background {

// Runs work (a keyring call, ssh-keygen) on a worker thread of workerPool() and waits for its result in a local
// event loop, so the windows keep painting while a flow that needs the answer waits for it. User
// input waits too: nobody can press OK twice meanwhile.
template <typename Work> auto wait(Work work) -> std::invoke_result_t<Work>
{
    using Result = std::invoke_result_t<Work>;
    QFuture<Result> future = QtConcurrent::run(&workerPool(), std::move(work));
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<Result> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if constexpr (!std::is_void_v<Result>)
        return future.result();
}

// Waits, as wait() does, until every change made to the store so far is on disk; returns why the
// write failed, or nothing.
inline QString waitForWritten(SettingsStore& store)
{
    QEventLoop loop;
    std::optional<QString> outcome;
    store.whenWritten(&loop, [&](const QString& error) {
        outcome = error;
        loop.quit();
    });
    if (!outcome)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome.value_or(QString());
}

// Runs work on a worker thread and hands its result to done on the main thread, unless context
// is gone by then.
template <typename Work, typename Done> void run(QObject* context, Work work, Done done)
{
    runInBackground(context, std::move(work), std::move(done));
}

} // namespace burrow::Background
