// The error handler: logging, the plain message, the count and the end, and the error-report window with its
// two requests, sent to a local server on 127.0.0.1.
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "windows/frmErrorReporting.h"
#include "platform/Db.h"
#include "platform/Http.h"
#include "platform/Platform.h"
#include "windows/QtPlatform.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace tv;

namespace {

// Records the request line of every GET it receives; answers only when told to.
class ReportServer : public QObject {
public:
    // Declared before the sockets it hands out; they belong to it and go when it does.
    QTcpServer server;
    QStringList requests;
    // Read when a request line arrives, so a test sets it before the request is made. While it is
    // false the connection stays open without a reply, which is how a silent server is played.
    bool answer = false;
    ReportServer() {
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The number
        // is known only after listen(), and address() reads it back.
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until nextPendingConnection() returns null.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // readyRead may come several times for one request. Nothing is taken until a
                    // whole line is there, and the "seen" property, unset and therefore false on a
                    // new socket, keeps the header lines that follow from being recorded as
                    // further requests.
                    if (s->property("seen").toBool() || !s->canReadLine())
                        return;
                    s->setProperty("seen", true);
                    // trimmed() drops the line's CR LF, so the tests compare with text that ends
                    // in "HTTP/1.1".
                    requests << QString::fromLatin1(s->readLine()).trimmed();
                    if (answer)
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort()); }
    // Real time: the request travels through real sockets.
    bool waitFor(int count) {
        // The server lives in the test's own thread, so it receives nothing unless the event loop
        // runs; qWaitFor runs it. It returns as soon as the count is reached, or false after 5000
        // ms.
        return QTest::qWaitFor([&] { return requests.size() >= count; }, 5000);
    }
    // The request line of the first request to the path ("" when none came).
    QString requestTo(const QString& path) const {
        // The "?" is part of the match, so asking for one script's path cannot find another whose
        // name merely starts the same way.
        for (const QString& r : requests)
            if (r.startsWith(QStringLiteral("GET ") + path + QLatin1Char('?')))
                return r;
        return QString();
    }
    // Gives a request that should not come a chance to arrive.
    void settle() { QTest::qWait(150); }
};

class ErrorHandling : public ::testing::Test {
protected:
    TestEnv env;
    ReportServer server;
    int windowsShown = 0;
    std::function<void(frmErrorReporting&)> onShow; // what the operator does; closes the window by default

    // ErrorReportServer is left alone here, so a test gets the plain box unless it calls
    // useServer() or writes the setting itself.
    void SetUp() override {
        // The console's own web channel, against the local server.
        platform().http = std::make_unique<QtHttpClient>();
        setSetting("SupportAddress", QStringLiteral("support@example.org"));
        UnloadMainWindowHook = nullptr;
        // Stands in for the operator when the error window is shown modally. An onShow that is set
        // replaces the default click on cmdDontSend, so it has to end the window itself.
        env.modals().answer<frmErrorReporting>([this](frmErrorReporting& f) {
            ++windowsShown;
            if (onShow)
                onShow(f);
            else
                f.cmdDontSend_Click();
        });
    }

    // The hook is a global, and a test may store a lambda that refers to its own locals; left in
    // place it would be called in a later test after those locals are gone.
    void TearDown() override { UnloadMainWindowHook = nullptr; }

    void setSetting(const char* name, const QString& v) {
        RegValue value;
        value.type = RegType::String;
        value.text = v;
        env.settings().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                                QString::fromLatin1(name), value);
    }
    // The port differs from run to run, so the setting is written from the running server and not
    // from a constant.
    void useServer() { setSetting("ErrorReportServer", server.address()); }

    // plog.mdb with the rows of two servers sharing it.
    void openMainDatabase() {
        ASSERT_TRUE(env.installDatabases());
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->setDataSource(env.dbFolder() + QStringLiteral("plog.mdb"));
        MainConnection->open();
        MainConnection->execute(QStringLiteral("Insert into StartUp (ErrNev, MName) values (0, 'PRINTSRV1')"));
        MainConnection->execute(QStringLiteral("Insert into StartUp (ErrNev, MName) values (0, 'PRINTSRV2')"));
    }
    // Ordered by MName so the result has a fixed order: PRINTSRV1 first, then PRINTSRV2.
    QList<int> errNevValues() {
        QList<int> out;
        auto rs = MainConnection->query(QStringLiteral("Select ErrNev from StartUp order by MName"));
        for (; !rs.eof(); rs.moveNext())
            out << rs.getInt32(0);
        return out;
    }
    QStringList logged() { return env.eventLog().texts(); }
    const std::vector<PromptRecord>& shown() { return env.prompts().records(); }
    // The plain box and the end message are OK boxes the operator closes.
    void expectBoxes(int n) {
        for (int i = 0; i < n; ++i)
            env.prompts().expect(Answer::Ok);
    }
};

