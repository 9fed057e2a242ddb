#pragma once
// Work handed to a thread pool, awaited as a future on the UI thread. The future is made by a
// plain call and awaited as a named variable (GCC 12 destroys lambda temporaries of a co_await
// expression twice).

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora::async {

template <typename R, typename F> QFuture<R> runOn(QThreadPool& pool, F work) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace velmora::async
