// Converting onto a real PostgreSQL server (tests/support/pgcluster.sh):
// the rows it holds afterwards are the rows the same conversion writes into
// a file, value for value; a database with KOLVA tables is refused; a
// failure leaves the server database as it was.
#include "store/conversion.h"
#include "store/conversionserver.h"
#include "store/kolvadb.h"
#include "tests/support/progressrecorder.h"
#include "tests/support/serverdatabase.h"
#include "tests/support/testcontext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace kolva;
using namespace kolva::test;

namespace {

const QStringList kolvaTables = {"_Archived_SurveyData", "Surveyors",       "Species",        "RiskZone",
                                 "Risk_Rating",          "_Streets_Master", "Streets_PDA",    "_tblCorrAction",
                                 "_tblCosts",            "_Survey_History", "_Imported_Files", "_tblMobilization"};

// One value with the kind the engine gave it, so that "", NULL, 5 and "5"
// all differ.
QString shown(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return QStringLiteral("I") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("R") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("B") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return QStringLiteral("T") + value.toString();
    }
}

// Every row of a table in the order written, one line each.
QString rowsOf(Database& db, const QString& table)
{
    QStringList names;
    for (const TableColumn& column : tableColumns(db, table))
        names << column.name.toLower();
    QSqlQuery q = db.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(", "), table, writtenOrder(db)));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < names.size(); ++i)
            values << shown(q.value(i));
        rows << values.join(" | ");
    }
    return rows.join('\n');
}

