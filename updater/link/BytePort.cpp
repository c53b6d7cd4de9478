#include "BytePort.h"

#include <cerrno>
#include <cstring>

bool Failure_Cause::Line_Lost() const
{
    return hung_up || code == EIO || code == ENXIO || code == ENODEV;
}

std::string Failure_Cause::Words() const
{
    if (code <= 0)
        return text;
    return text + " (" + std::strerror(code) + ", error " + std::to_string(code) + ")";
}

Port_Failure::Port_Failure(Failure_Cause cause) : std::runtime_error(cause.Words()), cause_(std::move(cause))
{
}
