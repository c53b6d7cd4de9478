// The Ethernet update route: the address dialog, the echo check made only on
// loopback (in a namespace of the test's own where echo replies are switched
// off), Netprog.xml and the stand-in of the Ethernet update tool.
#include "MainWinFixture.h"

#include "IcmpEcho.h"
#include "NetNamespace.h"
#include "UBootForm.h"
#include "ULanguage.h"
#include "UOpenConf.h"
#include "UVelunorFirmWareForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <pugixml.hpp>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// Tests the Ethernet route of the Update Device dialog (TFBoot), which is opened from the main
// window. Ethernet_Test extends MainWin_Test: Start_With_Conf opens a configuration whose
// ParGen.xml gives device type 1 and writes a 4096-byte firmware file into MASTER, and
// Update_Device runs a callback on the open dialog. The tests cover the dialog's layout, texts,
// tab order and address entry, and the Netprog.xml written for each update choice, compared leaf
// by leaf with a list built independently here. They also cover bad and silent addresses, an
// unwritable parameter file, the Icmp_Echo methods inside a private network namespace, and how the
// Netprog program reads good and faulty files.
extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// With this Device_Type the dialog is expected to open in its Ethernet form, Form_Type 1, as the
// first test checks.
const char *Ethernet_Par_Gen = "<Par_Gen><Device_Type>1</Device_Type></Par_Gen>";

class Ethernet_Test : public MainWin_Test
{
  protected:
    std::unique_ptr<TFVelunorFirmWare> Start_With_Conf(const std::string &name = "Line1")
    {
        auto w = Start_Window();
        Make_Conf_Folder(name);
        Write_All(Projects() + "/" + name + "/ParGen.xml", Ethernet_Par_Gen);
        EXPECT_TRUE(Open_Configuration(name));
        // The firmware file is 4096 bytes of 0x5A; the Netprog test later expects that size to be
        // reported as "(4096 bytes)".
        Write_All(dir.file("MASTER/Sim40915_K.sim"), std::string(4096, '\x5A'));
        return w;
    }
    // Update Device on the main window, action run on the open dialog, which
    // is then closed by its close box.
    void Update_Device(TFVelunorFirmWare &w, const std::function<void(TFBoot *)> &action)
    {
        Run_Update_Dialog(w, "TFBoot", [&](QDialog *d) { action(static_cast<TFBoot *>(d)); });
    }
    // setText sends no key events, so the dot handling that the first test exercises with keyClick
    // plays no part here.
    static void Set_Boxes(TFBoot *f, std::array<const char *, 4> parts)
    {
        QLineEdit *boxes[] = {f->E_IP1, f->E_IP2, f->E_IP3, f->E_IP4};
        for (int i = 0; i < 4; ++i)
            boxes[i]->setText(parts[i]);
    }
    std::string Netprog_Xml() const { return dir.file("Netprog.xml"); }
};

QStringList Boxes(TFBoot *f)
{
    return {f->E_IP1->text(), f->E_IP2->text(), f->E_IP3->text(), f->E_IP4->text()};
}

// The widgets that Tab visits, from the first address box on.
std::vector<QWidget *> Tab_Chain(TFBoot *f)
{
    std::vector<QWidget *> chain;
    // Walks the focus chain from E_IP1 until it comes back to E_IP1. The cap of 40 entries ends
    // the walk if the chain never returns there. Only visible, enabled widgets that accept Tab
    // focus are kept, so the hidden bands drop out.
    for (QWidget *w = f->E_IP1; chain.size() < 40; w = w->nextInFocusChain()) {
        if (!chain.empty() && w == f->E_IP1)
            break;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.push_back(w);
    }
    return chain;
}

