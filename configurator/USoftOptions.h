#pragma once
// The version check and the window-free part of the Software Options dialog:
// the list of language files and its pages.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The running configurator's version, compared with the one the web server names.
inline constexpr const char *Own_Version = "1.101";
// Sent as the query key nomesw of the version query.
inline constexpr const char *Version_Query_Code = "RT40915";

// host or host:port of the maker's web server: the environment variable
// VELUNOR_SERVER when it is set and not empty, else the build's default.
std::string Web_Server_Host();
// "http://" + Web_Server_Host(), without a trailing "/"; the base of every link.
std::string Web_Base_Url();
// The download page that the "new version" links open.
std::string Download_Page_Url();
// The maker's home page, marked as visited from this software.
std::string Home_Page_Url();

// The version number of a reply such as "VER. 1.101": the text after the first
// blank (or the whole text), trimmed, must have at least 5 characters; its
// characters 1, 3, 4 and 5 read by the integer rule give the number (1101).
// -1 when the text gives no number.
int Conv_Version(std::string_view Ver_str);

// How one version query is made. The defaults bound a query on a slow or
// silent server; tests shorten them further.
struct Version_Query_Settings {
    std::string server = Web_Server_Host(); // host or host:port
    std::chrono::milliseconds connect_timeout_ms{4000};
    std::chrono::milliseconds total_timeout_ms{8000};
    std::size_t max_body_bytes = 16 * 1024;
    // When set, the query gives up (false) within about a second of *abandon
    // becoming true, so a closing program need not wait for the time-outs.
    // Owned by the caller; must outlive the call.
    const std::atomic<bool> *abandon = nullptr;
};

// Asks the web server for the latest published version (HTTP/1.0 GET, no
// cookies, no proxy, redirects not followed) and answers whether it is newer
// than Own_Version. Every failure (network, HTTP status other than 2xx,
// time-out, a body too long or not of the form "VER. d.ddd") is false.
// Blocks the calling thread for at most the total time-out.
bool Check_Version(const Version_Query_Settings &settings = {});

// ---- Language pages ----------------------------------------------------------

inline constexpr int Lang_Slots_Per_Page = 6;
inline constexpr const char *Default_Flag_File = "DefaultFlag.bmp";

// File names (".lng" kept) of the language files in language_dir: regular
// files or links to them whose names end in ".lng", hidden names (starting
// with ".") left out; sorted without regard to letter case, names equal but
// for case in byte order. A folder that cannot be listed gives an empty list.
std::vector<std::string> Create_Lang_List(const std::string &language_dir);

// The language of a list entry: the file name without its last 4 characters.
std::string Lang_Name_Of(const std::string &file_name);

// What page num_page (from 1) of a list of count languages shows.
struct TLang_Page {
    int Pages = 0; // (count + 5) div 6; 0 for an empty list
    bool Prev_Shown = false;
    bool Next_Shown = false;
    int First = 0;       // list index of slot 1
    int Shown_Slots = 0; // slots 1 .. Shown_Slots are shown, 0 to 6
};
TLang_Page Lang_Page(int count, int num_page);

// Show_Page after Btn_Next (forward) or Btn_Prev: one page on while there is
// one, one page back down to page 1; otherwise unchanged.
int Turn_Lang_Page(int show_page, int pages, bool forward);

// The flag picture of a language: language_dir + "/" + name + ".bmp" when it
// is a regular file, else language_dir + "/DefaultFlag.bmp" when that is,
// else "" (no picture).
std::string Flag_Picture_File(const std::string &language_dir, const std::string &name);
