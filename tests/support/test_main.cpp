// Every test program starts here: widgets need an application, and tests run without a display.
#include <QApplication>
#include <gtest/gtest.h>
#include "platform/VersionMark.h"

TV_STAMP_VERSION();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
