// The layering check of scripts/ run on a small tree of its own: a table of libraries, and files that include
// within and across them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace tv {
namespace {

struct Tree {
    QTemporaryDir dir;
    void write(const QString& path, const QByteArray& text) {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The check's exit code and the lines it printed.
    std::pair<int, QStringList> check() {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(TV_SOURCE_DIR "/scripts/check-layering"), dir.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return {p.exitCode(), out.split(u'\n', Qt::SkipEmptyParts)};
    }
};

TEST(LayeringCheck, FailsOnEveryIncludeOutsideTheDeclaredDependenciesAndOnNoOther) {
    Tree t;
    ASSERT_TRUE(t.dir.isValid());
    // kit is a sub-folder of low's folder but a library of its own, above low.
    t.write("cmake/Libraries.cmake", "tv_library(tv_low src/low EXCLUDE kit DEPS Qt6::Core)\n"
                                     "tv_library(tv_kit src/low/kit DEPS tv_low)\n"
                                     "tv_library(tv_mid src/mid DEPS tv_low)\n"
                                     "tv_library(tv_top src/top DEPS tv_mid)\n"
                                     "tv_library(tv_side src/side DEPS tv_low)\n");
    t.write("monitor/CMakeLists.txt", "add_library(tv_monitor STATIC Mon.cpp)\n"
                                      "target_link_libraries(tv_monitor PUBLIC tv_mid)\n");
    t.write("src/low/a.h", "#pragma once\n");
    t.write("src/low/kit/k.h", "#include \"low/a.h\"\n");
    t.write("src/low/a.cpp", "#include \"low/a.h\"\n#include \"low/kit/k.h\"\n");
    t.write("src/mid/m.h", "#include \"low/a.h\"\n");
    t.write("src/mid/m.cpp", "#include \"m.h\"\n#include <QString>\n#include \"ui_m.h\"\n#include \"top/t.h\"\n");
    t.write("src/top/t.h", "#pragma once\n");
    t.write("src/top/t.cpp", "#include \"top/t.h\"\n#include \"low/a.h\"\n  #  include \"side/s.h\"\n");
    t.write("src/side/s.h", "#include \"low/kit/k.h\"\n");
    // Both other forms compile, since every library exports src/: a name in angle brackets, and a quoted name
    // that climbs out of its folder. Either may reach within the dependencies too.
    t.write("src/side/s.cpp", "#include <low/a.h>\n#include \"../low/a.h\"\n#include <top/t.h>\n");
    t.write("src/mid/n.cpp", "#include \"./m.h\"\n#include <low/../top/t.h>\n#include \"../top/t.h\"\n");
    t.write("src/app/main.cpp", "#include \"top/t.h\"\n#include \"side/s.h\"\n");
    t.write("monitor/Mon.h", "#pragma once\n");
    t.write("monitor/Mon.cpp", "#include \"Mon.h\"\n#include \"low/a.h\"\n#include \"top/t.h\"\n");

    auto [code, lines] = t.check();
    EXPECT_EQ(code, 1) << lines.join(u'\n').toStdString();
    QStringList places;
    for (const QString& l : lines)
        if (l.contains(QStringLiteral(" includes ")))
            places << l.section(u' ', 0, 0);
    places.sort();
    EXPECT_EQ(places, (QStringList{"monitor/Mon.cpp:3:", "src/low/a.cpp:2:", "src/mid/m.cpp:4:", "src/mid/n.cpp:2:",
                                   "src/mid/n.cpp:3:", "src/side/s.cpp:3:", "src/side/s.h:1:", "src/top/t.cpp:3:"}))
        << lines.join(u'\n').toStdString();
    // The message names the include as written, both libraries and what the including one may reach, in the
    // table's order.
    for (const char* line :
         {"src/mid/m.cpp:4: tv_mid includes \"top/t.h\" of tv_top; it may include only tv_low tv_mid",
          "src/side/s.cpp:3: tv_side includes <top/t.h> of tv_top; it may include only tv_low tv_side",
          "src/mid/n.cpp:3: tv_mid includes \"../top/t.h\" of tv_top; it may include only tv_low tv_mid"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n" << lines.join(u'\n').toStdString();

    // The same tree without the eight includes passes.
    t.write("src/low/a.cpp", "#include \"low/a.h\"\n");
    t.write("src/mid/m.cpp", "#include \"m.h\"\n#include <QString>\n#include \"ui_m.h\"\n");
    t.write("src/top/t.cpp", "#include \"top/t.h\"\n#include \"low/a.h\"\n");
    t.write("src/side/s.h", "#include \"low/a.h\"\n");
    t.write("src/side/s.cpp", "#include <low/a.h>\n#include \"../low/a.h\"\n");
    t.write("src/mid/n.cpp", "#include \"./m.h\"\n");
    t.write("monitor/Mon.cpp", "#include \"Mon.h\"\n#include \"low/a.h\"\n");
    std::tie(code, lines) = t.check();
    EXPECT_EQ(code, 0) << lines.join(u'\n').toStdString();
}

TEST(LayeringCheck, ATableCMakeCannotReadFails) {
    Tree t;
    ASSERT_TRUE(t.dir.isValid());
    t.write("cmake/Libraries.cmake", "tv_library(tv_low src/low DEPS\n");
    t.write("src/low/a.h", "#pragma once\n");
    EXPECT_NE(t.check().first, 0);
}

} // namespace
} // namespace tv
