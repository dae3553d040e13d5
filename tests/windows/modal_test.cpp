// Forms shown modally go through the platform's modal driver; the scripted one takes them in order, answers a
// form class whenever it shows, and fails the test on a form nobody expected or one that never showed.
#include "support/TestEnv.h"
#include "windows/Forms.h"

#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace tv;

namespace {

class DialogA : public QDialog, public Form {
public:
    DialogA() : Form(this) { setObjectName(QStringLiteral("dlgA")); }
};
class DialogB : public QDialog, public Form {
public:
    DialogB() : Form(this) { setObjectName(QStringLiteral("dlgB")); }
};

TEST(ModalSeamTest, QueuedFormsComeInOrderAndStandingAnswersTakeTheRest) {
    TestEnv env;
    DialogA a;
    DialogB b;
    QStringList acted;
    env.modals()
        .expect<DialogA>([&](DialogA& f) {
            EXPECT_EQ(&f, &a);
            acted << QStringLiteral("first A");
        })
        .expect<DialogB>([&](DialogB&) { acted << QStringLiteral("B"); })
        .answer<DialogA>([&](DialogA&) { acted << QStringLiteral("any A"); });
    a.ShowModal();
    a.ShowModal(); // B is next in the queue: A goes to its standing answer
    b.ShowModal();
    a.ShowModal();
    EXPECT_EQ(acted, (QStringList{"first A", "any A", "B", "any A"}));
    EXPECT_EQ(env.modals().shown(), (QStringList{"dlgA", "dlgA", "dlgB", "dlgA"}));
    EXPECT_EQ(env.modals().remaining(), 0);

    env.modals().forget<DialogA>();
    EXPECT_NONFATAL_FAILURE(a.ShowModal(), "dlgA was shown modally, and nobody expected it");
}

TEST(ModalSeamTest, AFormOutOfTurnFailsAndLeavesTheQueue) {
    TestEnv env;
    DialogB b;
    int actions = 0;
    env.modals().expect<DialogA>([&](DialogA&) { ++actions; });
    EXPECT_NONFATAL_FAILURE(b.ShowModal(), "dlgB was shown modally where (anonymous namespace)::DialogA was expected");
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(env.modals().remaining(), 1);
    DialogA a;
    a.ShowModal();
    EXPECT_EQ(actions, 1);
}

TEST(ModalSeamTest, AnExpectedFormThatNeverShowsFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            TestEnv env;
            env.modals().expect<DialogA>();
        },
        "1 expected modal form(s) were never shown");
}

} // namespace
