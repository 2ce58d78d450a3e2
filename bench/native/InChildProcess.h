#pragma once

// Runs a measurement in a fresh child process, so that what earlier measurements
// left on the heap or in the resident size does not count.

#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

// The child's result, copied back byte for byte; false when the child gave none.
template <typename Result, typename Measure> bool InChildProcess(Measure measure, Result& result)
{
    static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
    int channel[2];
    if (pipe(channel) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        const Result measured = measure();
        const ssize_t written = write(channel[1], &measured, sizeof measured);
        _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
    }
    close(channel[1]);
    const bool received = read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return received;
}
