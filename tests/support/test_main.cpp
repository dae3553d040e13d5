// Every test program starts here: widgets need an application, and tests run without a display.
#include <QApplication>
#include <gtest/gtest.h>
#include "platform/VersionMark.h"
#include "windows/Windows.h"

TV_STAMP_VERSION();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As main does; a test that needs another sink or hook installs its own and puts this back.
    tv::RegisterWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
