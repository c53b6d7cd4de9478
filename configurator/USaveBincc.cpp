#include "USaveBincc.h"

#include "AtomicFile.h"
#include "IntRule.h"
#include "UParGen.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>

namespace
{

// Layout of bank_K.bin: offsets of the fields taken from ParGen.xml.
constexpr size_t K_IP_Address = 40;
constexpr size_t K_Subnet_Mask = 44;
constexpr size_t K_Gateway = 48;
constexpr size_t K_Serial_Baud = 496;
constexpr size_t K_MBus_Baud = 512;
constexpr size_t K_Serial_Parity = 520;
constexpr size_t K_MBus_Parity = 524;
constexpr size_t K_Checksum = 2044;

// Baud rate written when an index lies outside its list.
constexpr uint32_t Fallback_Baud = 2400;

// Defaults for elements that are absent or not integers (the file exists).
constexpr int32_t Default_Baud_Index = 3;
constexpr int32_t Default_Parity_Index = 1;
constexpr std::array<int32_t, 4> Default_IP = {192, 168, 0, 10};
constexpr std::array<int32_t, 4> Default_Mask = {255, 255, 255, 0};
constexpr std::array<int32_t, 4> Default_Gateway = {192, 168, 0, 1};
constexpr std::array<uint8_t, 4> No_Gateway = {255, 255, 255, 255};

using Block = std::array<uint8_t, 2048>;

void Put_U8s(Block &b, size_t offset, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t v : bytes)
        b[offset++] = v;
}

void Put_U16(Block &b, size_t offset, uint16_t v)
{
    b[offset] = static_cast<uint8_t>(v);
    b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void Put_U32(Block &b, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The block as it stands when ParGen.xml is missing (checksum not yet set).
// These values differ from the per-element defaults on purpose: both sets
// belong to the device's format.
Block Initial_Block()
{
    Block b{};
    Put_U32(b, 0, 250000);
    Put_U32(b, 4, 250000);
    Put_U32(b, 8, 9600);
    Put_U8s(b, K_IP_Address, {192, 168, 2, 205});
    Put_U8s(b, K_Subnet_Mask, {255, 255, 255, 0});
    Put_U8s(b, K_Gateway, {255, 255, 255, 255});
    Put_U16(b, 52, 10000);
    Put_U16(b, 54, 10001);
    Put_U16(b, 56, 10001);
    Put_U32(b, K_Serial_Baud, 9600);
    Put_U32(b, K_MBus_Baud, 2400);
    b[K_Serial_Parity] = 0;
    b[K_MBus_Parity] = 2;
    for (size_t i = 526; i < 532; ++i)
        b[i] = 1;
    for (size_t i = 532; i < 540; ++i)
        b[i] = 8;
    return b;
}

template <size_t N> uint32_t Baud_Of(const std::array<int32_t, N> &list, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= N)
        return Fallback_Baud;
    return static_cast<uint32_t>(list[static_cast<size_t>(index)]);
}

// The device numbers EVEN and ODD the other way round from the parity list.
uint8_t Parity_Code(int32_t index)
{
    switch (index) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return static_cast<uint8_t>(index);
    }
}

uint32_t Checksum(const Block &b)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < K_Checksum; ++i)
        sum += b[i];
    return sum;
}

class Reader
{
  public:
    explicit Reader(const pugi::xml_document &doc) : doc_(doc) {}
    int32_t Int(std::string_view name, int32_t def) const
    {
        std::optional<std::string> text = Find_Par_Gen_Item(doc_, name);
        return text ? Str_To_Int_Def(*text, def) : def;
    }
    // Four address parts name1..name4, each the low 8 bits of its integer.
    void Octets(Block &b, size_t offset, std::string_view name, const std::array<int32_t, 4> &def) const
    {
        for (size_t i = 0; i < 4; ++i) {
            std::string part = std::string(name) + std::to_string(i + 1);
            b[offset + i] = static_cast<uint8_t>(Int(part, def[i]));
        }
    }

  private:
    const pugi::xml_document &doc_;
};

} // namespace

Bank_Images Build_Bank_Images(const std::string &pargen_file)
{
    Bank_Images images;
    Block &k = images.bank_K;
    k = Initial_Block();
    images.bank = {3, 1, 3, 1, 0};

    pugi::xml_document doc;
    if (Load_Par_Gen_Document(pargen_file, doc)) {
        Reader r(doc);
        int32_t serial_baud = r.Int("Serial_Baudrate", Default_Baud_Index);
        int32_t serial_parity = r.Int("Serial_Parity", Default_Parity_Index);
        int32_t mbus_baud = r.Int("MBusSlave_Baudrate", Default_Baud_Index);
        int32_t mbus_parity = r.Int("MBusSlave_Parity", Default_Parity_Index);

        images.bank = {static_cast<uint8_t>(serial_baud), static_cast<uint8_t>(serial_parity),
                       static_cast<uint8_t>(mbus_baud), static_cast<uint8_t>(mbus_parity), 0};

        Put_U32(k, K_Serial_Baud, Baud_Of(Serial_Baud_List, serial_baud));
        k[K_Serial_Parity] = Parity_Code(serial_parity);
        Put_U32(k, K_MBus_Baud, Baud_Of(MBus_Baud_List, mbus_baud));
        k[K_MBus_Parity] = Parity_Code(mbus_parity);
        r.Octets(k, K_IP_Address, "Eth_IP_Address", Default_IP);
        r.Octets(k, K_Subnet_Mask, "Eth_SM_Address", Default_Mask);
        r.Octets(k, K_Gateway, "Eth_GAT_Address", Default_Gateway);
        if (Find_Par_Gen_Item(doc, "Eth_Enable_GAT") != "1")
            std::memcpy(&k[K_Gateway], No_Gateway.data(), No_Gateway.size());
    }

    Put_U32(k, K_Checksum, Checksum(k));
    return images;
}

void Write_Bank_Files(const Bank_Images &images, const std::string &conf_dir)
{
    const std::string bin_dir = conf_dir + "/bin";
    // Only the bin folder is made: a vanished configuration folder is an error,
    // not something to recreate silently.
    if (::mkdir(bin_dir.c_str(), 0777) != 0 && errno != EEXIST) {
        int err = errno;
        throw File_Error(bin_dir, bin_dir + ": cannot create folder: " + std::strerror(err));
    }

    // Each file is attempted even when the other fails; the first failure is
    // reported so the caller never goes on with stale images unawares.
    std::exception_ptr first_error;
    auto write = [&](const std::string &path, const uint8_t *data, size_t size) {
        try {
            Write_File_Atomic(path, std::string(reinterpret_cast<const char *>(data), size));
        } catch (const File_Error &) {
            if (!first_error)
                first_error = std::current_exception();
        }
    };
    write(bin_dir + "/bank.bin", images.bank.data(), images.bank.size());
    write(bin_dir + "/bank_K.bin", images.bank_K.data(), images.bank_K.size());
    if (first_error)
        std::rethrow_exception(first_error);
}
