#pragma once
// The console's shared state: connections, folders and the settings loaded at start-up.
#include "platform/Db.h"
#include <QString>
#include <cstdint>
#include <memory>

namespace tv {

// Connections (opened by OpenDatabase / OpenStatDatabase).
extern std::shared_ptr<db::Connection> MainConnection;
extern std::shared_ptr<db::Connection> StatConnection;
extern bool DBConnectFailed;

// Where and who.
extern QString DBFolder;    // ends in '/'
extern QString MachineName; // this server's name, the key MName of its rows
extern QString EscapedMachineName;
extern QString DomainName;
extern QString PDCName;

// Settings of this server's StartUp row.
extern bool SyncGroupsAtStartUp;
extern bool PrinterSyncFlag;
extern int32_t DefaultBytesPerPage;
extern int16_t BytesPerPageSwitch;
extern int16_t DefaultDateType;
extern int16_t DefaultStartDaysAgo;
extern int16_t DefaultEndDaysAgo;
extern bool NeverSendErrors;
extern int32_t BackgroundColor; // stored colour number (red in the low byte)
extern int32_t RefreshPrintersFlags;

// Set at start-up.
extern QString LanguageName;
extern bool TranslationActive;
extern int OSVersionCode;
extern double XPButtonLeftFactor, XPButtonWidthFactor, XPButtonTopFactor, XPButtonHeightFactor;
extern QString FirstRunMarker;
extern bool ShowToolbar;
extern int ReportWindows;
extern bool ColorModesComplete;

// Installation settings (machine root of the settings store). Unset, the support address is the program folder's
// Help/Support.htm and the site is its Help/ folder (as a file: address), whose pages stand in for the site's.
QString SupportAddress();
QString ErrorReportServer();
QString MakerSiteAddress();

// The name used as MName: first 99 characters of MachineName with quotes doubled.
QString MachineKey();

// Back to the values a fresh program starts with (tests).
void ResetPublicDec();

} // namespace tv
