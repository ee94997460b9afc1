// "kolva convert SOURCE postgresql://..." run as an office runs it, onto the
// throwaway test server: what it prints, its exit status, and a run killed
// before the end.

#include "store/database.h"
#include "store/kolvadb.h"
#include "tests/support/serverdatabase.h"
#include "tests/support/testcontext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace kolva;
using namespace kolva::test;

namespace {

const QString program = QStringLiteral(KOLVA_PROGRAM_DIR "/kolva");

struct ProgramRun {
    int status = -1; // -1 when ended by a signal
    QString out;
    QString err;
};

ProgramRun kolva(const QStringList& arguments, const QStringList& environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QByteArray sha256(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

int tableCount(const QString& uri)
{
    return Database::openServer(parseDatabaseTarget(uri))
        ->scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()")
        .toInt();
}

class ConvertOntoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ServerTestDatabase::available()) << "KOLVA_TEST_PG_URI is not set";
        server = std::make_unique<ServerTestDatabase>();
        ASSERT_TRUE(QFile::copy(testDataPath("legacy_kolva.mdb"), access));
    }

    std::unique_ptr<ServerTestDatabase> server;
    TempProgramDir dir{false};
    const QString access = dir.filePath("KOLVA.MDB");
};

TEST_F(ConvertOntoServer, ExitStatusAndWhatIsSaid)
{
    const QString uri = server->uri();
    const QString shown = parseDatabaseTarget(uri).displayName();
    const QByteArray before = sha256(access);
    const QString file = dir.filePath("office.mdb");
    const struct {
        QStringList arguments;
        int status;
        QString says; // on standard output when 0, else on standard error
    } cases[] = {
        {{"convert", access, uri}, 0, "Survey records: 5 of 5\nSurveyors: 3 of 3"},
        {{"convert", access, uri}, 1, "holds KOLVA tables already"},
        {{"convert", access, "postgresql://kolva:hunter2@dbhost/kolva"}, 2, "~/.pgpass"},
        {{"convert", uri}, 3, "is on a server: there is nothing to convert"},
        {{"convert", "--database", uri}, 3, "is on a server: there is nothing to convert"},
        // A file already converted is copied onto a server, not into a file.
        {{"convert", access, file}, 0, "The Access database has been converted."},
        {{"convert", file}, 3, "has been converted. Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = kolva(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE((c.status == 0 ? run.out : run.err).contains(c.says)) << run.out.toStdString() << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("hunter2"));
        EXPECT_EQ(sha256(access), before);
    }
    EXPECT_TRUE(kolva({"convert", access, uri}).err.contains("Nothing was written to the database " + shown));

    QFile log(access + ".conversion.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("New database: " + shown + "\n"));

    // The converted file onto a second server database: the same rows.
    ServerTestDatabase second;
    const ProgramRun copied = kolva({"convert", file, second.uri(), "--quiet"});
    EXPECT_EQ(copied.status, 0) << copied.err.toStdString();
    EXPECT_EQ(copied.out, "");
    auto db = openKolvaDatabase(second.uri());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM _Archived_SurveyData").toInt(), 5);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM _Survey_History WHERE Action = 'converted'").toInt(), 5);
}

TEST_F(ConvertOntoServer, ARunKilledBeforeTheEndLeavesNothingOnTheServer)
{
    const QByteArray before = sha256(access);
    for (const char* step : {"copied", "committing"}) {
        SCOPED_TRACE(step);
        const ProgramRun killed =
            kolva({"convert", access, server->uri()}, {QStringLiteral("KOLVA_TEST_CONVERSION_KILL_AT=%1").arg(step)});
        EXPECT_EQ(killed.status, -1) << killed.err.toStdString();
        EXPECT_EQ(tableCount(server->uri()), 0);
        EXPECT_EQ(sha256(access), before);
    }
    const ProgramRun again = kolva({"convert", access, server->uri()});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(openKolvaDatabase(server->uri())->scalar("SELECT COUNT(*) FROM _Archived_SurveyData").toInt(), 5);
}

TEST_F(ConvertOntoServer, AConnectionLostBeforeTheServerSavedItIsSaidAndNothingIsLeft)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KOLVA_TEST_CONVERSION_STOP_AT", "committing");
    process.setProcessEnvironment(env);
    process.start(program, {"convert", access, server->uri()});
    ASSERT_TRUE(process.waitForStarted());
    // Stopped just before the commit: its connection is ended by the server.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stat.close();
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
        },
        60000));
    auto admin = Database::openServer(parseDatabaseTarget(server->uri()));
    EXPECT_EQ(admin->scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                            "current_database() AND state = 'idle in transaction' AND pid <> pg_backend_pid()")
                  .toInt(),
              1);
    admin.reset();
    ::kill(pid_t(process.processId()), SIGCONT);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("failed while the server saved it")) << err.toStdString();
    EXPECT_EQ(tableCount(server->uri()), 0);
}

} // namespace