QStringList serverTables(Database& db)
{
    QStringList names;
    QSqlQuery q = db.query("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                           "ORDER BY table_name");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

struct FileState {
    QByteArray digest;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return {QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256),
            QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

class ServerConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ServerTestDatabase::available()) << "KOLVA_TEST_PG_URI is not set";
        server = std::make_unique<ServerTestDatabase>();
        ASSERT_TRUE(QFile::copy(testDataPath("legacy_kolva.mdb"), access));
    }
    ConversionResult convert(const QString& source, const QString& target, Progress* stages = nullptr)
    {
        ConversionRequest request;
        request.accessPath = source;
        request.targetPath = target;
        request.now = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        request.user = QStringLiteral("arborist");
        return convertAccessDatabase(request, stages ? *stages : progress);
    }
    std::unique_ptr<Database> connect() { return Database::openServer(parseDatabaseTarget(server->uri())); }
    // Empty again, without the cost of a new database.
    void emptyServerDatabase() { connect()->execScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public"); }

    std::unique_ptr<ServerTestDatabase> server;
    TempProgramDir dir{false};
    const QString access = dir.filePath("KOLVA.MDB");
    ProgressRecorder progress;
};

TEST_F(ServerConversionTest, AnAccessFileGivesTheServerTheRowsItGivesAFile)
{
    const QString file = dir.filePath("converted.mdb");
    const FileState before = stateOf(access);
    const ConversionResult onFile = convert(access, file);
    const ConversionResult onServer = convert(access, server->uri());

    EXPECT_EQ(stateOf(access), before) << "the Access file is only read";
    EXPECT_EQ(onServer.countLines(), onFile.countLines());
    EXPECT_TRUE(onServer.countLines().contains("Survey records: 5 of 5"));
    EXPECT_EQ(onServer.databasePath, parseDatabaseTarget(server->uri()).displayName());
    EXPECT_EQ(onServer.logPath, access + ".conversion.log");
    EXPECT_TRUE(onServer.summary().contains("The new database: " + onServer.databasePath));

    auto fileDb = Database::open(file);
    auto serverDb = openKolvaDatabase(server->uri());
    EXPECT_EQ(schemaVersion(*serverDb), CurrentSchemaVersion);
    for (const QString& table : kolvaTables)
        EXPECT_EQ(rowsOf(*serverDb, table).toStdString(), rowsOf(*fileDb, table).toStdString()) << table.toStdString();
    // What the comparison rests on: the apostrophe, the empty text apart
    // from NULL, the dates as stored text.
    EXPECT_EQ(serverDb->scalar("SELECT Surveyor FROM _Archived_SurveyData WHERE ID = 3").toString(), "O'NEIL P");
    EXPECT_EQ(serverDb->scalar("SELECT COUNT(*) FROM _Archived_SurveyData WHERE CorrectiveActions = ''").toInt(), 1);
    EXPECT_EQ(serverDb->scalar("SELECT Date_Evaluated FROM _Archived_SurveyData WHERE ID = 4").toString(),
              "2008-11-05 13:30:45");

    // Rows added afterwards take keys after the converted ones.
    serverDb->exec("INSERT INTO _Archived_SurveyData (Surveyor) VALUES ('NEW')");
    EXPECT_EQ(serverDb->lastInsertId(), 6);
    serverDb->exec("INSERT INTO _tblCosts (CA_TYPE) VALUES (3)");
    EXPECT_EQ(serverDb->lastInsertId(), 6);

    QFile log(onServer.logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logText.contains("New database: " + onServer.databasePath + "\n")) << logText.toStdString();
    EXPECT_TRUE(logText.contains("Survey records: 5 of 5\n"));
}

TEST_F(ServerConversionTest, AKolvaFileIsCopiedAsItIsAndLeftUnchanged)
{
    const QString file = dir.filePath("office.mdb");
    convert(access, file);
    {
        auto db = openKolvaDatabase(file);
        db->exec("INSERT INTO _Archived_SurveyData (ID, Surveyor, Note, StreetName) VALUES (?, ?, ?, ?)",
                 {6, QString::fromUtf8("ZO\u00cb \u2013 caf\u00e9"), "", QVariant()});
        // A record deleted since: its key is never given again.
        db->exec("INSERT INTO _Archived_SurveyData (ID, Surveyor) VALUES (9, 'GONE')");
        db->exec("DELETE FROM _Archived_SurveyData WHERE ID = 9");
        db->exec("INSERT INTO _Survey_History (Survey_ID, Action, Changed_At, Changed_By) "
                 "VALUES (9, 'deleted', '2024-04-01 08:00:00', 'pat')");
        db->exec("INSERT INTO _Imported_Files (Digest, File_Name, Byte_Size, Imported_At, Survey_ID) "
                 "VALUES (?, 'A.TREE', 120, '2024-04-02 09:00:00', 6)",
                 {QByteArray::fromHex("00ff10a5e3") + QByteArray(27, '\x7f')});
        db->exec("UPDATE _tblMobilization SET Mobilize_Cost = 125.75");
    }
    const FileState before = stateOf(file);

    const ConversionResult result = convert(file, server->uri());

    EXPECT_EQ(stateOf(file), before) << "the file is only read";
    EXPECT_TRUE(result.fromKolvaFile);
    EXPECT_TRUE(result.countLines().contains("Survey records: 6 of 6")) << result.countLines().join('\n').toStdString();
    EXPECT_TRUE(result.countLines().contains("Survey record history: 6 of 6"));
    EXPECT_EQ(result.logPath, file + ".conversion.log");
    auto fileDb = Database::openReadOnly(file);
    auto serverDb = openKolvaDatabase(server->uri());
    for (const QString& table : kolvaTables)
        EXPECT_EQ(rowsOf(*serverDb, table).toStdString(), rowsOf(*fileDb, table).toStdString()) << table.toStdString();
    serverDb->exec("INSERT INTO _Archived_SurveyData (Surveyor) VALUES ('NEW')");
    EXPECT_EQ(serverDb->lastInsertId(), 10);
    serverDb->exec("INSERT INTO _Imported_Files (Digest, File_Name, Byte_Size, Imported_At) "
                   "VALUES ('\\x01', 'B.TREE', 1, '2024-04-03 09:00:00')");
    EXPECT_EQ(serverDb->lastInsertId(), 2);
}

TEST_F(ServerConversionTest, ADatabaseWithKolvaTablesIsRefusedUnchanged)
{
    const struct {
        const char* setup;
        bool refused;
    } cases[] = {
        {"CREATE TABLE _Schema_Version (Version INTEGER)", true},
        {"CREATE TABLE surveyors (id INTEGER); INSERT INTO surveyors VALUES (1)", true},
        {"CREATE TABLE payroll (id INTEGER); INSERT INTO payroll VALUES (1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        emptyServerDatabase();
        connect()->execScript(QString::fromLatin1(c.setup));
        const QStringList tablesBefore = serverTables(*connect());
        try {
            convert(access, server->uri());
            EXPECT_FALSE(c.refused) << "converted";
            EXPECT_EQ(openKolvaDatabase(server->uri())->scalar("SELECT COUNT(*) FROM _Archived_SurveyData").toInt(), 5);
        } catch (const ConversionFailed& failed) {
            EXPECT_TRUE(c.refused) << failed.message().toStdString();
            EXPECT_TRUE(failed.message().contains("holds KOLVA tables already")) << failed.message().toStdString();
            EXPECT_TRUE(failed.message().contains("Nothing was written to the database " + parseDatabaseTarget(server->uri()).displayName()))
                << failed.message().toStdString();
            EXPECT_EQ(serverTables(*connect()), tablesBefore);
        }
    }
    // A KOLVA database in use, with its records.
    emptyServerDatabase();
    openKolvaDatabase(server->uri())->exec("INSERT INTO _Archived_SurveyData (Tree_ID) VALUES (77)");
    EXPECT_THROW(convert(access, server->uri()), ConversionFailed);
    EXPECT_EQ(connect()->scalar("SELECT Tree_ID FROM _Archived_SurveyData").toInt(), 77);
    EXPECT_EQ(connect()->scalar("SELECT COUNT(*) FROM _Archived_SurveyData").toInt(), 1);
}

TEST_F(ServerConversionTest, AFailureOrAStopLeavesTheServerDatabaseWithoutKolvaTables)
{
    // A value a file holds that the server's column refuses.
    const QString odd = dir.filePath("odd.mdb");
    convert(access, odd);
    Database::open(odd)->exec("UPDATE Risk_Rating SET Risk_Order = 'x' WHERE Risk_Question_Num = 4");
    const QString older = dir.filePath("older.mdb");
    makeDatabaseOfVersion(older, 5);
    const struct {
        QString source;
        QString stopAt; // a step at which the user stops the conversion
        const char* says;
    } cases[] = {
        {odd, {}, "could not be written to the new database"},
        {access, "Checking the new database", nullptr},
        {access, "Copying streets", nullptr},
        {older, {}, "Open it with KOLVA once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " " + c.stopAt.toStdString());
        ProgressRecorder stopping;
        if (!c.stopAt.isEmpty())
            stopping.cancelAt(c.stopAt);
        try {
            convert(c.source, server->uri(), &stopping);
            ADD_FAILURE() << "converted";
        } catch (const ConversionFailed& failed) {
            ASSERT_NE(c.says, nullptr) << failed.message().toStdString();
            EXPECT_TRUE(failed.message().contains(c.says)) << failed.message().toStdString();
            EXPECT_TRUE(failed.message().contains("Nothing was written to the database")) << failed.message().toStdString();
        } catch (const ConversionCancelled&) {
            EXPECT_EQ(c.says, nullptr);
        }
        EXPECT_EQ(serverTables(*connect()), QStringList());
    }
    // And then the conversion can be run again.
    convert(access, server->uri());
    EXPECT_EQ(connect()->scalar("SELECT COUNT(*) FROM _Archived_SurveyData").toInt(), 5);
}

TEST_F(ServerConversionTest, AUriWithAPasswordIsRefusedWithoutRepeatingIt)
{
    try {
        convert(access, "postgresql://kolva:hunter2@dbhost/kolva");
        FAIL() << "converted";
    } catch (const ConversionFailed& failed) {
        EXPECT_TRUE(failed.message().contains("~/.pgpass")) << failed.message().toStdString();
        EXPECT_FALSE(failed.message().contains("hunter2"));
    }
}

} // namespace
