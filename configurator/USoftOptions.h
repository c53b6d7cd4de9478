#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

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

// How one version query is made. The defaults keep the blocked window's wait
// short; tests shorten them further.
struct Version_Query_Settings {
    std::string server = Web_Server_Host(); // host or host:port
    std::chrono::milliseconds connect_timeout_ms{4000};
    std::chrono::milliseconds total_timeout_ms{8000};
    std::size_t max_body_bytes = 16 * 1024;
};

// Asks the web server for the latest published version (HTTP/1.0 GET, no
// cookies, no proxy, redirects not followed) and answers whether it is newer
// than Own_Version. Every failure (network, HTTP status other than 2xx,
// time-out, a body too long or not of the form "VER. d.ddd") is false.
// Blocks the calling thread for at most the total time-out.
bool Check_Version(const Version_Query_Settings &settings = {});
