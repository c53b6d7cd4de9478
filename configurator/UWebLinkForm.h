#pragma once
// The one way the configurator opens a web address, with a seam so that tests
// record the address instead of starting a browser.
#include "ScopedOverride.h"

#include <QUrl>

#include <functional>

using Url_Opener = std::function<void(const QUrl &url)>;

// Opens url with the desktop's default handler (QDesktopServices::openUrl).
void Open_Web_Link(const QUrl &url);

// Replaces the opener for as long as the object lives; scopes nest and the
// previous opener comes back on destruction. Main thread only.
class Scoped_Url_Opener : public Scoped_Override<Url_Opener>
{
  public:
    explicit Scoped_Url_Opener(Url_Opener opener);
};