// The texts show this number as signed decimal: 0x80040E37 becomes -2147217865.
const ErrInfo kNoTable{db::E_NOTABLE, QStringLiteral("no such table: PrintCost"), 1};

// The expected text of the plain box. A lone "\r" stands between the description and the code,
// while the later breaks are "\r\n"; the log entry has seven spaces in place of that "\r". The
// address is the SupportAddress written in SetUp.
QString plainText(const QString& description, const QString& tag, const QString& number) {
    return description + "\r" + "ErrorCode:" + tag + ":N" + number + "\r\n\r\n" +
           "If this error persists please contact the TV5 support team at:" + "\r\n" + "support@example.org";
}

// The log entry and the box are worded differently and compared whole: the log text starts with
// two spaces and names the Scheduler, the box names the Application and adds the advice on
// reinstalling.
const QString kTooManyLog = QStringLiteral(
    "  The Tallyvane Scheduler had more than 10 unhandled errors since it has started, and has stopped running so "
    "that it doesn't fill up your application log.  Please review your application log to determine the issue.");
const QString kTooManyMessage = QStringLiteral(
    "The Tallyvane Application has had more than 10 unhandled errors since it has started, and has stopped running "
    "so that it doesn't fill up your application log.  Please review your application log to determine the issue.  "
    "If this doesn't resolve the issue you might also attempt rebooting and reinstalling in case a file has become "
    "corrupted.");

} // namespace

TEST_F(ErrorHandling, PlainMessageWhenTheWindowCannotBeUsed) {
    // No server configured, or the operator asked never to send: the plain box, nothing leaves, and the
    // error still counts.
    struct Case {
        const char* name;
        bool server;
        bool neverSend;
    };
    // Either condition is enough by itself: the first case has no server but allows sending, the
    // second has a working server and NeverSendErrors set.
    for (const Case& c : {Case{"no server", false, false}, Case{"never send", true, true}}) {
        SCOPED_TRACE(c.name);
        setSetting("ErrorReportServer", c.server ? server.address() : QString());
        NeverSendErrors = c.neverSend;
        // Both cases share one environment, so records and log entries are emptied to let each
        // case look at index 0.
        env.prompts().clearRecords();
        env.eventLog().entries.clear();
        // The count is a global that carries over from the first case to the second, so the check
        // is on the difference.
        const int before = UnhandledErrorCount;
        expectBoxes(1);

        HandleError(QStringLiteral("PDS:7.30"), kNoTable);

        ASSERT_EQ(env.eventLog().entries.size(), 1u);
        EXPECT_EQ(env.eventLog().entries[0].type, EventType::Error);
        EXPECT_EQ(env.eventLog().entries[0].text, "no such table: PrintCost       ErrorCode:PDS:7.30:N-2147217865");
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].text, plainText("no such table: PrintCost", "PDS:7.30", "-2147217865"));
        EXPECT_EQ(shown()[0].icon, Icon::Critical);
        EXPECT_EQ(shown()[0].buttons, Buttons::Ok);
        EXPECT_EQ(shown()[0].title, "Tallyvane");
        EXPECT_EQ(UnhandledErrorCount, before + 1);
        EXPECT_EQ(windowsShown, 0);
    }
    // The event loop has to run before the list means anything; without it a request already sent
    // would not yet be recorded and the check would pass for the wrong reason.
    server.settle();
    EXPECT_TRUE(server.requests.isEmpty());
}

