/*
 * Brings a serial port back after the system reports it lost in the middle of a run. PortLost
 * keeps the port name and the time of loss, stops the no-response timer, releases the port and
 * arms the retry timer. Each RetryTimerTimer tick reopens the port once it is listed again and
 * rearms the timer on failure. On success, resume logs the gap, resumes acquisition and restarts
 * the no-response timer if it was running at the loss. waiting_ ties these together: only a loss
 * in data mode sets it, and resume, EndWait or a tick that finds the run ended clear it.
 */
#include "acquisition/PortReconnect.h"

#include <cstring>
#include <exception>

#include "acquisition/PortGap.h"

namespace zuva::acquisition {

PortReconnect::PortReconnect(Acquisition& acquisition, ReopenablePort& port, RetryTimer* retryTimer,
                             NoResponseTimer& noResponseTimer, recording::LogSink& log, const recording::Clock& clock)
    : acquisition_(acquisition),
      port_(port),
      retryTimer_(retryTimer),
      noResponseTimer_(noResponseTimer),
      log_(log),
      clock_(clock),
      listFaults_(log_),
      openFaults_(log_) {}

void PortReconnect::PortLost(int systemCode) {
    const std::string name = port_.PortName();
    // The system's own words beside the number (English whatever the locale, so that
    // the line reads the same in every log and can be looked up).
    const char* meaning = ::strerrordesc_np(systemCode);
    const std::string lost = "ComPort lost: " + name + " (system error " + std::to_string(systemCode) +
                             (meaning != nullptr ? std::string(": ") + meaning : std::string()) + ")";
    // A second loss while already waiting is only logged and released; the name, the time of loss
    // and the remembered timer state stay those of the first loss.
    const bool inRun = acquisition_.DataMode() && !waiting_;
    if (inRun) {
        waiting_ = true;
        name_ = name;
        lostAt_ = clock_.now();
        noResponseWasActive_ = noResponseTimer_.isActive();
        listFaults_.recovered();
        openFaults_.recovered();
    }
    log_.addlogfile(inRun ? lost + "; reconnecting" : lost, recording::Severity::Error);
    if (inRun) {
        try {
            noResponseTimer_.stop();
        } catch (...) {
        }
    }
    try {
        port_.ReleasePort();
    } catch (...) {
        log_.addlogfile("Error: ComPort not closed: " + currentErrorText(std::current_exception()), recording::Severity::Error);
    }
    // Without a retry timer nothing reopens the port, and the wait lasts until EndWait.
    if (inRun && retryTimer_ != nullptr) retryTimer_->start(kRetryIntervalMs);
}

void PortReconnect::RetryTimerTimer() {
    if (!waiting_) return;
    if (!acquisition_.DataMode()) {
        // The run ended without Stop passing by here: nothing to bring back.
        waiting_ = false;
        return;
    }
    if (!tryReopen()) {
        if (retryTimer_ != nullptr) retryTimer_->start(kRetryIntervalMs);
        return;
    }
    resume();
}

bool PortReconnect::tryReopen() {
    bool listed = false;
    try {
        listed = port_.PortListed();
        listFaults_.recovered();
    } catch (...) {
        listFaults_.failed("Error: port list not read: " + currentErrorText(std::current_exception()));
        return false;
    }
    if (!listed) return false;
    try {
        port_.ReopenPort();
    } catch (...) {
        openFaults_.failed("Error: ComPort not reopened: " + name_ + ": " + currentErrorText(std::current_exception()));
        return false;
    }
    openFaults_.recovered();
    return true;
}

void PortReconnect::resume() {
    waiting_ = false;
    log_.addlogfile("ComPort reconnected: " + name_ + "; " + PortGap(lostAt_, clock_.now()).text("back"));
    try {
        acquisition_.ResumeAfterGap();
    } catch (...) {
        log_.addlogfile("Error: control byte not sent: " + currentErrorText(std::current_exception()), recording::Severity::Error);
    }
    if (noResponseWasActive_) {
        try {
            noResponseTimer_.start();
        } catch (...) {
        }
    }
}

// Returns true only when a wait was given up, after logging the gap through PortGap.
bool PortReconnect::EndWait() {
    if (!waiting_) return false;
    waiting_ = false;
    if (retryTimer_ != nullptr) {
        try {
            retryTimer_->stop();
        } catch (...) {
        }
    }
    log_.addlogfile("ComPort not reconnected: " + name_ + "; " + PortGap(lostAt_, clock_.now()).text("given up"), recording::Severity::Error);
    return true;
}

}  // namespace zuva::acquisition
