// Stage 2's annotations: each job's time of day and its additional information, and what the view and the
// export each leave in TempCRTable1.
#include "ReportsFixture.h"

#include "reports/engine/JobPricing.h"

namespace tv::reporttest {
namespace {

// Keeps three outcomes apart: no value means the row's text is left alone, an invalid QVariant
// means Null is written, and anything else is shown in quotes, so that an empty text differs from
// Null.
QString show(const std::optional<QVariant>& v) {
    if (!v)
        return QStringLiteral("(keeps Unknown)");
    return v->isValid() ? QLatin1Char('"') + v->toString() + QLatin1Char('"') : QStringLiteral("NULL");
}

// Runs the rule on its own, without a database, over a table of inputs. Selection 0 puts together
// the first three characters of each description: "A4 210 x 297 mm" gives "A4 " with its blank,
// while "Up" stays at two characters without padding.
TEST(OtherInfoText, BySelectionColourStateAndMissingValues) {
    const QString color = QStringLiteral("Color"), kind = QStringLiteral("A4 210 x 297 mm"),
                  tray = QStringLiteral("Manual"), shortText = QStringLiteral("Up");
    struct Case {
        int selection;
        // Missing wins over bw: with both set, the text is the question marks or "Not Setup". With
        // either one set, selection 0 needs no colour description.
        bool missing, bw;
        // The order is colour, tray, kind, but the text of selection 0 puts kind before tray, so
        // take care when adding a case.
        std::optional<QString> c, s, k;
        // No value and a negative number both keep "Unknown", whereas 0 is a valid resolution and
        // gives "0" or "0 dpi".
        std::optional<int64_t> res;
        const char* expected;
    } cases[] = {
        // 0 "All": colour part, kind, tray, resolution number.
        {0, false, false, color, tray, kind, 90000, "\"Col-A4 -Man-300\""},
        {0, false, true, color, tray, kind, 180000, "\"B&W-A4 -Man-424\""},
        {0, true, true, color, tray, kind, 90000, "\"?\?\?-A4 -Man-300\""},
        {0, true, false, std::nullopt, tray, kind, 0, "\"?\?\?-A4 -Man-0\""},
        {0, false, false, color, shortText, kind, 1, "\"Col-A4 -Up-1\""},
        {0, false, false, std::nullopt, tray, kind, 90000, "(keeps Unknown)"},
        {0, false, true, std::nullopt, tray, kind, 90000, "\"B&W-A4 -Man-300\""},
        {0, false, false, color, std::nullopt, kind, 90000, "(keeps Unknown)"},
        {0, false, false, color, tray, std::nullopt, 90000, "(keeps Unknown)"},
        {0, false, false, color, tray, kind, std::nullopt, "(keeps Unknown)"},
        // 1 "Color".
        {1, false, false, color, tray, kind, 90000, "\"Color\""},
        {1, false, true, color, tray, kind, 90000, "\"B&W\""},
        {1, true, true, color, tray, kind, 90000, "\"Not Setup\""},
        {1, false, false, std::nullopt, tray, kind, 90000, "NULL"},
        // 2 "Paper Tray", 3 "Paper Kind": the whole text, Null when missing.
        {2, true, true, color, tray, kind, 90000, "\"Manual\""},
        {2, false, false, color, std::nullopt, kind, 90000, "NULL"},
        {3, false, false, color, tray, kind, 90000, "\"A4 210 x 297 mm\""},
        {3, false, false, color, tray, std::nullopt, 90000, "NULL"},
        // 4 "Resolution".
        {4, true, true, std::nullopt, std::nullopt, std::nullopt, 90000, "\"300 dpi\""},
        {4, false, false, color, tray, kind, 0, "\"0 dpi\""},
        {4, false, false, color, tray, kind, std::nullopt, "(keeps Unknown)"},
        {4, false, false, color, tray, kind, -4, "(keeps Unknown)"},
        // 5 "None".
        {5, true, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "\"\""},
    };
    for (const auto& k : cases) {
        OtherInfoInputs in;
        in.pricingSelection = k.selection;
        in.colorTrackingMissing = k.missing;
        in.blackAndWhiteOnly = k.bw;
        in.cDescription = k.c;
        in.sDescription = k.s;
        in.kDescription = k.k;
        in.res = k.res;
        EXPECT_EQ(show(OtherInfoText(in)), QString::fromLatin1(k.expected))
            << "selection " << k.selection << " missing " << k.missing << " bw " << k.bw;
    }
}

// The resolution number is the square root of the stored product with its fraction dropped: 180000
// gives 424.26 and so 424, and 89999 gives 299 although its root is just short of 300.
TEST(OtherInfoText, ResolutionNumberAndTimeOfDay) {
    EXPECT_EQ(ResolutionNumber(90000), 300);
    EXPECT_EQ(ResolutionNumber(180000), 424);
    EXPECT_EQ(ResolutionNumber(89999), 299);
    // 46340 squared, the largest square that fits a signed 32-bit integer.
    EXPECT_EQ(ResolutionNumber(2147395600), 46340);
    EXPECT_EQ(ResolutionNumber(-1), std::nullopt);

    EXPECT_EQ(TimeOfDayOfStamp(u"2026-03-02 15:07:09"), QTime(15, 7, 9));
    // A stamp with only a date counts as midnight, which is a valid time and not a missing one.
    EXPECT_EQ(TimeOfDayOfStamp(u"2026-03-02"), QTime(0, 0));
    // The date must exist as well: 30 February makes the result invalid even though 15:07:09 alone
    // would be fine.
    EXPECT_FALSE(TimeOfDayOfStamp(u"2026-02-30 15:07:09").isValid());
    EXPECT_FALSE(TimeOfDayOfStamp(u"yesterday").isValid());
}

class AnnotationTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        addMember(QStringLiteral("<Global>Sales"), QStringLiteral("ann"));
        // "Mono" is black and white by its first condition; "Colour" has colour; "New" is not set up.
        addCondition(QStringLiteral("Mono"), 1, -9, -9, -9, 0, 0.02, 2);
        // Conditions are tried in order. Job C has colour 2 and meets this one at 0.25; job Z has
        // colour 1 and falls through to the next at 0.05.
        addCondition(QStringLiteral("Colour"), 1, 2, -9, -9, 0, 0.25, 3);
        addCondition(QStringLiteral("Colour"), 2, -9, -9, -9, 0, 0.05, 3);
        addCondition(QStringLiteral("New"), 1, -9, -9, -9, 0, 0.07, 0);
        addJob(QStringLiteral("M"), QStringLiteral("Mono"), QStringLiteral("ann"),
               QStringLiteral("2026-03-02 15:07:09"), 2, 1, 9, 4, 90000);
        addJob(QStringLiteral("C"), QStringLiteral("Colour"), QStringLiteral("ann"),
               QStringLiteral("2026-03-02 08:00:00"), 3, 2, 1, 1, 360000);
        // Midnight, resolution 0 and a price equal to the gathered 0.05 make Z the edge case:
        // pricing changes nothing visible in its row except the text.
        addJob(QStringLiteral("Z"), QStringLiteral("Colour"), QStringLiteral("ann"),
               QStringLiteral("2026-03-02 00:00:00"), 1, 1, 1, 1, 0);
    }
    // The range starts and ends on the same date and still takes in the whole day, from Z at
    // midnight to M at 15:07. "New" has no jobs, so choosing it can only affect the rows of the
    // other printers.
    ReportChoices make(int selection, bool withNew) {
        QStringList printers{QStringLiteral("Mono"), QStringLiteral("Colour")};
        if (withNew)
            printers << QStringLiteral("New");
        ReportChoices ch = choices(printers, {QStringLiteral("<Global>Sales")}, QDate(2026, 3, 2), QDate(2026, 3, 2));
        ch.PricingSelection = selection;
        return ch;
    }
    // UniqueID gives the order of gathering, which is M, Z, C and not the order in which SetUp
    // adds the jobs: Mono comes before Colour, and Z at 00:00 before C at 08:00.
    QStringList annotated() {
        return rows(QStringLiteral("select UID, PricePerPage, ATime, OtherInfo from TempCRTable1 order by UniqueID"));
    }
};

