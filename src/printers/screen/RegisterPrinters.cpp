#include "printers/screen/RegisterPrinters.h"

#include "windows/Forms.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"

namespace tv {

void RegisterPrinters() {
    // Naming the window here also keeps it in a program that links the library statically.
    registerFormClass(QStringLiteral("frmPrinterManagement_EditPrinter"),
                      [] { return std::unique_ptr<Form>(new frmPrinterManagement_EditPrinter()); });
}

} // namespace tv
