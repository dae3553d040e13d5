/*
 * Registers the report and date settings screens with the menu, sets two start-up hooks and holds
 * the engine calls the report screen uses.
 */
#include "reports/screen/RegisterReportScreen.h"

#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/MenuScreens.h"
#include "startup/StartupHooks.h"

#include <QRadioButton>

#include <utility>

namespace tv {

namespace {
// Built on first use, so the default calls are there even before registration. Later registrations
// assign into the same object, so references handed out earlier see the new calls.
ReportEngineCalls& registeredEngine() {
    static ReportEngineCalls calls = DefaultReportEngineCalls();
    return calls;
}
} // namespace

const ReportEngineCalls& ReportScreenEngine() {
    return registeredEngine();
}

void RegisterReportScreen(ReportEngineCalls engine) {
    registeredEngine() = std::move(engine);
    RegisterMenuScreen<frmGenerateReports>(QStringLiteral("mnuReports"));
    RegisterMenuScreen<frmDateSettings>(QStringLiteral("mnuStartEndDate"));
    SelectNoPricingHook = [] { Forms::get<frmGenerateReports>().optPricingSelection[5]->setChecked(true); };
    InitialWelcomeSetupHook = [] { Forms::get<frmGenerateReports>().InitialWelcomeSetup(); };
}

} // namespace tv
