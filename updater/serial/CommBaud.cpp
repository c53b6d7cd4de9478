// Exact line speeds through the kernel's termios2. Kept apart from
// CommTermios.cpp because the kernel's termios headers clash with the C
// library's <termios.h>.
#include "CommTermios.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace term
{

int Set_Exact_Speed(int fd, unsigned baud)
{
    termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    t.c_cflag &= ~(CBAUD | CIBAUD); // input baud 0: input follows output
    t.c_cflag |= BOTHER;
    t.c_ospeed = baud;
    t.c_ispeed = baud;
    return ioctl(fd, TCSETS2, &t) != 0 ? errno : 0;
}

int Get_Speed(int fd, unsigned &input, unsigned &output)
{
    termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    input = t.c_ispeed;
    output = t.c_ospeed;
    return 0;
}

} // namespace term
