#include "app/QtDispatcher.h"

#include <QMetaObject>

#include <cstdio>
#include <utility>

namespace zuva::app {

QtDispatcher::QtDispatcher(ErrorHandler onLoopError)
    : onLoopError_(std::move(onLoopError)),
      queue_([this] { QMetaObject::invokeMethod(&context_, [this] { serveFromLoop(); }, Qt::QueuedConnection); }) {}

void QtDispatcher::runOnMainThread(const std::function<void()>& task) { queue_.runOnMainThread(task); }

void QtDispatcher::servePending(std::chrono::milliseconds maxWait) { queue_.servePending(maxWait); }

void QtDispatcher::serveFromLoop() {
    // Every hand-off posts one wake-up, so one that an error leaves waiting here is
    // served by a wake-up still to come.
    try {
        queue_.servePending(std::chrono::milliseconds(0));
    } catch (...) {
        if (onLoopError_) {
            onLoopError_(std::current_exception());
            return;
        }
        try {
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zuva-logger: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "zuva-logger: unknown error in a serial notification\n");
        }
    }
}

}  // namespace zuva::app
