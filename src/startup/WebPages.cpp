/*
 * Opens web addresses and the console's own help pages through the platform shell, and tells the
 * operator the location when that fails. Both launch functions go through ShellOpen, which filters
 * the address first. A failure can show at once in the result or later through the callback, and
 * both lead to the same message.
 */
#include "startup/WebPages.h"

#include "core/PublicDec.h"
#include "platform/Platform.h"

#include <QFileInfo>
#include <QUrl>

namespace tv {

namespace {

// Callers test for a result below 33, so success must stay at 33 or above and failure below it.
constexpr long kOpened = 33;
constexpr long kNoAssociation = 31;

QString site() {
    // Trailing slashes are removed because the page paths appended below start with one.
    QString s = MakerSiteAddress().trimmed();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// A page of the console's own help folder: a local file inside the program folder's Help/.
bool IsOwnHelpPage(const QUrl& url) {
    if (!url.isLocalFile())
        return false;
    // Canonical paths resolve ".." and symbolic links before the comparison, and are empty for
    // something that does not exist. The added slash keeps a sibling such as "HelpOld" from
    // matching "Help".
    const QString help = QFileInfo(platform().programFolder + QStringLiteral("Help")).canonicalFilePath();
    const QString page = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !help.isEmpty() && !page.isEmpty() && page.startsWith(help + QLatin1Char('/')) && QFileInfo(page).isFile();
}

} // namespace

long ShellOpen(const QString& address, std::function<void()> failedLater) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    // A refused address returns without calling failedLater, so the caller has to act on the
    // result.
    if (!url.isValid() || !(web || IsOwnHelpPage(url)))
        return kNoAssociation;
    Shell* shell = platform().shell.get();
    return shell && shell->openUrl(url, std::move(failedLater)) ? kOpened : kNoAssociation;
}

namespace {

void TellUnableToLaunch(const QString& location) {
    prompts().message(QStringLiteral("Unable to Launch Browser") + QStringLiteral("\r\n\r\n") +
                          QStringLiteral("Please manually launch your browser to the following location:") +
                          QStringLiteral("\r\n") + location,
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
}

} // namespace

void LaunchWebAddress(const QString& address) {
    // The callback holds its own copy of the address, since it may run after this function has
    // returned.
    if (ShellOpen(address, [address] { TellUnableToLaunch(address); }) < 33)
        TellUnableToLaunch(address);
}

void LaunchHelpPage(const QString& path) {
    // Full encoding lets the path pass the strict parsing in ShellOpen: a blank becomes "%20". The
    // message shows the plain path instead.
    if (ShellOpen(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), [path] { TellUnableToLaunch(path); }) < 33)
        TellUnableToLaunch(path);
}

QString DownloadPageAddress() {
    return site() + QStringLiteral("/d/sdwn.htm");
}

QString LanguagePageAddress() {
    return site() + QStringLiteral("/TV/Languages.htm");
}

} // namespace tv