// Ten errors pass with one log entry and one box apiece. The eleventh gets the same, then a second
// entry and a second box, and then the program ends: 10 + 2 = 12 of both.
TEST_F(ErrorHandling, EleventhErrorIsReportedThenEndsTheProgram) {
    const ErrInfo nullUse{94, QStringLiteral("Invalid use of Null")};
    expectBoxes(10);
    for (int i = 1; i <= 10; ++i)
        HandleError(QStringLiteral("MRC:5"), nullUse);
    EXPECT_EQ(env.programEnd().calls, 0);
    EXPECT_EQ(logged().size(), 10);

    // No main window yet (an error during start-up): the program still ends.
    expectBoxes(2);
    // The end is counted and not carried out, so HandleError returns here and the results can be
    // checked. Index 10 is the error itself and index 11 the closing text.
    HandleError(QStringLiteral("MRC:5"), nullUse);
    EXPECT_EQ(env.programEnd().calls, 1);
    ASSERT_EQ(logged().size(), 12);
    EXPECT_EQ(logged()[10], "Invalid use of Null       ErrorCode:MRC:5:N94");
    EXPECT_EQ(logged()[11], kTooManyLog);
    EXPECT_EQ(env.eventLog().entries[11].type, EventType::Error);
    ASSERT_EQ(shown().size(), 12u);
    EXPECT_EQ(shown()[10].text, plainText("Invalid use of Null", "MRC:5", "94"));
    EXPECT_EQ(shown()[11].text, kTooManyMessage);
    EXPECT_EQ(shown()[11].title, "Tallyvane");
    EXPECT_EQ(shown()[11].icon, Icon::None);
}

TEST_F(ErrorHandling, TooManyErrorsUnloadsTheMainWindowBeforeEnding) {
    int unloads = 0;
    // Checks the order from inside the unload: the program must not have been ended yet when the
    // main window is asked to go.
    UnloadMainWindowHook = [&] {
        ++unloads;
        EXPECT_EQ(env.programEnd().calls, 0);
        // The main window's unload handling fails too: reported, but it does not start the ending again.
        HandleError(QStringLiteral("FMM:3"), ErrInfo{91, QStringLiteral("Object variable not set")});
    };
    // Starting at 10 makes the next error the eleventh without ten calls first.
    UnhandledErrorCount = 10;
    expectBoxes(3); // the error, the end message, the unload's error
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    // The unload's error is also past the limit, yet there is one unload and one end. It is still
    // counted: 10, then 11 for the overflow, then 12.
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(env.programEnd().calls, 1);
    EXPECT_EQ(UnhandledErrorCount, 12);
}

TEST_F(ErrorHandling, ShortReportLeavesBeforeTheWindowShows) {
    useServer();
    const QString description = QStringLiteral(
        "The database engine cannot find the input table or query 'TempCRTable1'. Make sure it exists and that "
        "its name is spelled correctly.\r\nSecond line");
    QString seenAtShow;
    onShow = [&](frmErrorReporting& f) {
        // Waiting inside the window's callback, before any button is clicked, shows that the
        // report does not depend on what the operator chooses.
        EXPECT_TRUE(server.waitFor(1));
        // value(0) gives an empty string when nothing came, where an index would assert.
        seenAtShow = server.requests.value(0);
        EXPECT_EQ(f.windowTitle(), "Tallyvane 5 - Error");
        // The code here is tag and number joined by a colon; the message below puts an "N" before
        // the number.
        EXPECT_EQ(f.taskCode(), "RPT:3.10:-2147217865");
        EXPECT_EQ(f.message(), description + "\r\n\r\nErrorCode:RPT:3.10:N-2147217865");
        EXPECT_TRUE(f.lblErrorInfo->text().startsWith("The database engine"));
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // for a child whose window is not on screen.
        EXPECT_TRUE(f.lblEmail->isHidden());
        EXPECT_TRUE(f.fraWaiting->isHidden());
        f.cmdDontSend_Click();
        EXPECT_TRUE(f.isUnloaded());
    };

    HandleError(QStringLiteral("RPT:3.10"), ErrInfo{db::E_NOTABLE, description});

    EXPECT_EQ(windowsShown, 1);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(UnhandledErrorCount, 1);
    // The description is cut to 100 characters before it is encoded, so each quote counts as one
    // although it is sent as %27. The hundredth character is the "a" of "that", hence the ending
    // "and_tha". Spaces become underscores.
    EXPECT_EQ(seenAtShow,
              "GET /cgi-bin/tv5error.cgi?AutoSendError=RPT:3.10:-2147217865:ver:5.7.4-OS-0-"
              "The_database_engine_cannot_find_the_input_table_or_query_%27TempCRTable1%27._Make_sure_it_exists_and_tha"
              " HTTP/1.1");
    server.settle();
    EXPECT_EQ(server.requests.size(), 1); // closing sends nothing more
}

