/*
 * Turns a failure cause into the exception's message and decides whether the line itself was lost.
 */
#include "BytePort.h"

#include <cerrno>
#include <cstring>

bool Failure_Cause::Line_Lost() const
{
    return hung_up || code == EIO || code == ENXIO || code == ENODEV;
}

std::string Failure_Cause::Words() const
{
    // A code of zero or less means there is no errno to describe.
    std::string words =
        code <= 0 ? text : text + " (" + std::strerror(code) + ", error " + std::to_string(code) + ")";
    return detail.empty() ? words : words + ": " + detail;
}

Port_Failure::Port_Failure(Failure_Cause cause) : std::runtime_error(cause.Words()), cause_(std::move(cause))
{
}
