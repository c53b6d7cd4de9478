/*
 * Opens web addresses through one function-local opener: while a Scoped_Url_Opener lives, its
 * function receives the address, and otherwise the desktop handler does.
 */
#include "UWebLinkForm.h"

#include <QDesktopServices>

#include <utility>

namespace
{

Url_Opener &Installed_Opener()
{
    static Url_Opener opener;
    return opener;
}

} // namespace

void Open_Web_Link(const QUrl &url)
{
    if (Installed_Opener()) {
        Installed_Opener()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

Scoped_Url_Opener::Scoped_Url_Opener(Url_Opener opener)
    : Scoped_Override(Installed_Opener(), std::move(opener))
{
}
