// The saved event-log reader on a seeded series of mutated files, built with the address and undefined-behaviour
// sanitizers: any read outside a record, or past the file, ends the program with the sanitizer's report.
#include "support/EvtWriter.h"
#include "database/EventRecords.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

int main() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/System.evt");
    std::vector<QByteArray> recs;
    for (uint32_t i = 0; i < 6; ++i)
        recs.push_back(tv::evt::RecordBytes(tv::evt::PrintRecord(100 + i, QString::number(i), QStringLiteral("doc"),
                                                                 QStringLiteral("ann"), QStringLiteral("Laser 1"),
                                                                 QStringLiteral("2048"), QStringLiteral("1")),
                                            i + 1));
    const QByteArray linear = tv::evt::FileBytes(recs);
    const QByteArray wrapped = tv::evt::FileBytes(recs, linear.size() + 40, 0x30 + 300);
    QRandomGenerator rng(20261215);
    long records = 0, stops = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray f = round % 2 ? linear : wrapped;
        const int flips = 1 + int(rng.bounded(6));
        for (int i = 0; i < flips; ++i)
            f[int(rng.bounded(f.size()))] = char(rng.bounded(256));
        if (rng.bounded(5) == 0)
            f.truncate(int(rng.bounded(f.size())));
        tv::evt::WriteFile(path, f);
        tv::EvtFileSource s(path);
        if (!s.open())
            continue;
        tv::EventRecord r;
        while (s.next(r))
            ++records;
        stops += !s.stopMessage().isEmpty();
    }
    std::printf("20000 mutated files: %ld records read, %ld readings stopped at damage\n", records, stops);
    return 0;
}