TEST_F(Ethernet_Test, Bands_Texts_Tab_Order_And_The_Remembered_Address)
{
    auto w = Start_With_Conf();
    Update_Device(*w, [&](TFBoot *f) {
        EXPECT_EQ(f->Form_Type, 1);
        EXPECT_EQ(f->size(), QSize(449, 230));
        EXPECT_EQ(f->windowTitle(), "Update Device by Ethernet (UDP)");
        EXPECT_EQ(f->L_SW_Desc->text(), "Update Device Using the Ethernet Port");
        EXPECT_EQ(f->P_IP_Address->geometry(), QRect(0, 69, 449, 49));
        EXPECT_EQ(f->P_Options->geometry(), QRect(0, 118, 449, 72));
        EXPECT_EQ(f->Frame.P_Buttons->geometry(), QRect(0, 190, 449, 40));
        EXPECT_EQ(Boxes(f), QStringList({"192", "168", "2", "205"}));
        EXPECT_EQ(f->CB_Update_Options->count(), 3);
        EXPECT_EQ(f->CB_Update_Options->itemText(1), "Firmware");
        EXPECT_EQ(f->CB_Update_Options->currentIndex(), 0);
        EXPECT_TRUE(f->CB_Update_Option_Read_Back->isChecked());
        EXPECT_EQ(f->E_IP3->toolTip(), "Insert third byte of IP Address");
        EXPECT_EQ(f->Btn_Cancel->toolTip(), "Exit without to do the Update");
        // The bands never shown exist and carry their texts.
        EXPECT_FALSE(f->P_Eth_Search->isVisible());
        EXPECT_FALSE(f->P_Serial->isVisible());
        EXPECT_EQ(f->L_Eth_Search->text(), "List of Devices Find in Network");
        EXPECT_EQ(f->Btn_Search->toolTip(), "Serch Brevant Device in Network");
        EXPECT_EQ(f->SG_Devices->horizontalHeaderItem(1)->text(), "MAC Address");
        EXPECT_EQ(f->CB_Find_All->text(), "Find all Brevant Devices");

        EXPECT_EQ(QApplication::focusWidget(), f->E_IP1);
        std::vector<QWidget *> expected{f->E_IP1,
                                        f->E_IP2,
                                        f->E_IP3,
                                        f->E_IP4,
                                        f->CB_Update_Options,
                                        f->CB_Update_Option_Read_Back,
                                        f->Btn_Cancel,
                                        f->Btn_Update};
        EXPECT_EQ(Tab_Chain(f), expected);

        // Typed with its dots into the first box, an address replaces all
        // four; a dot in the last box is dropped.
        for (char c : std::string("10.1.2.34.5"))
            QTest::keyClick(QApplication::focusWidget(), c);
        // Trace: 10, 1 and 2 fill the first three boxes and 34 goes into E_IP4. The fourth dot is
        // dropped there, and the 5 joins that box, giving 345.
        EXPECT_EQ(Boxes(f), QStringList({"10", "1", "2", "345"}));
        // The dialog is closed by its close box, not by Update, so this choice is never confirmed;
        // the reopen below checks that it does not carry over.
        f->CB_Update_Options->setCurrentIndex(2);
    });

    // A remembered address that is not one leaves the boxes as they were;
    // the list starts at the remembered choice, not at the last selection.
    App.Last_IP_Address = "10.0.0";
    Update_Device(*w, [&](TFBoot *f) {
        EXPECT_EQ(Boxes(f), QStringList({"10", "1", "2", "345"}));
        EXPECT_EQ(f->CB_Update_Options->currentIndex(), 0);
    });
    // Update was never pressed in either dialog, so no message appears and no program starts.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(started_programs.empty());
}

