#include "reports/screen/RegisterReportScreen.h"

#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/MenuScreens.h"
#include "startup/StartupHooks.h"

#include <QRadioButton>

namespace tv {

void RegisterReportScreen() {
    RegisterMenuScreen<frmGenerateReports>(QStringLiteral("mnuReports"));
    RegisterMenuScreen<frmDateSettings>(QStringLiteral("mnuStartEndDate"));
    SelectNoPricingHook = [] { Forms::get<frmGenerateReports>().optPricingSelection[5]->setChecked(true); };
    InitialWelcomeSetupHook = [] { Forms::get<frmGenerateReports>().InitialWelcomeSetup(); };
}

} // namespace tv
