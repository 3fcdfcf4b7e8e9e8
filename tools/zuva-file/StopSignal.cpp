#include "tools/zuva-file/StopSignal.h"

#include <signal.h>

#include <csignal>

namespace zuva::tools {

namespace {
volatile std::sig_atomic_t received = 0;
void onSignal(int signal) { received = signal; }
}  // namespace

void StopSignal::install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignal::requested() { return received != 0; }

int StopSignal::exitStatus() { return 128 + (received != 0 ? static_cast<int>(received) : SIGTERM); }

const char* StopSignal::name() { return received == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace zuva::tools
