#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <type_traits>

namespace burrow {

// The threads for work that waits on something outside Burrow (the Secret Service, ssh-keygen).
// Not Qt's global pool: Qt paints with that one, and a keyring that hangs would freeze the windows.
QThreadPool& workerPool();

// An object of the main thread that lives as long as the process: results of background work are
// posted to it, so that they never reach an object that is being destroyed.
QObject& mainThreadDispatcher();

// Runs work on workerPool(); done gets its result on the main thread, unless context is gone by
// then (a window closed, Burrow quitting): late answers are dropped, never delivered to a dead object.
template <typename Work, typename Done> void runInBackground(QObject* context, Work work, Done done)
{
    QObject* dispatcher = &mainThreadDispatcher();
    QPointer<QObject> guard(context);
    workerPool().start([dispatcher, guard, work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            QMetaObject::invokeMethod(
                dispatcher,
                [guard, done = std::move(done)]() mutable {
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        } else {
            auto result = work();
            QMetaObject::invokeMethod(
                dispatcher,
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(result);
                },
                Qt::QueuedConnection);
        }
    });
}

} // namespace burrow
