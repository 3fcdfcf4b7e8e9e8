#pragma once

// A full disk made real for one piece of test code: `body` runs in a forked child
// whose files may not grow beyond `bytes` (RLIMIT_FSIZE, which holds for root as
// well; SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of
// killing the child). The result is the child's exit status, body's return value;
// -1 when it did not end normally (a crash or an escaped exception), -2 when no child
// could be made.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace zuva::support {

template <typename Body>
int exitStatusUnderFileSizeLimit(std::uint64_t bytes, Body body) {
    const pid_t child = ::fork();
    if (child < 0) return -2;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(bytes), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lifts the limit again inside the child, so that the same process sees the disk
// with room once more.
inline void liftFileSizeLimit() {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
}

}  // namespace zuva::support
