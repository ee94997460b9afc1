// The program started on a PostgreSQL database of the throwaway test server.

#include "store/databasetarget.h"
#include "store/kolvadb.h"
#include "tests/app/apptest.h"
#include "tests/support/serverdatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <vector>

using namespace kolva;
using namespace kolva::test;

namespace {

TEST_F(AppTest, OnAServerDatabaseTheMainWindowNamesItAndTheSchemaIsMade)
{
    ASSERT_TRUE(ServerTestDatabase::available()) << "KOLVA_TEST_PG_URI is not set";
    ServerTestDatabase server;
    StartOptions options;
    options.databasePath = server.uri();
    frmMain* main = start(options);
    ASSERT_NE(main, nullptr) << prompter.messageTexts().join('\n').toStdString();
    EXPECT_EQ(main->windowTitle(), "KOLVA - " + parseDatabaseTarget(server.uri()).displayName());
    EXPECT_TRUE(main->windowTitle().contains(server.name()));
    EXPECT_TRUE(prompter.prompts().empty());
    session.reset();
    auto db = openKolvaDatabase(server.uri());
    EXPECT_EQ(schemaVersion(*db), CurrentSchemaVersion);
}

TEST_F(AppTest, OnAFileTheMainWindowTitleIsThePrograms)
{
    frmMain* main = start();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), "KOLVA");
}

TEST_F(AppTest, AServerUriWithAPasswordIsSaidAndNothingStarts)
{
    StartOptions options;
    options.databasePath = "postgresql://arborist:hunter2@db.invalid/trees";
    prompter.answer(MsgAnswer::Ok);
    EXPECT_EQ(start(options), nullptr);
    const QString said = prompter.messageTexts().join('\n');
    EXPECT_TRUE(said.contains("~/.pgpass")) << said.toStdString();
    EXPECT_TRUE(said.contains("PGPASSFILE"));
    EXPECT_FALSE(said.contains("hunter2"));
    EXPECT_EQ(prompter.last().message.icon, MsgIcon::Critical);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("postgresql:")));
}

// What Qt's log says while a test runs.
QStringList logged;
void keepLogged(QtMsgType, const QMessageLogContext&, const QString& text)
{
    logged << text;
}

// A database of the login that must give a password, with no password file
// anywhere: libpq finds no password of its own.
class PasswordStartTest : public AppTest {
protected:
    PasswordStartTest()
    {
        qputenv("PGPASSFILE", dir.filePath("no-password-file").toLocal8Bit());
        server.giveTo(PasswordLogin);
        logged.clear();
        previousHandler = qInstallMessageHandler(keepLogged);
    }
    ~PasswordStartTest() override
    {
        qInstallMessageHandler(previousHandler);
        qunsetenv("PGPASSFILE");
    }
    StartOptions options() const
    {
        StartOptions o;
        o.databasePath = server.uriFor(PasswordLogin);
        return o;
    }
    // Everything the program said, showed or wrote.
    QString everythingSaid()
    {
        QStringList all = prompter.messageTexts() + logged;
        for (const PromptRecord& p : prompter.prompts())
            all << p.input.title << p.input.prompt << p.input.initialText;
        if (session)
            all << session->mainWindow()->windowTitle();
        QFile file(settings.path());
        if (file.open(QIODevice::ReadOnly))
            all << QString::fromUtf8(file.readAll());
        return all.join('\n');
    }

    ServerTestDatabase server;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(PasswordStartTest, TheWindowsAskForThePasswordUntilItIsRightOrCancelled)
{
    const QString wrong = QStringLiteral("not-the-password");
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> typed;
        bool opens;
    };
    const Case cases[] = {
        {"right at once", {PasswordOfLogin}, true},
        {"wrong, then right", {wrong, PasswordOfLogin}, true},
        {"cancelled", {std::nullopt}, false},
        {"wrong, then cancelled", {wrong, std::nullopt}, false},
    };
    const QString shown = parseDatabaseTarget(server.uriFor(PasswordLogin)).displayName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        logged.clear();
        for (const auto& typed : c.typed)
            prompter.answerInput(typed);
        frmMain* main = start(options());
        EXPECT_EQ(main != nullptr, c.opens) << prompter.messageTexts().join('\n').toStdString();
        ASSERT_EQ(prompter.prompts().size(), c.typed.size()) << "no other message";
        for (size_t i = 0; i < c.typed.size(); ++i) {
            const PromptRecord& asked = prompter.prompts()[i];
            EXPECT_EQ(asked.kind, PromptRecord::Kind::Input);
            EXPECT_TRUE(asked.input.password) << "typed without being shown";
            EXPECT_TRUE(asked.input.prompt.contains(shown)) << asked.input.prompt.toStdString();
            EXPECT_EQ(asked.input.prompt.contains("did not accept"), i > 0 && c.typed[i - 1] == wrong);
        }
        if (main) {
            EXPECT_EQ(main->windowTitle(), "KOLVA - " + shown);
        }
        session.reset();
        const QString said = everythingSaid();
        EXPECT_FALSE(said.contains(PasswordOfLogin)) << said.toStdString();
        EXPECT_FALSE(said.contains(wrong)) << said.toStdString();
    }
    EXPECT_TRUE(prompter.scriptDone());
}

TEST_F(PasswordStartTest, TheCommandLineSaysWhereToPutThePasswordAndNeverAsks)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(name);
    QTemporaryDir user;
    env.insert("XDG_CONFIG_HOME", user.filePath("config"));
    env.insert("XDG_DATA_HOME", user.filePath("data"));
    env.insert("PGPASSFILE", user.filePath("no-password-file"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KOLVA_PROGRAM_DIR "/kolva"),
                  {"export-csv", user.filePath("trees.csv"), "--database", server.uriFor(PasswordLogin)});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(err.contains("asked for a password")) << err.toStdString();
    EXPECT_TRUE(err.contains("~/.pgpass")) << err.toStdString();
    EXPECT_TRUE(err.contains("PGPASSFILE"));
    EXPECT_FALSE(QFileInfo::exists(user.filePath("trees.csv")));
}

} // namespace
