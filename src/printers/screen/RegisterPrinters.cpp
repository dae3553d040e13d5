#include "printers/screen/RegisterPrinters.h"

#include "windows/Forms.h"
#include "printers/screen/frmColorSetups.h"
#include "printers/screen/frmPageCountManagement.h"
#include "printers/screen/frmPrinterManagement.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"
#include "startup/MenuScreens.h"
#include "startup/StartupHooks.h"

#include <QPointer>

namespace tv {

void RegisterPrinters() {
    // Naming the window here also keeps it in a program that links the library statically.
    registerFormClass(QStringLiteral("frmPrinterManagement_EditPrinter"),
                      [] { return std::unique_ptr<Form>(new frmPrinterManagement_EditPrinter()); });
    registerFormClass(QStringLiteral("frmColorSetups"), [] { return std::unique_ptr<Form>(new frmColorSetups()); });
    registerFormClass(QStringLiteral("frmPageCountManagement"),
                      [] { return std::unique_ptr<Form>(new frmPageCountManagement()); });

    // The colour-mode set-up at start-up: asked without a window, then the dialog, modal until it closes.
    GetUnknownPrintersHook = [] {
        QStringList unknown;
        return GetUnknownPrinters(unknown);
    };
    ShowColorSetupsHook = [] {
        // The main window may close while the dialog waits between attempts: it is gone then, not to be shown.
        QPointer<frmColorSetups> dialog(&Forms::get<frmColorSetups>());
        if (dialog && !dialog->isUnloaded())
            dialog->ShowModal();
    };
    RegisterMenuScreen<frmPageCountManagement>(QStringLiteral("mnuApproximations"));
    registerFormClass(QStringLiteral("frmPrinterManagement"),
                      [] { return std::unique_ptr<Form>(new frmPrinterManagement()); });
    RegisterMenuScreen<frmPrinterManagement>(QStringLiteral("mnuPrinterManagement"));
}

} // namespace tv
