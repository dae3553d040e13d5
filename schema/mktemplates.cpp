// Builds the empty database templates tplog.mdb and tstat.mdb into the program folder.
#include "core/Schema.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktemplates <program folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // False builds tplog.mdb, then true tstat.mdb. WriteTemplate answers with an error text, empty
    // on success; the first failure ends the run with 1 and leaves a template already written in
    // place.
    for (bool stat : {false, true}) {
        const QString path = dir + (stat ? QStringLiteral("/tstat.mdb") : QStringLiteral("/tplog.mdb"));
        const QString err = tv::schema::WriteTemplate(path, stat);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "mktemplates: %s\n", qPrintable(err));
            return 1;
        }
    }
    return 0;
}
