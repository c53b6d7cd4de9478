/*
 * Asks the port's driver for low-latency delivery and reports the outcome instead of failing. It
 * first tries the serial driver's low-latency flag and trusts only a read-back. Failing that, it
 * opens the adapter's latency_timer file, found under the sysfs tty entry of the device's
 * canonical name, and writes Lowest_Timer_Ms when the timer is higher. Refused carries a text with
 * the errno; Unsupported means neither way exists.
 */
#include "CommLatency.h"

#include "Uninterrupted.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{

// The lowest latency timer in milliseconds; 0 is refused by several drivers.
constexpr int Lowest_Timer_Ms = 1;

enum class Flag_Result { Unsupported, Low, Failed };

Flag_Result Set_Low_Latency_Flag(int fd, int &error)
{
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) {
        error = errno;
        return Flag_Result::Unsupported; // no serial flags at all (ENOTTY on a pseudo-terminal)
    }
    if (info.flags & ASYNC_LOW_LATENCY)
        return Flag_Result::Low;
    info.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &info) != 0) {
        error = errno;
        // ENOTTY or EINVAL on the set means the driver has no such flag, which is not a refusal.
        return error == ENOTTY || error == EINVAL ? Flag_Result::Unsupported : Flag_Result::Failed;
    }
    // Some drivers take the flags and keep their own: believe only what reads back.
    serial_struct check{};
    if (ioctl(fd, TIOCGSERIAL, &check) == 0 && (check.flags & ASYNC_LOW_LATENCY))
        return Flag_Result::Low;
    error = 0;
    return Flag_Result::Unsupported;
}

std::string Timer_Path(const std::string &device_path, const std::string &sysfs_root)
{
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(device_path, ec);
    // canonical follows links to the real device. For example, a link to /dev/ttyUSB0 gives
    // "<sysfs_root>/class/tty/ttyUSB0/device/latency_timer".
    if (ec || !real.has_filename())
        return {};
    return sysfs_root + "/class/tty/" + real.filename().string() + "/device/latency_timer";
}

// The timer's value in ms, -1 when it cannot be read.
int Read_Timer(int fd)
{
    char text[16] = {};
    // Reads at most 15 bytes from offset 0; the zeroed last byte keeps the text terminated.
    ssize_t n = Uninterrupted([&] { return ::pread(fd, text, sizeof text - 1, 0); });
    if (n <= 0)
        return -1;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // strtol stops at the trailing newline, so "16\n" gives 16; text with no digits gives -1.
    return end == text ? -1 : static_cast<int>(v);
}

std::string Words(int error)
{
    return std::string(std::strerror(error)) + ", error " + std::to_string(error);
}

} // namespace

Latency_Outcome Request_Low_Latency(int fd, const std::string &device_path, const std::string &sysfs_root)
{
    int flag_error = 0;
    Flag_Result flag = Set_Low_Latency_Flag(fd, flag_error);
    if (flag == Flag_Result::Low)
        return {Latency_State::Low, {}};

    const std::string path = Timer_Path(device_path, sysfs_root);
    int timer = path.empty() ? -1 : Uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (timer < 0) {
        // With no timer file, a flag the driver actively refused is reported with the flag's
        // errno; otherwise neither way exists.
        if (flag == Flag_Result::Failed)
            return {Latency_State::Refused, "the driver refused low latency (" + Words(flag_error) + ")"};
        return {Latency_State::Unsupported, {}};
    }
    int ms = Read_Timer(timer);
    ::close(timer);
    // A timer of 0 or 1 ms already counts as low.
    if (ms >= 0 && ms <= Lowest_Timer_Ms)
        return {Latency_State::Low, {}};
    std::string was = ms >= 0 ? std::to_string(ms) + " ms" : "its setting";
    // As a shell writes it: sysfs ignores the truncation, a plain file needs it.
    int w = Uninterrupted([&] { return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); });
    // errno is saved at once, before close or any other call can change it.
    int error = errno;
    if (w >= 0) {
        const std::string one = std::to_string(Lowest_Timer_Ms);
        ssize_t n = Uninterrupted([&] { return ::write(w, one.data(), one.size()); });
        error = errno;
        ::close(w);
        // A short write counts as a refusal, just like a failed open.
        if (n == static_cast<ssize_t>(one.size()))
            return {Latency_State::Low, {}};
    }
    return {Latency_State::Refused,
            "the adapter's latency timer stays at " + was + " (" + path + ": " + Words(error) + ")"};
}
