/*
 * Defines the program's shared variables with their starting values and reads the addresses an
 * installation may configure. The variables are plain globals without a lock. Most starting values
 * are repeated in ResetPublicDec, so a changed default has to be changed in both places.
 */
#include "core/PublicDec.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QUrl>

namespace tv {

std::shared_ptr<db::Connection> MainConnection;
std::shared_ptr<db::Connection> StatConnection;
bool DBConnectFailed = false;

QString DBFolder;
QString MachineName;
QString EscapedMachineName;
QString DomainName;
QString PDCName;

bool SyncGroupsAtStartUp = false;
bool PrinterSyncFlag = false;
int32_t DefaultBytesPerPage = 0;
int16_t BytesPerPageSwitch = 0;
int16_t DefaultDateType = 0;
int16_t DefaultStartDaysAgo = 0;
int16_t DefaultEndDaysAgo = 0;
bool NeverSendErrors = false;
// Grey: 12632256 is 192 * 65536 + 192 * 256 + 192, the same 192 for blue, green and red.
int32_t BackgroundColor = 12632256;
int32_t RefreshPrintersFlags = 0;

QString LanguageName = QStringLiteral("English");
bool TranslationActive = false;
int OSVersionCode = 0;
double XPButtonLeftFactor = 0, XPButtonWidthFactor = 0, XPButtonTopFactor = 0, XPButtonHeightFactor = 0;
QString FirstRunMarker;
bool ShowToolbar = true;
int ReportWindows = 0;
bool ColorModesComplete = false;

namespace {
QString installationSetting(const char* name) {
    // A missing settings store, a missing value and a value that is not a string all come back as
    // an empty string, which the callers treat as not configured.
    auto* s = platform().settings.get();
    if (!s)
        return QString();
    RegValue v;
    if (s->queryValue(RegRoot::LocalMachine, kSettingsKey, QString::fromLatin1(name), v) != REG_OK ||
        v.type != RegType::String)
        return QString();
    return v.text;
}
} // namespace

// Without a configured address, the messages and links lead to the console's own pages in the program folder.
QString SupportAddress() {
    const QString configured = installationSetting("SupportAddress").trimmed();
    // The path is joined without a separator, so programFolder has to end in one.
    return configured.isEmpty() ? platform().programFolder + QStringLiteral("Help/Support.htm") : configured;
}
QString ErrorReportServer() {
    return installationSetting("ErrorReportServer");
}
QString MakerSiteAddress() {
    const QString configured = installationSetting("MakerSiteAddress").trimmed();
    return configured.isEmpty() ? QUrl::fromLocalFile(platform().programFolder + QStringLiteral("Help")).toString()
                                : configured;
}

QString MachineKey() {
    // Cut first, then doubled: the other way round the cut could split a doubled quote and leave a
    // single one that ends an SQL literal early. The result can therefore be longer than 99
    // characters. It suits text put between quotes; a bound parameter would keep the doubled
    // quotes.
    QString s = MachineName.left(99);
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

void ResetPublicDec() {
    // Closed explicitly because reset() only gives up this pointer's share; another holder would
    // otherwise keep the connection open.
    if (MainConnection && MainConnection->isOpen())
        MainConnection->close();
    if (StatConnection && StatConnection->isOpen())
        StatConnection->close();
    MainConnection.reset();
    StatConnection.reset();
    DBConnectFailed = false;
    DBFolder.clear();
    MachineName.clear();
    EscapedMachineName.clear();
    DomainName.clear();
    PDCName.clear();
    SyncGroupsAtStartUp = false;
    PrinterSyncFlag = false;
    DefaultBytesPerPage = 0;
    BytesPerPageSwitch = 0;
    DefaultDateType = 0;
    DefaultStartDaysAgo = 0;
    DefaultEndDaysAgo = 0;
    NeverSendErrors = false;
    BackgroundColor = 12632256;
    RefreshPrintersFlags = 0;
    LanguageName = QStringLiteral("English");
    TranslationActive = false;
    OSVersionCode = 0;
    FirstRunMarker.clear();
    ShowToolbar = true;
    ReportWindows = 0;
    ColorModesComplete = false;
}

} // namespace tv
