#pragma once
// Pages of the maker's web site, opened in the desktop's browser.
#include <QString>
#include <functional>

namespace tv {

// Opens the address in the browser and returns the result in the shell's convention: above 32 when it was
// opened, 31 (no association) when it was not. Only http and https addresses and the pages of the program
// folder's own Help/ are opened: the address comes from a setting, and anything else (another local file, a
// program) is not the browser's to open.
// An opener that gives up only later calls failedLater then.
long ShellOpen(const QString& address, std::function<void()> failedLater = {});
// Opens the address and tells the operator, with the full address, when that fails: at once, or when the
// desktop's opener gives up later.
void LaunchWebAddress(const QString& address);
// Opens a page of the program folder's help (a file path) the same way; the message names the path.
void LaunchHelpPage(const QString& path);

// The download page and the language request page below MakerSiteAddress.
QString DownloadPageAddress();
QString LanguagePageAddress();

} // namespace tv
