// The program started on a PostgreSQL database of the throwaway test server.

#include "store/databasetarget.h"
#include "store/kolvadb.h"
#include "tests/app/apptest.h"
#include "tests/support/serverdatabase.h"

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

} // namespace