TEST_F(ErrorHandling, ShortReportQuery) {
    useServer();
    struct Case {
        const char* name;
        QString shortReport;
        QString message;
        QString query;
    };
    // Followed by "yyy" in the cut case, so a cut one character late would let a "y" through.
    const QString x100(100, QLatin1Char('x'));
    // The two parts are encoded differently. In the tag a space becomes %20, and "=", "&" and "#"
    // are escaped while colons stay. In the message a space becomes "_", so "e f+g" gives
    // "e_f%2Bg". The message ends at the first CR or LF.
    const Case cases[] = {
        {"no line break", "AutoSendError=MRC:5:94", "Invalid use of Null",
         "AutoSendError=MRC:5:94:ver:5.7.4-OS-0-Invalid_use_of_Null"},
        {"cut at 100", "AutoSendError=A:1", x100 + "yyy", "AutoSendError=A:1:ver:5.7.4-OS-0-" + x100},
        {"LF alone ends the line", "AutoSendError=A:1", "first line\nsecond",
         "AutoSendError=A:1:ver:5.7.4-OS-0-first_line"},
        {"start-up report", "AutoSendError=PDS:2:CUS:2.5", "MDAC at 2.5\r\n",
         "AutoSendError=PDS:2:CUS:2.5:ver:5.7.4-OS-0-MDAC_at_2.5"},
        // A tag may carry the statement that was running; it must not add keys to the request.
        {"tag with query characters", "AutoSendError=PDS:17.32:Select * from x where a='b&c=d'#::1", "e f+g",
         "AutoSendError=PDS:17.32:Select%20%2A%20from%20x%20where%20a%3D%27b%26c%3Dd%27%23::1:ver:5.7.4-OS-0-"
         "e_f%2Bg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = frmErrorReporting::shortReportUrl(c.shortReport, c.message);
        // FullyEncoded keeps the percent escapes; the default form of toString() decodes some of
        // them and would hide a difference.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), server.address() + "/cgi-bin/tv5error.cgi?" + c.query);
    }
}

TEST_F(ErrorHandling, FullReportIsSentOnTheSecondClick) {
    useServer();
    struct Case {
        const char* name;
        QString email;
        QString task;
        bool serverAnswers;
        QString query;
    };
    // The Error value starts with an encoded space, as the label's text has one after "Error:".
    // The "&" in the first task has to arrive as %26, or it would start a new key in the query.
    const Case cases[] = {
        {"empty e-mail, silent server", "", "printing & reporting", false,
         "FullReport=Email=&Error=%20FGR:22.80:3021&Task=printing%20%26%20reporting"},
        {"e-mail and task, answering server", "ops@example.org", "monthly report", true,
         "FullReport=Email=ops%40example.org&Error=%20FGR:22.80:3021&Task=monthly%20report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, and waitFor(2) below counts from an empty list: the
        // short report and then the full one.
        server.requests.clear();
        server.answer = c.serverAnswers;
        qint64 shownAt = 0;
        onShow = [&](frmErrorReporting& f) {
            // Taken before the first click, so the measured time covers the whole sending.
            shownAt = env.clock().elapsedMs();
            // The first click sends nothing more: it swaps the description for the input fields
            // and renames the button, and the form stays loaded.
            f.cmdSend_Click();
            EXPECT_FALSE(f.isUnloaded());
            EXPECT_EQ(f.lblError->text(), "Error: FGR:22.80:3021");
            EXPECT_FALSE(f.lblError->isHidden());
            EXPECT_FALSE(f.txtEmail->isHidden());
            EXPECT_FALSE(f.lblAdditinoal->isHidden());
            EXPECT_FALSE(f.txtAdditionalInfo->isHidden());
            EXPECT_TRUE(f.lblErrorInfo->isHidden());
            EXPECT_EQ(f.cmdSend->text(), "Send Above Info Now");
            f.txtEmail->setText(c.email);
            f.txtAdditionalInfo->setPlainText(c.task);
            // The second click sends, waits and unloads before it returns. The checks after it
            // still read the form's widgets, so the object has to outlive its unloading until this
            // callback is done.
            f.cmdSend_Click();
            EXPECT_TRUE(f.isUnloaded());
            EXPECT_FALSE(f.cmdSend->isEnabled());
            EXPECT_FALSE(f.cmdDontSend->isEnabled());
            EXPECT_FALSE(f.fraWaiting->isHidden());
        };

        HandleError(QStringLiteral("FGR:22.80"), ErrInfo{3021, QStringLiteral("No current record.")});

        ASSERT_TRUE(server.waitFor(2));
        // Looked up by path, so the result does not depend on which of the two requests arrived
        // first.
        EXPECT_EQ(server.requestTo("/cgi-bin/tv5errorfr.cgi"), "GET /cgi-bin/tv5errorfr.cgi?" + c.query + " HTTP/1.1");
        // One second, then at most five more while the request is open: a server that never answers costs
        // about six seconds.
        const qint64 waited = env.clock().elapsedMs() - shownAt;
        EXPECT_GE(waited, 1000);
        EXPECT_LE(waited, 7000);
        // The higher lower bound is for the silent server alone, since an answer may end the wait
        // early. Silent: 1 + 5 seconds, about 6000 ms, inside 5000 to 7000.
        if (!c.serverAnswers) {
            EXPECT_GE(waited, 5000);
        }
    }
    EXPECT_TRUE(shown().empty());
}

TEST_F(ErrorHandling, NeverSendIsStoredInEveryStartUpRowOnClose) {
    useServer();
    openMainDatabase();
    onShow = [&](frmErrorReporting& f) {
        EXPECT_FALSE(f.cboxNeverSend->isHidden());
        // click() is used because it acts as the operator does and emits clicked; setChecked()
        // would not emit it.
        f.cboxNeverSend->click();
        // The flag changes at once, the database rows later, when the window closes.
        EXPECT_TRUE(NeverSendErrors);
        EXPECT_EQ(errNevValues(), (QList<int>{0, 0})); // stored when the window closes
        f.cmdDontSend_Click();
    };
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(errNevValues(), (QList<int>{1, 1}));

    // From now on the plain message.
    expectBoxes(1);
    // The server is still configured, so it is the flag alone that now leads to the plain box;
    // windowsShown stays at 1.
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(windowsShown, 1);
    EXPECT_EQ(shown().size(), 1u);
}

TEST_F(ErrorHandling, ClearingNeverSendWritesNothing) {
    useServer();
    openMainDatabase();
    onShow = [&](frmErrorReporting& f) {
        f.cboxNeverSend->click();
        // The second click takes the first one back, so the flag has to follow the box in both
        // directions. The form is then unloaded directly, not through a button.
        f.cboxNeverSend->click();
        EXPECT_FALSE(NeverSendErrors);
        f.unload();
    };
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(errNevValues(), (QList<int>{0, 0}));
}

TEST_F(ErrorHandling, NeverSendIsNotOfferedWhenTheMainConnectionIsClosed) {
    useServer();
    openMainDatabase();
    // The pointer stays set and only the connection is closed, so a test for null would not be
    // enough to hide the check box.
    MainConnection->close();
    // Starts as false so that the test fails if the window is never shown.
    bool hidden = false;
    onShow = [&](frmErrorReporting& f) {
        hidden = f.cboxNeverSend->isHidden();
        f.cmdDontSend_Click();
    };
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_TRUE(hidden);
}

TEST_F(ErrorHandling, ModalWindowReturnsWhenClosed) {
    // The real build shows the window with exec(); closing it must end the call.
    useServer();
    openMainDatabase();
    // With this driver HandleError blocks in the window's own event loop, so the operator's part
    // has to come from a timer and not from onShow.
    const ModalDriverSwap real(std::make_unique<QtModalDriver>());
    // The operator, once the window is up.
    QTimer operatorAct;
    QObject::connect(&operatorAct, &QTimer::timeout, [&] {
        // Until the window is up, activeModalWidget() gives null and the cast does too, so the
        // early ticks do nothing.
        if (auto* f = qobject_cast<frmErrorReporting*>(QApplication::activeModalWidget())) {
            // Stopped before acting: another tick would click the check box again and clear it.
            operatorAct.stop();
            f->cboxNeverSend->click();
            f->close(); // the title bar's close button
        }
    });
    operatorAct.start(10);
    // Returns once close() has ended the modal loop. The rows below show that the title bar's
    // button stores the choice just as cmdDontSend does.
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_EQ(errNevValues(), (QList<int>{1, 1}));
}

TEST_F(ErrorHandling, ErrorWhileTheWindowIsOpenDoesNotRecurse) {
    useServer();
    onShow = [&](frmErrorReporting& f) {
        // Another window's handler fails while this one processes events.
        HandleError(QStringLiteral("FPM:4"), ErrInfo{5, QStringLiteral("Invalid procedure call")});
        // An error is counted after it has been reported. The nested one is finished and makes 1;
        // the outer one, whose window is still open, is added later and makes 2.
        EXPECT_EQ(UnhandledErrorCount, 1);
        EXPECT_FALSE(f.isUnloaded());
        f.cmdDontSend_Click();
    };
    // One box, for the nested error; the outer one has the window.
    expectBoxes(1);
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});

    EXPECT_EQ(windowsShown, 1);
    EXPECT_EQ(UnhandledErrorCount, 2);
    // The outer error comes first because it is logged before its window opens.
    EXPECT_EQ(logged(),
              (QStringList{"Overflow       ErrorCode:FGR:2:N6", "Invalid procedure call       ErrorCode:FPM:4:N5"}));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, plainText("Invalid procedure call", "FPM:4", "5"));
}

