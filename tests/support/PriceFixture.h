#pragma once
// One small price fixture that every pricing path is checked against: two printers with ordered conditions
// ("Mono " stored with a trailing blank) and eight jobs with their expected prices and costs.
#include "platform/Db.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tv::pricefixture {

struct Condition {
    const char* printer;
    int64_t color, size, tray, resolution; // PColor, PSize, PTray, PResolution
    int64_t priceUnits;                    // ten-thousandths
};

// In each printer's order of trial (POrder 1, 2, ...).
inline const std::vector<Condition> kConditions = {
    {"Laser 2", 2, -9, -9, 0, 2500},     // c1
    {"Laser 2", -9, 9, 4, 0, 1000},      // c2
    {"Laser 2", -9, -9, -9, 90000, 825}, // c3
    {"Laser 2", -9, -9, -9, 0, 600},     // c4
    {"Mono ", -9, -9, -9, 0, 200},       // m1
    {"Mono ", 2, -9, -9, 0, 5000},       // m2
};

struct Job {
    const char* uid;
    const char* printer;
    std::optional<int64_t> color, type, source, res; // Color, PType, PSource, Res
    int64_t pages;
    int64_t priceUnits, costUnits;
};

inline const std::vector<Job> kJobs = {
    {"J1", "Laser 2", 2, 1, 1, 90000, 10, 2500, 25000},
    {"J2", "Laser 2", 1, 9, 4, 360000, 4, 1000, 4000},
    {"J3", "Laser 2", 1, 9, 1, 90000, 5, 600, 3000}, // at the threshold: c3 does not match
    {"J4", "Laser 2", 1, 9, 1, 90001, 5, 825, 4125},
    {"J5", "Laser 2", std::nullopt, 9, 4, 0, 1, 1000, 1000},
    {"J6", "Laser 2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3, 600, 1800},
    {"J7", "laser 2", 2, 1, 1, 90000, 2, 500, 1000}, // another case: no conditions of its own
    {"J8", "Mono", 2, 1, 1, 90000, 50, 200, 10000},
};

inline constexpr int64_t kTotalPages = 80;
inline constexpr int64_t kTotalCostUnits = 49925; // 4.9925

// The conditions into PrintCost with POrder 1..n per printer and colour mode 3.
inline void WriteConditions(db::Connection& c) {
    db::Command ins(c, QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, "
                                      "PTray, PResolution, ClrsAvail, POrder) VALUES (?, ?, -1, ?, ?, ?, ?, 3, ?)"));
    QString last;
    int order = 0;
    for (const Condition& k : kConditions) {
        const QString printer = QString::fromLatin1(k.printer);
        order = printer == last ? order + 1 : 1;
        last = printer;
        ins.bind(0, printer)
            .bind(1, db::Money::fromUnits(k.priceUnits))
            .bind(2, k.color)
            .bind(3, k.size)
            .bind(4, k.tray)
            .bind(5, k.resolution)
            .bind(6, order);
        ins.execute();
    }
}

inline QVariant optional(const std::optional<int64_t>& v) {
    return v ? QVariant(qint64(*v)) : QVariant();
}

} // namespace tv::pricefixture