// The view writes the priced and annotated rows back. A printer without colour set-up turns every job's text,
// of every printer, into "?\?\?-" or "Not Setup".
TEST_F(AnnotationTest, ViewWritesTheRowsBack) {
    struct Case {
        int selection;
        bool withNew;
        // A row reads UID, price, time and text. 1899-12-30 is day zero of OLE dates, so ATime
        // carries a time of day only. The 600 for job C is the root of its stored 360000.
        QStringList expected;
    } cases[] = {
        {0,
         false,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|B&W-A4 -Man-300"),
          QStringLiteral("Z|0.05|1899-12-30 00:00:00|Mon-Let-Upp-0"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|Col-Let-Upp-600")}},
        {0,
         true,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|?\?\?-A4 -Man-300"),
          QStringLiteral("Z|0.05|1899-12-30 00:00:00|?\?\?-Let-Upp-0"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|?\?\?-Let-Upp-600")}},
        {1,
         false,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|B&W"), QStringLiteral("Z|0.05|1899-12-30 00:00:00|Monochrome"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|Color")}},
        {1,
         true,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|Not Setup"),
          QStringLiteral("Z|0.05|1899-12-30 00:00:00|Not Setup"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|Not Setup")}},
        {4,
         false,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|300 dpi"), QStringLiteral("Z|0.05|1899-12-30 00:00:00|0 dpi"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|600 dpi")}},
        {5,
         false,
         {QStringLiteral("M|0.02|1899-12-30 15:07:09|"), QStringLiteral("Z|0.05|1899-12-30 00:00:00|"),
          QStringLiteral("C|0.25|1899-12-30 08:00:00|")}},
    };
    for (const auto& k : cases) {
        // The warning belongs to the selections whose text uses colour, 0 and 1. The answer has to
        // be queued before the run that asks for it.
        if (k.withNew && k.selection <= 1)
            env.prompts().expect(Answer::Ok); // the colour-tracking warning
        // The runs share one database. As the comparison is with exactly three rows, it also shows
        // that a run does not add to the rows of the one before.
        ASSERT_TRUE(RunCustomReport(*c, CustomReportView, make(k.selection, k.withNew), ui));
        EXPECT_EQ(annotated(), k.expected) << "selection " << k.selection << " with New " << k.withNew;
    }
    EXPECT_EQ(errorCodes(), QStringList());
}

// The export gets the priced rows one by one while TempCRTable1 keeps its gathered values.
TEST_F(AnnotationTest, ExportGetsPricedRowsAndTheTableKeepsItsValues) {
    QStringList seen;
    int columns = 0;
    // This hook does not clear the work tables, so the gathered rows can still be read after the
    // run.
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        EXPECT_TRUE(PriceCustomReportRows(run, [&](const CustomReportRow& row) {
            columns = row.columnCount();
            // gathered() gives what the table holds and value() what pricing made of it: M has
            // 0.05 and 0.02. For Z both are 0.05, so only the priced flag shows that a condition
            // was met.
            seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(row.gathered(row.columnIndex(QStringLiteral("UID"))).toString())
                        .arg(row.value(row.iPricePerPage).toDouble())
                        .arg(row.value(row.iATime).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(row.value(row.iOtherInfo).toString())
                        .arg(row.gathered(row.iPricePerPage).toDouble())
                        .arg(row.priced ? QStringLiteral("priced") : QStringLiteral("default"));
        }));
    };
    ASSERT_TRUE(RunCustomReport(*c, CustomReportCsv, make(4, false), ui));
    EXPECT_EQ(columns, 19);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("M|0.02|1899-12-30 15:07:09|300 dpi|0.05|priced"),
                                 QStringLiteral("Z|0.05|1899-12-30 00:00:00|0 dpi|0.05|priced"),
                                 QStringLiteral("C|0.25|1899-12-30 08:00:00|600 dpi|0.05|priced")}));
    // Price, time and text are still the placeholders from gathering, so the results reached the
    // hook through the row alone.
    EXPECT_EQ(annotated(), (QStringList{QStringLiteral("M|0.05|1899-12-30 00:00:00|Unknown"),
                                        QStringLiteral("Z|0.05|1899-12-30 00:00:00|Unknown"),
                                        QStringLiteral("C|0.05|1899-12-30 00:00:00|Unknown")}));
}