TEST_F(ErrorHandling, HiddenReportSendsWithoutShowing) {
    useServer();
    // Getting the form loads it without showing it, so the modal answer from SetUp is not used.
    auto& f = Forms::get<frmErrorReporting>();
    f.ErrorWindowHidden(QStringLiteral("AutoSendError=PDS:2:CUS:2.5"), QStringLiteral("MDAC at 2.5\r\n"));
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_EQ(windowsShown, 0);
    // The wait comes after the form has unloaded, so unloading must not cut off a request that is
    // still on its way.
    ASSERT_TRUE(server.waitFor(1));
    EXPECT_EQ(server.requests[0],
              "GET /cgi-bin/tv5error.cgi?AutoSendError=PDS:2:CUS:2.5:ver:5.7.4-OS-0-MDAC_at_2.5 HTTP/1.1");
}

TEST_F(ErrorHandling, WindowFailureFallsBackToPlainMessage) {
    useServer();
    // The exception is thrown while the window is being shown, and HandleError has to catch it: it
    // must not reach its caller.
    onShow = [](frmErrorReporting&) { throw std::runtime_error("window failed"); };
    expectBoxes(1);
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    ASSERT_EQ(shown().size(), 1u);
    // This text differs from plainText(): a blank line before the code, a shorter closing sentence
    // and another title. It shows that the fallback was taken and not the usual plain box.
    EXPECT_EQ(shown()[0].text, "Overflow\r\n\r\nErrorCode:FGR:2:N6\r\n\r\nIf this error persists please contact "
                               "support@example.org");
    EXPECT_EQ(shown()[0].title, "Tallyvane - Error");
    // The failed form must not stay registered, or the next error would be given the same broken
    // instance.
    EXPECT_FALSE(Forms::isLoaded<frmErrorReporting>());
    EXPECT_EQ(UnhandledErrorCount, 1);
}

TEST_F(ErrorHandling, WindowNeedsAServerAndAUsableNetwork) {
    struct Case {
        QString server;
        bool expected;
    };
    // The address needs an http or https scheme: an empty text, ftp and a text without a scheme
    // are turned down, while a port or a trailing slash does no harm.
    for (const Case& c : {Case{"", false}, Case{"ftp://127.0.0.1", false}, Case{"not a url", false},
                          Case{"http://127.0.0.1:8080", true}, Case{"https://errors.example.org/", true}}) {
        SCOPED_TRACE(c.server.toStdString());
        setSetting("ErrorReportServer", c.server);
        EXPECT_EQ(CanShowErrorWindow(), c.expected);
    }
    // The setting still holds the https address accepted last, so the refusal below comes from the
    // network check alone.
    auto unusable = std::make_unique<FakeHttpClient>();
    unusable->isUsable = false;
    platform().http = std::move(unusable);
    EXPECT_FALSE(CanShowErrorWindow());
}
