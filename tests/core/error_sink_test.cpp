// The error handler shows nothing itself: it hands the error to the sink the windows library registers, and
// without one uses the plain box of the prompts.
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Checks which way HandleError takes to show an error: the sink's window, the sink's plain
// message, or the prompts when no sink is registered. This sink writes both kinds of call into one
// list, so a test sees their order as well as their text. The fixture registers it before each
// test, keeps the sink it replaced and puts that one back afterwards.
struct RecordingSink : ErrorSink {
    bool window = true;
    QStringList shown; // "window <short report> | <message>" or "message <text>"
    // Runs inside showWindow, which lets a test raise an error while the first is still being
    // shown.
    std::function<void()> duringWindow;
    bool canShowWindow() override { return window; }
    void showWindow(const QString& shortReport, const QString& message) override {
        shown << QStringLiteral("window ") + shortReport + QStringLiteral(" | ") + message;
        if (duringWindow)
            duringWindow();
    }
    void showMessage(const QString& text) override { shown << QStringLiteral("message ") + text; }
};

class ErrorSinkTest : public EnvTest {
protected:
    void SetUp() override {
        auto s = std::make_unique<RecordingSink>();
        // The plain pointer is taken before ownership moves to the handler; it is valid only as
        // long as this sink stays registered.
        sink = s.get();
        saved = SetErrorSink(std::move(s));
    }
    void TearDown() override { SetErrorSink(std::move(saved)); }
    RecordingSink* sink = nullptr;
    std::unique_ptr<ErrorSink> saved;
};

TEST_F(ErrorSinkTest, TheWindowWhenTheSinkCanShowItElseThePlainMessage) {
    // Without a configured support address the message names the console's own support page.
    const QString plain = QStringLiteral("message Overflow\rErrorCode:FGR:2:N6\r\n\r\nIf this error persists please "
                                         "contact the TV5 support team at:\r\n") +
                          env.programFolder() + QStringLiteral("Help/Support.htm");
    EXPECT_TRUE(QFile::exists(env.programFolder() + QStringLiteral("Help/Support.htm"))) << "the build ships it";
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    sink->window = false;
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    sink->window = true;
    // The window is available again, but this setting alone is enough to choose the plain message.
    NeverSendErrors = true;
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(sink->shown,
              QStringList(
                  {QStringLiteral("window AutoSendError=FGR:2:6 | Overflow\r\n\r\nErrorCode:FGR:2:N6"), plain, plain}));
    // Each error is logged and counted once, however it was shown.
    EXPECT_EQ(env.eventLog().texts().size(), 3);
    EXPECT_EQ(UnhandledErrorCount, 3);
    // True although NeverSendErrors is set: the answer does not take that setting into account.
    EXPECT_TRUE(CanShowErrorWindow());
}

TEST_F(ErrorSinkTest, AnErrorWhileTheWindowIsShownTakesThePlainMessage) {
    // If the nested error opened the window too, this function would run again and again without
    // end.
    sink->duringWindow = [] { HandleError(QStringLiteral("X:1"), ErrInfo{5, QStringLiteral("Nested")}); };
    HandleError(QStringLiteral("X:0"), ErrInfo{5, QStringLiteral("Outer")});
    // The outer error comes first because showWindow notes its line before it calls duringWindow.
    ASSERT_EQ(sink->shown.size(), 2);
    EXPECT_TRUE(sink->shown[0].startsWith(QStringLiteral("window AutoSendError=X:0:5")));
    EXPECT_TRUE(sink->shown[1].startsWith(QStringLiteral("message Nested\rErrorCode:X:1:N5")));
    EXPECT_EQ(UnhandledErrorCount, 2);
}

TEST_F(ErrorSinkTest, WithoutASinkThePromptsShowThePlainBox) {
    // The returned sink is not kept, so the recording one is destroyed here and the sink pointer
    // must not be used afterwards.
    SetErrorSink(nullptr);
    EXPECT_FALSE(CanShowErrorWindow());
    env.prompts().expect(Answer::Ok);
    HandleError(QStringLiteral("FGR:2"), ErrInfo{6, QStringLiteral("Overflow")});
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
    EXPECT_EQ(env.prompts().last().icon, Icon::Critical);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("Overflow\rErrorCode:FGR:2:N6")));
}

} // namespace
} // namespace tv