// What Netprog.xml must hold, written out here on its own so a fault in the
// writer cannot hide: path of each element and its text, in document order.
std::vector<std::pair<std::string, std::string>> Expected_Netprog(const std::string &address, int option,
                                                                  bool read_back, const std::string &master,
                                                                  const std::string &conf)
{
    // The top-level elements in their required order. Protections holds a single Protection child,
    // so its path is flattened to Protections/Protection.
    std::vector<std::pair<std::string, std::string>> e{{"Version", "1000"},
                                                       {"Title", "Brevant - RT40915 Ethernet Update"},
                                                       {"IP_Address_Dev", address},
                                                       {"Application_Port", "10000"},
                                                       {"Boot_Port", "2008"},
                                                       {"Boot_Port_Sec", "2007"},
                                                       {"Address_Protection", "0x78000"},
                                                       {"Protections/Protection", "0x915"}};
    // Ope_Read_Back is the only operation field that follows the checkbox.
    const std::string rb = read_back ? "1" : "0";
    // Appends the fields shared by both kinds of operation, in file order. The caller then adds
    // the elements that end each kind.
    auto common = [&](const std::string &file, const char *start, const char *bank, const char *css,
                      const char *css_address) {
        const std::string o = "Operations/Operation/";
        e.insert(e.end(), {{o + "Ope_Protection_Enabled", ""},
                           {o + "Ope_GoToBoot_Before", "0"},
                           {o + "Ope_GoToApp_Before", "0"},
                           {o + "Ope_IP_Address", ""},
                           {o + "Ope_Port", "2008"},
                           {o + "Ope_Port_Sec", "2007"},
                           {o + "Ope_Erase_Memory", "0"},
                           {o + "Ope_FileName", file},
                           {o + "Ope_Start_Address", start},
                           {o + "Ope_Memory_Type", "0"},
                           {o + "Ope_Bank_Type", bank},
                           {o + "Ope_Read_Back", rb},
                           {o + "Ope_Write_CSS", css},
                           {o + "Ope_Address_CSS", css_address},
                           {o + "Ope_Command_CSS", "0x0B"}});
    };
    // Option 0 gives both operations, 1 gives firmware only and 2 gives configuration only. The
    // firmware operation's GoToApp_After is "1" only when it stands alone (option 1). With option
    // 0 the configuration operation follows it and ends with GoToApp_After "1".
    if (option != 2) {
        common(master + "/Sim40915_K.sim", "0x8000", "1", "1", "0x78100");
        e.push_back({"Operations/Operation/Ope_GoToApp_After", option == 1 ? "1" : "0"});
    }
    if (option != 1) {
        common(conf + "/bin/bank_K.bin", "0x68000", "2", "0", "0x50100");
        e.insert(e.end(), {{"Operations/Operation/Ope_Write_Internal_Data", "0"},
                           {"Operations/Operation/Ope_WID_Address", "0x78200"},
                           {"Operations/Operation/Ope_WID_Command", "0x0B"},
                           {"Operations/Operation/Ope_WID_Data", "0x00, 0x00, 0x00, 0x01"},
                           {"Operations/Operation/Ope_GoToApp_After", "1"}});
    }
    return e;
}

// Every element without element children, as path below the root and text.
void Leaves(pugi::xml_node node, const std::string &prefix,
            std::vector<std::pair<std::string, std::string>> &out)
{
    // Only element nodes are visited, so text and comment nodes are skipped. Recursion happens
    // only into elements that have element children.
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        std::string path = prefix + c.name();
        if (c.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            Leaves(c, path + "/", out);
        else
            out.push_back({path, c.text().get()});
        // The list holds only paths and texts, so without this check an attribute would go unseen.
        EXPECT_TRUE(c.attributes().empty()) << path;
    }
}

TEST_F(Ethernet_Test, Netprog_Xml_For_Each_Choice_After_An_Answered_Echo)
{
    struct Case {
        int option;
        bool read_back;
    };
    // Each of the three update choices runs with read back both on and off.
    const Case cases[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
    // The configuration name contains a space, and the expected bank path must keep it as is.
    auto w = Start_With_Conf("Plant A");
    for (const Case &c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + (c.read_back ? " read back" : ""));
        // State is reset before each case, so the recorded start, the file and the saved address
        // all belong to that case alone. Last_IP_Address is set to a different address so that the
        // check below shows it was overwritten.
        started_programs.clear();
        fs::remove(Netprog_Xml());
        App.Last_IP_Address = "10.9.8.7";
        int ping_res = -1;
        Update_Device(*w, [&](TFBoot *f) {
            Set_Boxes(f, {"127", "0", "00", "1"});
            f->CB_Update_Options->setCurrentIndex(c.option);
            f->CB_Update_Option_Read_Back->setChecked(c.read_back);
            QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
            ping_res = f->ping_res;
        });
        ASSERT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        // A ping_res of 1 is the result after loopback answered the echo.
        EXPECT_EQ(ping_res, 1);
        EXPECT_EQ(App.Last_IP_Address, "127.0.00.1");
        EXPECT_EQ(App.Eth_Update_Option, c.option);
        EXPECT_EQ(App.Eth_Update_Read_Back, c.read_back);
        // The program started is Netprog from the program folder.
        EXPECT_EQ(started_programs, std::vector<std::string>{dir.file("Netprog")});

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(Netprog_Xml().c_str()));
        ASSERT_STREQ(doc.document_element().name(), "Netprog");
        std::vector<std::pair<std::string, std::string>> found;
        Leaves(doc.document_element(), "", found);
        EXPECT_EQ(found, Expected_Netprog("127.0.00.1", c.option, c.read_back, dir.file("MASTER"),
                                          Projects() + "/Plant A"));
        // Both operations flatten to the same paths, so the number of Operation elements is
        // checked separately: 2 for option 0 and 1 otherwise.
        EXPECT_EQ(std::distance(doc.document_element().child("Operations").children("Operation").begin(),
                                doc.document_element().child("Operations").children("Operation").end()),
                  c.option == 0 ? 2 : 1);
    }
}

