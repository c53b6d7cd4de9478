/*
 * Gathers facts about a serial device, and reasons why opening it fails, from /dev, /sys and
 * /proc. Port_Facts_Of resolves links, sorts the device by its path and name, and reads USB
 * identifiers from sysfs and the stable name from /dev/serial/by-id. Diagnose_Open opens the port
 * with the updater's flags, tries an exclusive flock and closes it again. Failures go to
 * Explain_Open_Failure, which maps errno to a kind and looks up either the owning group or the
 * holders, first from /proc/locks and then from each process's open descriptors.
 */
#include "PortInfo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string.
std::string First_Line(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Starts_With(const std::string &text, const char *prefix)
{
    // rfind starting at position 0 can only match at the start.
    return text.rfind(prefix, 0) == 0;
}

// The USB device above a tty in sysfs: the nearest folder that has idVendor.
void Read_Usb_Facts(const std::string &tty_name, Port_Facts &facts)
{
    // Walks up from the resolved device folder toward the root. If no folder has idVendor, or
    // resolving fails, the USB fields stay empty.
    std::error_code ec;
    fs::path dir = fs::canonical("/sys/class/tty/" + tty_name + "/device", ec);
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec))
            continue;
        facts.vendor_id = First_Line(dir / "idVendor");
        facts.product_id = First_Line(dir / "idProduct");
        facts.manufacturer = First_Line(dir / "manufacturer");
        facts.product = First_Line(dir / "product");
        facts.serial = First_Line(dir / "serial");
        return;
    }
}

std::string By_Id_Name(const std::string &device)
{
    std::error_code ec;
    // If /dev/serial/by-id does not exist, ec is set, the loop runs zero times and the result is
    // empty.
    for (const fs::directory_entry &e : fs::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code ec2;
        if (fs::canonical(e.path(), ec2) == device && !ec2)
            return e.path().filename().string();
    }
    return {};
}

// Falls back to the numeric gid when the group has no entry; gives an empty string when stat
// fails.
std::string Group_Of(const std::string &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (const group *g = ::getgrgid(st.st_gid))
        return g->gr_name;
    return std::to_string(st.st_gid);
}

} // namespace

Port_Facts Port_Facts_Of(const std::string &path)
{
    Port_Facts facts;
    std::error_code ec;
    // canonical fails for a missing path or a dangling link, and the facts keep kind Missing with
    // an empty device.
    fs::path device = fs::canonical(path, ec);
    if (ec)
        return facts;
    facts.device = device.string();
    const std::string name = device.filename().string();
    // Pseudo-terminals are recognised by their resolved path, all other kinds by the file name
    // alone.
    if (Starts_With(facts.device, "/dev/pts/")) {
        facts.kind = Port_Kind::Pseudo_Terminal;
    } else if (Starts_With(name, "ttyUSB") || Starts_With(name, "ttyACM")) {
        facts.kind = Port_Kind::Usb;
        Read_Usb_Facts(name, facts);
    } else if (Starts_With(name, "ttyS") || Starts_With(name, "ttyAMA") || Starts_With(name, "ttymxc")) {
        facts.kind = Port_Kind::Built_In;
    } else {
        facts.kind = Port_Kind::Other;
    }
    facts.by_id = By_Id_Name(facts.device);
    return facts;
}

std::vector<Port_Holder> Port_Holders(const std::string &path)
{
    std::vector<Port_Holder> holders;
    std::error_code ec;
    const fs::path device = fs::canonical(path, ec);
    if (ec)
        return holders;
    // This process and non-numeric /proc entries are skipped. The fd folders of processes this
    // user may not read fail to list, and ec2 simply ends their loop.
    const std::string self = std::to_string(::getpid());
    for (const fs::directory_entry &p : fs::directory_iterator("/proc", ec)) {
        const std::string pid = p.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::error_code ec2;
        for (const fs::directory_entry &fd : fs::directory_iterator(p.path() / "fd", ec2)) {
            std::error_code ec3;
            // The loop breaks after the first matching descriptor, so each process is named at
            // most once.
            if (fs::read_symlink(fd.path(), ec3) == device && !ec3) {
                holders.push_back({static_cast<pid_t>(std::stol(pid)), First_Line(p.path() / "comm")});
                break;
            }
        }
    }
    return holders;
}

// The processes holding a lock on path, from /proc/locks (lines such as
// "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF").
std::vector<Port_Holder> Lock_Holders(const std::string &path)
{
    std::vector<Port_Holder> holders;
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return holders;
    char id[64];
    // Matches the "major:minor:inode" field of /proc/locks, with device numbers in two-digit hex
    // and the inode in decimal. For example, device 0:25 with inode 3 gives "00:19:3".
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        // A lock outlives the process that took it when the file stays open
        // elsewhere: only living processes are named.
        std::error_code ec;
        // A line counts only if its sixth field is this file and its pid is all digits with a
        // living /proc entry.
        if (fields >> number >> kind >> mode >> access >> pid >> file && file == id &&
            pid.find_first_not_of("0123456789") == std::string::npos && fs::exists("/proc/" + pid, ec))
            holders.push_back({static_cast<pid_t>(std::stol(pid)), First_Line("/proc/" + pid + "/comm")});
    }
    return holders;
}

Open_Problem Explain_Open_Failure(const std::string &path, int error)
{
    Open_Problem p;
    p.error = error;
    switch (error) {
    case EACCES:
    case EPERM:
        p.kind = Open_Problem_Kind::No_Access;
        p.group = Group_Of(path);
        break;
    case EBUSY:
    case EWOULDBLOCK:
        p.kind = Open_Problem_Kind::Held;
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        p.kind = Open_Problem_Kind::Missing;
        break;
    default:
        p.kind = Open_Problem_Kind::Other;
        break;
    }
    // Whoever holds the lock is the one in the way; else everyone who has it open.
    if (p.kind == Open_Problem_Kind::Held)
        p.holders = Lock_Holders(path);
    if ((p.kind == Open_Problem_Kind::Held || p.kind == Open_Problem_Kind::Other) && p.holders.empty())
        p.holders = Port_Holders(path);
    return p;
}

Open_Problem Diagnose_Open(const std::string &path)
{
    // The same flags as the port component, and never a setting changed.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Explain_Open_Failure(path, errno);
    // The updater takes the port with an exclusive lock; one held elsewhere
    // means another program has it.
    int error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(fd);
    // A default Open_Problem has kind None.
    if (error == 0)
        return {};
    return Explain_Open_Failure(path, error);
}