// The pass reads stamps and printers as stored and keeps each text by its inputs: every row still gets what the
// rule gives its own values, also where texts meet at their boundary, values are missing or stamps are odd.
TEST_F(AnnotationTest, EachRowGetsTheTextAndTimeOfItsOwnValues) {
    // One hand-written row of TempCRTable1. The descriptions are in the order colour, tray, kind,
    // and a missing optional is stored as Null.
    struct Row {
        const char* printer;
        const char* stamp;
        std::optional<QString> c, s, k;
        std::optional<int64_t> res;
    };
    const std::optional<QString> none;
    // "Color" with "A4" and "Colo" with "rA4" both join to "ColorA4", so texts kept under a key
    // without separators would be mixed up in the first two rows. The third differs from the first
    // only in resolution, and the last repeats the first, so a kept text can be used again. The
    // odd stamps have no time, an impossible date, a letter O in place of a zero, and a full-width
    // digit 2. That literal is split because the hex escape would otherwise take in the digits
    // after it.
    const Row rows[] = {
        {"Colour", "2026-03-02 08:00:00", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"),
         90000},
        {"Colour", "2026-03-02 08:00:01", QStringLiteral("Colo"), QStringLiteral("Manual"), QStringLiteral("rA4"),
         90000},
        {"Colour", "2026-03-02 08:00:02", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"),
         180000},
        {"Colour", "2026-03-02 08:00:03", none, QStringLiteral("Manual"), QStringLiteral("A4"), 90000},
        {"Colour", "2026-03-02 08:00:04", QStringLiteral("Color"), none, QStringLiteral("A4"), std::nullopt},
        {"Colour", "2026-03-02 08:00:05", QStringLiteral(""), QStringLiteral("Manual"), QStringLiteral("A4"), -4},
        {"Mono", "2026-03-02 08:00:06", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"), 90000},
        {"Mono", "2026-03-02 08:00:07", none, QStringLiteral("Manual"), QStringLiteral("A4"), 90000},
        {"Colour", "2026-03-02", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"), 90000},
        {"Colour", "2026-02-30 10:00:00", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"), 0},
        {"Colour", "2026-03-02 1O:00:00", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"), 0},
        {"Colour",
         "\xef\xbc\x92"
         "026-03-02 10:00:00",
         QStringLiteral("Farbe \u00e9"), QStringLiteral("Manual"), QStringLiteral("A4"), 0},
        {"Colour", "2026-03-02 08:00:00", QStringLiteral("Color"), QStringLiteral("Manual"), QStringLiteral("A4"),
         90000},
    };
    // The same rows go through all six selections, each with a new run, so no text kept for one
    // selection can serve another.
    for (int selection = 0; selection <= 5; ++selection) {
        const ReportChoices ch = make(selection, false);
        // The run is built by hand instead of through RunCustomReport, so that the table can be
        // replaced between gathering and pricing.
        CustomReportRun run(*c, CustomReportCsv, CustomReportRequest(ch), ui);
        GatherCustomReport(run);
        ASSERT_FALSE(run.gathering.failed);
        // Only the rows are replaced; the run keeps what it gathered about printers and prices,
        // which the pricing below relies on.
        exec(QStringLiteral("DELETE FROM TempCRTable1"));
        // The price and "Unknown" are the values gathering leaves. The colour, type and source
        // codes are 1 in all rows, so differences in the text must come from the descriptions, the
        // resolution and the printer.
        db::Command add(*c, QStringLiteral("INSERT INTO TempCRTable1 (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PagesPrinted, PricePerPage, OtherInfo, Color, PType, PSource, Res, "
                                           "CDescription, SDescription, KDescription) VALUES (?, ?, 'ann', ?, 1, "
                                           "0.05, 'Unknown', 1, 1, 1, ?, ?, ?, ?)"));
        // An invalid QVariant is bound as Null, which keeps a missing description apart from the
        // empty one in the sixth row.
        const auto orNull = [](const auto& v) { return v ? QVariant::fromValue(*v) : QVariant(); };
        for (size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            add.bind(0, QString::number(i)).bind(1, QString::fromUtf8(r.stamp)).bind(2, QString::fromLatin1(r.printer));
            add.bind(3, orNull(r.res)).bind(4, orNull(r.c)).bind(5, orNull(r.s)).bind(6, orNull(r.k));
            add.execute();
        }
        // Counts the rows handed over. They are expected in the order of insertion, so the count
        // is also the index of the source row.
        size_t i = 0;
        ForEachPricedCustomReportRow(run, [&](const CustomReportRow& row) {
            // Inside the lambda a failing ASSERT leaves only this call, which is enough to prevent
            // a read past the end of rows.
            ASSERT_LT(i, std::size(rows));
            const Row& r = rows[i++];
            OtherInfoInputs in;
            in.pricingSelection = selection;
            // Mono is the only black and white printer here. colorTrackingMissing keeps its
            // default because "New" was not chosen.
            in.blackAndWhiteOnly = QByteArrayView(r.printer) == "Mono";
            // On Mono the stored colour text plays no part: the row with "Color" and the row with
            // Null must both come out as B&W in selections 0 and 1.
            if (!in.blackAndWhiteOnly)
                in.cDescription = r.c;
            in.sDescription = r.s;
            in.kDescription = r.k;
            in.res = r.res;
            const std::optional<QVariant> expected = OtherInfoText(in);
            // An unassigned text is turned into an empty optional, so that show() tells "left
            // alone" from "set to Null" on both sides.
            EXPECT_EQ(show(row.otherInfoAssigned ? std::optional<QVariant>(row.otherInfo) : std::nullopt),
                      show(expected))
                << "selection " << selection << " row " << i;
            // The UTF-8 form is compared only where there is a text. "Farbe é" tests it with a
            // character of two bytes when selection 1 gives the whole description.
            if (expected && expected->isValid()) {
                EXPECT_EQ(row.otherInfoText(), expected->toString().toUtf8()) << "row " << i;
            }
            // For the malformed stamps both sides are invalid times, and two invalid QTime values
            // compare equal.
            EXPECT_EQ(row.aTime, TimeOfDayOfStamp(QString::fromUtf8(r.stamp))) << "row " << i;
        });
        // Without this a pass that handed over too few rows, or none, would go unnoticed, since
        // the other checks sit inside the callback.
        EXPECT_EQ(i, std::size(rows));
    }
    // Odd stamps and missing values are ordinary input to the pass and must not be reported as
    // errors.
    EXPECT_EQ(errorCodes(), QStringList());
}

} // namespace
} // namespace tv::reporttest