TEST_F(Ethernet_Test, A_Failed_Echo_Changes_Nothing)
{
    auto w = Start_With_Conf();
    // The file's content is "previous", so any rewrite would show up.
    Write_All(Netprog_Xml(), "previous");
    // These saved choices differ from the index 2 chosen below, so a save would be seen.
    App.Eth_Update_Option = 1;
    App.Eth_Update_Read_Back = false;
    auto unchanged = [&] {
        EXPECT_EQ(App.Last_IP_Address, "192.168.2.205");
        EXPECT_EQ(App.Eth_Update_Option, 1);
        EXPECT_FALSE(App.Eth_Update_Read_Back);
        EXPECT_EQ(Read_All(Netprog_Xml()), "previous");
        EXPECT_TRUE(started_programs.empty());
    };

    // Not an address: told at once, without attempts.
    auto start = Clock::now();
    Update_Device(*w, [&](TFBoot *f) {
        // "x" is not a number. The result is ping_res 0, and the error must appear in under 4 s.
        Set_Boxes(f, {"127", "0", "0", "x"});
        f->CB_Update_Options->setCurrentIndex(2);
        QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
        EXPECT_EQ(f->ping_res, 0);
    });
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(messages, QStringList{"Error!!! Check the Ip Address"});
    unchanged();

    // An address that does not answer: attempts for about five seconds.
    Own_Net_Namespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "no silent address without a network namespace of our own: " << ns.why();
    ASSERT_TRUE(ns.Set("ipv4/icmp_echo_ignore_all", "1"));
    messages.clear();
    start = Clock::now();
    Update_Device(*w, [&](TFBoot *f) {
        Set_Boxes(f, {"127", "0", "0", "1"});
        QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
        // A ping_res of 2 is the result after no reply; at least 4.5 s must have passed before it
        // comes.
        EXPECT_EQ(f->ping_res, 2);
    });
    EXPECT_GE(Clock::now() - start, 4500ms) << "gave up before the attempts were over";
    EXPECT_EQ(messages, QStringList{"Device Not Found!"});
    unchanged();
}

TEST_F(Ethernet_Test, A_Parameter_File_That_Cannot_Be_Written_Is_Reported_And_Nothing_Starts)
{
    auto w = Start_With_Conf();
    // A folder in the file's place: the rename over it fails, for root too.
    fs::create_directories(Netprog_Xml() + "/keep");
    Update_Device(*w, [&](TFBoot *f) {
        Set_Boxes(f, {"127", "0", "0", "1"});
        QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
    });
    ASSERT_EQ(messages.size(), 1);
    // The single message must name the file and say that the program was not started.
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(Netprog_Xml()))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("not started")) << messages[0].toStdString();
    EXPECT_TRUE(started_programs.empty());
    EXPECT_TRUE(fs::is_directory(Netprog_Xml() + "/keep"));
    // The address typed in the dialog is still saved, even though the file could not be written.
    EXPECT_EQ(App.Last_IP_Address, "127.0.0.1");
    // No file whose name contains "Netprog.xml.tmp" may be left in the folder.
    for (const auto &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("Netprog.xml.tmp"), std::string::npos) << e.path();
}

