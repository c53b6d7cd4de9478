/*
 * Builds what the serial dialog passes to the updater and shows about a port. Small helpers
 * compose the firmware and image paths and fill %1 and %2 into entries of the text table.
 * Port_Info_Text resolves the port name and reads what the system knows of the device. A dangling
 * link is named by its final target; otherwise the device description is followed by a line saying
 * why opening fails, when it does.
 */
#include "UBootSer.h"

#include "PortInfo.h"
#include "PortNames.h"
#include "ULanguage.h"

#include <cstring>
#include <filesystem>

namespace
{

std::string Firmware_Path(const std::string &master_dir)
{
    return master_dir + "/" + Serial_Firmware_File_Name;
}

std::string Image_Path(const std::string &active_conf_dir)
{
    // The configuration image, always under bin/bank.bin of the active configuration.
    return active_conf_dir + "/bin/bank.bin";
}

// Text index of the table with %1 and %2 filled in.
std::string Text_With(int index, const std::string &a1, const std::string &a2 = {})
{
    std::string text = Lang_Text(index);
    // %1 is filled in first, then %2; each search resumes after the inserted value, so a value
    // holding its own mark is not replaced again in that pass. Example: "Port %1: %2" with
    // "/dev/ttyS0" and "dialout" gives "Port /dev/ttyS0: dialout".
    for (auto [mark, value] : {std::pair<const char *, const std::string *>{"%1", &a1}, {"%2", &a2}})
        for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value->size())
            text.replace(at, 2, *value);
    return text;
}

std::string Device_Text(const Port_Facts &f)
{
    std::string text = f.device + " - ";
    switch (f.kind) {
    case Port_Kind::Usb: {
        text += Lang_Text(240);
        // A blank joins the two only when both are present: "Maker" and "Cable" give "Maker
        // Cable", and "Maker" alone gives "Maker".
        std::string name =
            f.manufacturer + (f.manufacturer.empty() || f.product.empty() ? "" : " ") + f.product;
        if (!name.empty())
            text += " " + name;
        if (!f.vendor_id.empty())
            text += " (" + f.vendor_id + ":" + f.product_id + ")";
        if (!f.serial.empty())
            text += ", " + Lang_Text(241) + " " + f.serial;
        break;
    }
    case Port_Kind::Built_In:
        text += Lang_Text(238);
        break;
    case Port_Kind::Pseudo_Terminal:
        text += Lang_Text(239);
        break;
    case Port_Kind::Other:
    case Port_Kind::Missing:
        // Cuts off the " - " appended above, leaving only the device name.
        text.resize(f.device.size());
        break;
    }
    // The by-id name is added for every kind, also after a bare device name.
    if (!f.by_id.empty())
        text += ", /dev/serial/by-id/" + f.by_id;
    return text;
}

std::string Problem_Text(const std::string &device, const Open_Problem &p)
{
    switch (p.kind) {
    case Open_Problem_Kind::None:
        // No problem gives an empty text, so Port_Info_Text adds no second line.
        return {};
    case Open_Problem_Kind::No_Access:
        return Text_With(243, device, p.group);
    case Open_Problem_Kind::Missing:
        return Text_With(247, device);
    case Open_Problem_Kind::Held:
    case Open_Problem_Kind::Other:
        if (!p.holders.empty()) {
            std::string who;
            for (const Port_Holder &h : p.holders)
                who += (who.empty() ? "" : ", ") + Lang_Text(245) + " " + std::to_string(h.pid) +
                       (h.name.empty() ? "" : " (" + h.name + ")");
            return Text_With(244, device, who);
        }
        // With no holder known, the reason is the errno text of the failed open.
        return Text_With(246, device, std::strerror(p.error));
    }
    return {};
}

} // namespace

std::vector<std::string> Com_Port_Names(const std::vector<std::string> &port_numbers)
{
    std::vector<std::string> names;
    // Keeps the list's order: {"3", "7"} gives {"COM3", "COM7"}.
    names.reserve(port_numbers.size());
    for (const std::string &n : port_numbers)
        names.push_back("COM" + n);
    return names;
}

std::string Serial_Updater_Program(const std::string &program_dir)
{
    return program_dir + "/" + Serial_Updater_File_Name;
}

std::string Build_Update_Command_Line(const std::string &com_name, const TBoot_Ser_Options &options,
                                      const std::string &master_dir, const std::string &active_conf_dir)
{
    auto code = [](bool checked, const char *on) { return std::string(checked ? on : "NO") + " "; };
    // Each code ends with a blank, so the first quote follows directly. Example: COM3 with
    // firmware on, firmware read-back off and both configuration boxes on gives \\.\COM3 FW NO PW
    // PR "<master>/sim40915.sim" "<conf>/bin/bank.bin".
    return "\\\\.\\" + com_name + " " + code(options.Firmware, "FW") + code(options.Read_Firm, "FR") +
           code(options.Conf, "PW") + code(options.Read_Conf, "PR") + "\"" + Firmware_Path(master_dir) +
           "\" \"" + Image_Path(active_conf_dir) + "\"";
}

std::optional<std::string> Path_Unfit_For_Command_Line(const std::string &master_dir,
                                                       const std::string &active_conf_dir)
{
    // The firmware path is checked before the image path, so that one is reported when both hold a
    // quote.
    for (const std::string &path : {Firmware_Path(master_dir), Image_Path(active_conf_dir)})
        if (path.find('"') != std::string::npos)
            return path;
    return std::nullopt;
}

std::string Port_Info_Text(const std::string &com_name, const std::string &program_dir)
{
    const std::string path = Resolve_Port_Name(com_name, program_dir);
    Port_Facts facts = Port_Facts_Of(path);
    if (facts.kind == Port_Kind::Missing) {
        // A link that points nowhere: name what it points at.
        namespace fs = std::filesystem;
        // An empty resolved path falls back to the name from the list.
        fs::path missing = path.empty() ? fs::path(com_name) : fs::path(path);
        std::error_code ec;
        // Follows the chain of links, at most 40 of them, so a loop of links still ends. A
        // relative target is taken against the link's directory, while an absolute one replaces
        // the path. An error ends the loop, because is_symlink then returns false.
        for (int hops = 0; hops < 40 && fs::is_symlink(missing, ec); ++hops)
            missing = missing.parent_path() / fs::read_symlink(missing, ec);
        // Removes the "." and ".." that joining leaves: "/dev/serial/by-id/../../ttyUSB0" becomes
        // "/dev/ttyUSB0".
        return Text_With(247, missing.lexically_normal().string());
    }
    std::string problem = Problem_Text(facts.device, Diagnose_Open(path));
    return Device_Text(facts) + (problem.empty() ? "" : "\n" + problem);
}

std::string No_Port_Reason()
{
    return Lang_Text(242);
}
