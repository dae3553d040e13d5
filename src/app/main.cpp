// Start-up and main window.
#include "groups/Groups.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tv::RegisterGroups();
    return 0;
}