TEST(IcmpEcho, Each_Method_Gets_A_Reply_From_Loopback_And_None_Where_Replies_Are_Off)
{
    Own_Net_Namespace ns;
    if (!ns.ok())
        GTEST_SKIP() << ns.why();
    // Ping sockets for every group, in this namespace only.
    ns.Set("ipv4/ping_group_range", "0 2147483647");
    const std::pair<Echo_Method, const char *> methods[] = {{Echo_Method::Raw_Socket, "raw socket"},
                                                            {Echo_Method::Ping_Socket, "ping socket"},
                                                            {Echo_Method::Ping_Program, "ping program"}};
    for (const auto &[method, name] : methods) {
        SCOPED_TRACE(name);
        // Each Icmp_Echo is given a single method, so each method is tried on its own.
        Icmp_Echo echo({method});
        // Replies are switched back on before each method, since the previous round switched them
        // off.
        ns.Set("ipv4/icmp_echo_ignore_all", "0");
        Echo_Result r = echo.Send("127.0.0.1", "127.0.0.1", 0, 2000ms);
        // A method reported as Unavailable is skipped with its detail printed instead of failing
        // the test.
        if (r.outcome == Echo_Outcome::Unavailable) {
            std::cout << "[ SKIPPED  ] " << name << ": " << r.detail << "\n";
            continue;
        }
        EXPECT_EQ(r.outcome, Echo_Outcome::Reply) << r.detail;
        EXPECT_GT(r.bytes, 0u);
        // The byte count of 9 is checked only for the two socket methods.
        if (method != Echo_Method::Ping_Program)
            EXPECT_EQ(r.bytes, 9u) << "the data came back";

        ns.Set("ipv4/icmp_echo_ignore_all", "1");
        // With replies ignored, the result must be No_Reply within 400 ms.
        r = echo.Send("127.0.0.1", "x", 1, 400ms);
        EXPECT_EQ(r.outcome, Echo_Outcome::No_Reply) << r.detail;
    }
    Icmp_Echo echo;
    // A default Icmp_Echo must reject each of these as Bad_Address: the empty string, three parts,
    // five parts, letters, a leading dash, and an octet above 255.
    for (const char *bad : {"", "127.0.0", "127.0.0.1.5", "a.b.c.d", "-c.1.2.3", "1.2.3.256"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(echo.Send(bad, bad, 0, 400ms).outcome, Echo_Outcome::Bad_Address);
    }
}

// Runs program with its output into the files until done(output) holds or
// 30 s have passed, then ends it (as closing its window would).
void Run_Until(const std::string &program, const std::string &out, const std::string &err,
               const std::function<bool()> &done)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Here stdout and stderr go to separate files, so the output and the errors can be checked
    // apart.
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    // Inside a void function ASSERT_EQ returns from it, so the wait below never runs if the spawn
    // failed.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    auto end = Clock::now() + 30s;
    // done is checked every 20 ms for at most 30 s. The program then gets SIGTERM either way, and
    // waitpid reaps it.
    while (!done() && Clock::now() < end)
        std::this_thread::sleep_for(20ms);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The stand-in copied into its own folder, reading the Netprog.xml there.
std::string Install_Netprog(const std::string &folder)
{
    fs::create_directories(folder);
    std::string target = folder + "/Netprog";
    // overwrite_existing lets a second install into the same folder succeed.
    fs::copy_file(std::string(BIN_DIR) + "/Netprog", target, fs::copy_options::overwrite_existing);
    return target;
}

TEST_F(Ethernet_Test, The_Stand_In_Reads_What_The_Dialog_Wrote)
{
    Scoped_Program_Starter real_starter(nullptr);
    auto w = Start_With_Conf();
    // Netprog in the program folder starts the stand-in from a folder of its
    // own, where Netprog.xml links to the program folder's, with its output kept.
    Install_Netprog(dir.file("netprog"));
    // Through this link, the program in netprog/ reads the Netprog.xml that the dialog writes into
    // the program folder.
    fs::create_symlink("../Netprog.xml", dir.file("netprog/Netprog.xml"));
    // The script writes its own pid and then uses exec, which keeps that pid. The pid file
    // therefore names the copied program that the timer later kills.
    Write_All(dir.file("Netprog"),
              "#!/bin/sh\nd=$(dirname \"$0\")\necho $$ > \"$d/netprog.pid\"\n"
              "exec \"$d/netprog/Netprog\" > \"$d/netprog.out\" 2> \"$d/netprog.err\"\n");
    chmod(dir.file("Netprog").c_str(), 0755);

    // The stand-in keeps its window open; close it once it has listed the operations.
    QTimer closer;
    // The timer fires from the Qt event loop, so it keeps polling every 50 ms while Update_Device
    // is running the dialog.
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (fs::exists(dir.file("netprog.out")) &&
            Read_All(dir.file("netprog.out")).find("Nothing was sent") != std::string::npos) {
            kill(std::stoi(Read_All(dir.file("netprog.pid"))), SIGTERM);
            closer.stop();
        }
    });
    closer.start();
    Update_Device(*w, [&](TFBoot *f) {
        Set_Boxes(f, {"127", "0", "0", "1"});
        QTest::mouseClick(f->Btn_Update, Qt::LeftButton);
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    const std::string out = Read_All(dir.file("netprog.out"));
    EXPECT_NE(out.find("Device 127.0.0.1, boot ports 2008 and 2007, protection 0x915"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Operation 1: write firmware " + dir.file("MASTER/Sim40915_K.sim") +
                       " (4096 bytes) at 0x8000"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("Operation 2: write configuration " + Projects() + "/Line1/bin/bank_K.bin (2048 bytes)"),
        std::string::npos)
        << out;
    // Error reports start with "Netprog:", as the next test shows, so stderr must not contain that
    // prefix.
    EXPECT_EQ(Read_All(dir.file("netprog.err")).find("Netprog:"), std::string::npos);
}

TEST(NetprogStandIn, Says_What_Is_Wrong_With_A_File_It_Cannot_Use)
{
    TempDir dir;
    const std::string program = Install_Netprog(dir.path());
    Write_All(dir.file("fw.sim"), "firmware");
    // Builds a complete file that would be usable. The protection value, the first operation's
    // file and any extra elements placed before Address_Protection can be changed.
    auto file = [&](const std::string &protection, const std::string &first_operation_file,
                    const std::string &extra_top) {
        return "<Netprog><Version>1000</Version><Title>Brevant - RT40915 Ethernet Update</Title>"
               "<IP_Address_Dev>127.0.0.1</IP_Address_Dev><Application_Port>10000</Application_Port>"
               "<Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec>" +
               extra_top + "<Address_Protection>0x78000</Address_Protection><Protections><Protection>" +
               protection +
               "</Protection></Protections><Operations><Operation><Ope_Protection_Enabled/>"
               "<Ope_GoToBoot_Before>0</Ope_GoToBoot_Before><Ope_GoToApp_Before>0</Ope_GoToApp_Before>"
               "<Ope_IP_Address/><Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec>"
               "<Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>" +
               first_operation_file +
               "</Ope_FileName><Ope_Start_Address>0x8000</Ope_Start_Address><Ope_Memory_Type>0</"
               "Ope_Memory_Type>"
               "<Ope_Bank_Type>1</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>1</"
               "Ope_Write_CSS>"
               "<Ope_Address_CSS>0x78100</Ope_Address_CSS><Ope_Command_CSS>0x0B</Ope_Command_CSS>"
               "<Ope_GoToApp_After>1</Ope_GoToApp_After></Operation></Operations></Netprog>";
    };
    struct Case {
        const char *name;
        std::string xml;
        std::string says; // on standard error; empty: usable
    };
    // In "element added", Extra follows the six elements from Version to Boot_Port_Sec, which
    // makes it element 7.
    const Case cases[] = {
        {"usable", file("0x915", dir.file("fw.sim"), ""), ""},
        {"no file", "", "missing or not a regular file"},
        {"cut short", file("0x915", dir.file("fw.sim"), "").substr(0, 200), "not well-formed XML"},
        {"other protection", file("0x123", dir.file("fw.sim"), ""), "only devices with protection 0x915"},
        {"firmware missing", file("0x915", dir.file("gone.sim"), ""),
         dir.file("gone.sim") + ", which is not a file"},
        {"element added", file("0x915", dir.file("fw.sim"), "<Extra/>"), "element 7 is Extra, expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.file("Netprog.xml"));
        // The "no file" case leaves Netprog.xml absent after the remove above.
        if (std::string(c.name) != "no file")
            Write_All(dir.file("Netprog.xml"), c.xml);
        const std::string out = dir.file("out"), err = dir.file("err");
        // Waits until either the success line appears on stdout or an error with the "Netprog:"
        // prefix appears on stderr.
        Run_Until(program, out, err, [&] {
            return fs::exists(out) && fs::exists(err) &&
                   (Read_All(out).find("Nothing was sent") != std::string::npos ||
                    Read_All(err).find("Netprog:") != std::string::npos);
        });
        if (c.says.empty()) {
            // fw.sim holds "firmware", which is 8 bytes, hence "(8 bytes)".
            EXPECT_NE(Read_All(out).find("Operation 1: write firmware " + dir.file("fw.sim") + " (8 bytes)"),
                      std::string::npos);
            EXPECT_EQ(Read_All(err).find("Netprog:"), std::string::npos) << Read_All(err);
        } else {
            EXPECT_NE(Read_All(err).find(c.says), std::string::npos) << Read_All(err);
            // On an error the program must write nothing to stdout.
            EXPECT_EQ(Read_All(out), "");
        }
    }
}

} // namespace
