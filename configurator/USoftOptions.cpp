/*
 * Builds the server links from an environment setting, asks the web server through libcurl for its
 * latest version and compares it with Own_Version, and supplies the window-free rules of the
 * language pages. Check_Version makes one easy handle per call and collects the reply into a
 * size-capped buffer through Collect. Another thread can stop it through the Abandoned progress
 * callback. The trimmed body then goes through Conv_Version. The language helpers list the
 * language files of a folder, cut file names down to language names, split the list into pages of
 * six slots and pick each language's flag picture.
 */
#include "USoftOptions.h"

#include "IntRule.h"
#include "RegularFile.h"
#include "ULanguage.h"

#include <QString>

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <mutex>

namespace
{

// The server name goes before this path and Version_Query_Code after it, so the query key ends the
// URL unescaped.
constexpr const char *Version_Query_Path = "/home/download/GetversionSW.asp?nomesw=";
constexpr const char *Accept_Header =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char *User_Agent = "Mozilla/3.0 (compatible; Indy Library)";

// Blanks and control characters, as trimmed at both ends of a reply.
bool Is_Trimmed(char c)
{
    // Every byte up to and including the blank counts, so tabs, CR and LF around a reply line are
    // trimmed too; the unsigned cast keeps bytes above 127 from counting as control characters.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && Is_Trimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && Is_Trimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only ASCII a to z change, byte by byte, so the comparison with the fixed reply text does not
// depend on the locale.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Reply bytes gathered by Collect; limit is the most that text may ever hold, taken from
// max_body_bytes.
struct Body {
    std::string text;
    std::size_t limit;
};

size_t Collect(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<Body *>(user);
    size_t n = size * count;
    // The test comes before appending, so text never exceeds limit: with a limit of 16384, a
    // 16000-byte body followed by a 500-byte chunk stops the transfer.
    if (body->text.size() + n > body->limit)
        return 0; // aborts the transfer with a write error
    body->text.append(data, n);
    return n;
}

// Progress callback: a non-zero answer makes curl give up the transfer.
int Abandoned(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // user is the abandon pointer passed as CURLOPT_XFERINFODATA; it is only read, never written.
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

void Init_Curl_Once()
{
    static std::once_flag once;
    // curl_global_init must not run in several threads at once, so call_once has the first check,
    // from whatever thread, do it exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whether a reply body names a version newer than Own_Version.
bool Is_Newer_Version_Reply(std::string_view body)
{
    std::string_view r = Trim(body);
    // An empty reply, or the literal zero version in any letter case, never counts as newer.
    if (r.empty() || Upper(r) == "VER. 0.000")
        return false;
    int own = Conv_Version(Own_Version);
    int remote = Conv_Version(r);
    // A side that does not parse gives false, so an unreadable reply never reports an update; own
    // 1101 against a reply of "Ver. 1.102" (1102) gives true.
    return own != -1 && remote != -1 && remote > own;
}

} // namespace

std::string Web_Server_Host()
{
    const char *env = std::getenv("VELUNOR_SERVER");
    // An empty variable counts as unset, so the build's default is used.
    return env && *env ? std::string(env) : std::string(VELUNOR_DEFAULT_SERVER);
}

std::string Web_Base_Url()
{
    return "http://" + Web_Server_Host();
}

std::string Download_Page_Url()
{
    return Web_Base_Url() + "/Home/download/download.asp#GW40915";
}

std::string Home_Page_Url()
{
    return Web_Base_Url() + "/HOME/default.asp?frompg=RT40915";
}

int Conv_Version(std::string_view Ver_str)
{
    // Only the first blank matters: "VER. 1.101" leaves "1.101", and a text without a blank is
    // taken whole.
    size_t blank = Ver_str.find(' ');
    std::string_view t = Trim(blank == std::string_view::npos ? Ver_str : Ver_str.substr(blank + 1));
    if (t.size() < 5)
        return -1;
    // The second character (normally the point) is skipped unchecked.
    std::string digits{t[0], t[2], t[3], t[4]};
    // For "1.101" the digits are "1101" and the result 1101; -1 is the default passed for a text
    // that gives no integer.
    return Str_To_Int_Def(digits, -1);
}

bool Check_Version(const Version_Query_Settings &settings)
{
    Init_Curl_Once();
    // The handle and the header list are both owned by unique_ptr, so every early return below
    // frees them; the list, declared later, is released first.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return false;
    curl_slist *headers = curl_slist_append(nullptr, Accept_Header);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);
    if (!headers)
        return false;

    std::string url = "http://" + settings.server + Version_Query_Path + Version_Query_Code;
    Body body{{}, settings.max_body_bytes};
    CURL *h = curl.get();
    // The chain stops at the first option that fails, leaving set_up false; allowing only http and
    // not following redirects keeps the query on this server and scheme.
    bool set_up = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_USERAGENT, User_Agent) == CURLE_OK &&
                  // No cookie engine is started, so nothing is kept or sent back.
                  // An empty proxy also overrides the *_proxy environment variables.
                  curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                   static_cast<long>(settings.connect_timeout_ms.count())) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                                   static_cast<long>(settings.total_timeout_ms.count())) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                   static_cast<curl_off_t>(settings.max_body_bytes)) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    // Progress callbacks are off by default in curl, so they are switched on only when an abandon
    // flag is given.
    if (set_up && settings.abandon)
        set_up = curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Abandoned) == CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_XFERINFODATA, settings.abandon) == CURLE_OK;
    if (!set_up)
        return false;
    CURLcode result = curl_easy_perform(h);
    // Checked before the result, so an abandoned query is false even when the transfer had already
    // completed.
    if (settings.abandon && settings.abandon->load()) {
        // Cleanup would otherwise wait for a name look-up still under way.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
        return false;
    }
    if (result != CURLE_OK)
        return false;

    long status = 0;
    // status stays 0 when no response arrived; only 2xx replies are read.
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status > 299)
        return false;
    return Is_Newer_Version_Reply(body.text);
}

