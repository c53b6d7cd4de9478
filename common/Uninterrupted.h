#pragma once
#include <cerrno>

// Runs a system call again while a signal interrupts it (EINTR) and returns
// its last result; errno is that of the last call. The one place where both
// programs handle EINTR: every read, write, open and wait goes through it.
template <typename Call> auto Uninterrupted(Call call)
{
    for (;;) {
        auto r = call();
        if (r >= 0 || errno != EINTR)
            return r;
    }
}
