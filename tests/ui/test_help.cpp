/*
 * Checks how a HelpRouter turns a topic into the start of a viewer program, using a temporary
 * folder as the program folder. The launcher passed to the router records each start and reports
 * success or failure as told, so most tests start no process. Failures are observed as notices in
 * ScriptedMessages, and a success must leave no message.
 */
#include "platform/help/HelpRouter.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using land::help::HelpRouter;
using land::test::ScriptedMessages;

namespace {

struct Launch {
    QString program;
    QStringList arguments;
};

// A program folder with or without the help file, and a viewer that records its start.
class HelpTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this helper alone, not the test that called it. The folder is made
    // first because opening a QFile does not create missing directories.
    void makeHelpFile()
    {
        ASSERT_TRUE(QDir(dir_.path()).mkpath("Help"));
        QFile f(QDir(dir_.path()).filePath(HelpRouter::helpFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ITSF");
    }
    HelpRouter router(const QString& viewer, QStringList arguments = {}, bool starts = true)
    {
        // The callback holds a pointer to the fixture, so a router made here must not outlive the
        // test.
        return HelpRouter({dir_.path(), viewer, std::move(arguments)}, [this, starts](const QString& p, const QStringList& a) {
            launches_.push_back({p, a});
            return starts;
        });
    }
    QTemporaryDir dir_;
    std::vector<Launch> launches_;
    ScriptedMessages messages_;
};

} // namespace

TEST_F(HelpTest, AMissingHelpFileGivesANotice)
{
    router("/bin/true").showTopic("Land");
    EXPECT_TRUE(launches_.empty());
    ASSERT_EQ(messages_.count(ScriptedMessages::Kind::Notice), 1);
    EXPECT_TRUE(messages_.records()[0].text.contains("справка.chm"));
    EXPECT_EQ(messages_.records()[0].caption, "Внимание");
}

TEST_F(HelpTest, AMissingViewerOrOneThatDoesNotStartGivesANotice)
{
    makeHelpFile();
    // A bare name and a full path are both tried. Neither is found, so the launcher is not called;
    // the third router calls it and gets false, which makes the third notice.
    router("no-such-chm-viewer-here").showTopic("Land");
    router("/nonexistent/dir/viewer").showTopic("Land");
    EXPECT_TRUE(launches_.empty());
    router("/bin/true", {}, false).showTopic("Land");
    EXPECT_EQ(launches_.size(), 1u);
    EXPECT_EQ(messages_.count(ScriptedMessages::Kind::Notice), 3);
}

TEST_F(HelpTest, StartsTheViewerWithTheFileAndTopicAsArguments)
{
    makeHelpFile();
    const QString file = QDir(dir_.path()).filePath("Help/справка.chm");
    router("/bin/true").showTopic("Common");
    router("/bin/true", {"--page", "%t", "%f"}).showTopic("Options");
    ASSERT_EQ(launches_.size(), 2u);
    EXPECT_EQ(launches_[0].program, "/bin/true");
    EXPECT_EQ(launches_[0].arguments, QStringList{file});
    EXPECT_EQ(launches_[1].arguments, (QStringList{"--page", "Options", file}));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(HelpTest, TheDefaultLauncherStartsARealProgramWithoutAShell)
{
    makeHelpFile();
    // No launcher is passed, so the default one runs. The shell text stays inside one argument of
    // the program, and the file it names is not created.
    HelpRouter real({dir_.path(), "true", {"%f; touch should-not-exist"}});
    real.showTopic("Report");
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(QFile::exists("should-not-exist"));
}