std::vector<std::string> Create_Lang_List(const std::string &language_dir)
{
    std::vector<std::string> names;
    auto close_dir = [](DIR *d) { ::closedir(d); };
    // closedir runs on every return once opendir has succeeded.
    std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(language_dir.c_str()), close_dir);
    if (!dir)
        return names;
    const std::string_view ext = Lng_Extension;
    while (const dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // Hidden names and names not ending in Lng_Extension are skipped; the size test keeps
        // compare from starting before the name.
        if (name.empty() || name[0] == '.' || name.size() < ext.size() ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        // The full path is tested, so folders or other entries named like language files are left
        // out.
        if (Is_Regular_File(language_dir + "/" + name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
        // Names equal but for case fall back to byte order, which gives a strict order, so the
        // result does not depend on readdir order.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

std::string Lang_Name_Of(const std::string &file_name)
{
    // Names shorter than 4 characters give an empty name rather than throwing.
    return file_name.substr(0, file_name.size() >= 4 ? file_name.size() - 4 : 0);
}

TLang_Page Lang_Page(int count, int num_page)
{
    TLang_Page page;
    // Rounds up: 13 languages give (13 + 5) / 6 = 3 pages.
    page.Pages = (count + Lang_Slots_Per_Page - 1) / Lang_Slots_Per_Page;
    page.Prev_Shown = num_page != 1;
    page.Next_Shown = num_page != page.Pages;
    // Page 3 of 13 languages gives First 12 and Shown_Slots clamp(1, 0, 6) = 1.
    page.First = (num_page - 1) * Lang_Slots_Per_Page;
    page.Shown_Slots = std::clamp(count - page.First, 0, Lang_Slots_Per_Page);
    return page;
}

int Turn_Lang_Page(int show_page, int pages, bool forward)
{
    // Forward stops at the last page and back stops at page 1: with 3 pages, page 3 forward stays
    // 3.
    if (forward)
        return pages >= show_page + 1 ? show_page + 1 : show_page;
    return show_page >= 2 ? show_page - 1 : show_page;
}

std::string Flag_Picture_File(const std::string &language_dir, const std::string &name)
{
    std::string own = language_dir + "/" + name + ".bmp";
    if (Is_Regular_File(own))
        return own;
    std::string fallback = language_dir + "/" + Default_Flag_File;
    // An empty string tells the caller that no picture exists.
    return Is_Regular_File(fallback) ? fallback : std::string();
}
