/*
 * Reads the configuration folders below Projects_Dir into a sorted list, matches the open
 * configuration against it ignoring case, and applies the dialog's choice to App. The dialog calls
 * Load_Existing_Configuration, then Preselected_Index with Open_Conf_Folder_Name, and on OK
 * Open_Configuration. Open_Configuration rewrites both Active_Conf fields and then runs Set_Files.
 */
#include "UOpenConf.h"

#include "ULanguage.h"

#include <QString>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

std::vector<std::string> Load_Existing_Configuration(const std::string &projects_dir)
{
    std::vector<std::string> names;
    auto close_dir = [](DIR *d) { ::closedir(d); };
    // The unique_ptr closes the directory on every return path; a null from opendir is never
    // passed to closedir, because unique_ptr skips its deleter for null.
    std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(projects_dir.c_str()), close_dir);
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // Hidden entries, "." and ".." included, are not configurations.
        if (name.empty() || name[0] == '.')
            continue;
        struct stat st {
        };
        // stat follows links, so a link to a folder is listed; a broken link fails stat and is
        // skipped.
        if (::stat((projects_dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace
{

// Folder names are bytes. Decoding bytes that are not UTF-8 would make
// different names look alike, so such a name only equals itself.
bool Same_Ignoring_Case(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    // If the bytes do not survive the round trip through QString, the name is not UTF-8, and only
    // the exact match above can succeed.
    if (qa.toStdString() != a || qb.toStdString() != b)
        return false;
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

} // namespace

int Search_Open_Conf(const std::vector<std::string> &SL, const std::string &name)
{
    for (size_t i = 0; i < SL.size(); ++i)
        if (Same_Ignoring_Case(SL[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string Open_Conf_Folder_Name()
{
    const std::string prefix = App.Projects_Dir + "/";
    // At least one character must follow the prefix: with Projects_Dir "/p", the dir "/p/" gives
    // "" and "/p/A" gives "A".
    if (App.Active_Conf_Dir.size() <= prefix.size() ||
        App.Active_Conf_Dir.compare(0, prefix.size(), prefix) != 0)
        return "";
    return App.Active_Conf_Dir.substr(prefix.size());
}

int Preselected_Index(const std::vector<std::string> &SL, const std::string &open_name)
{
    int found = Search_Open_Conf(SL, open_name);
    if (found >= 0)
        return found;
    // The open configuration was not found (or none is open), so the first name is chosen.
    return SL.empty() ? -1 : 0;
}

bool Open_Configuration(const std::string &Name_Conf)
{
    App.Active_Conf_Name = Name_Conf;
    App.Active_Conf_Dir = Name_Conf.empty() ? std::string() : App.Projects_Dir + "/" + Name_Conf;
    Set_Files();
    // An empty name clears Active_Conf_Dir, which makes the result false.
    return !App.Active_Conf_Dir.empty();
}
