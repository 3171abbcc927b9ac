#include "base/Errors.h"
#include "controls/CompletingComboBox.h"
#include "controls/DBGrid.h"
#include "controls/SearchEdit.h"
#include "data/DataSet.h"
#include "data/ID3v2Tags.h"
#include "data/LibrarySchema.h"
#include "data/PlaylistEntries.h"
#include "data/Playlists.h"
#include "data/PostgresEngine.h"
#include "data/SelectionSql.h"
#include "data/SongListings.h"
#include "data/SongWriter.h"
#include "data/SqlDialect.h"
#include "data/Table.h"
#include "data/URegistry.h"
#include "import/ImportWalker.h"
#include "tests/support/Children.h"
#include "tests/support/MainWindowHost.h"
#include "tests/support/PlaylistRaces.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/SilentMp3.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

// The library on a PostgreSQL server (tests/with_postgresql.sh starts one and names its
// database in QUILLMERE_TEST_PG): the gateway, and the command line on a server library and on
// a library file side by side.

namespace
{

QString ServerAddress()
{
    return qEnvironmentVariable("QUILLMERE_TEST_PG");
}

// What the server is sent instead of SQLite's phrases; literals are left as they are.
TEST(PostgresText, RewritesOnlyOutsideLiteralsAndNumbersParameters)
{
    const TPostgresText like = PostgresText(QStringLiteral(
        "SELECT * FROM Playlist_DB\rWHERE ((ID3_Artist = 'a LIKE ''b'' :x')\r) AND ID3_Comment "
        "LIKE '%50\\%'\rAND Path = :path AND Filename = :name AND Path <> :path"));
    EXPECT_EQ(like.Text.toStdString(),
              "SELECT * FROM Playlist_DB\rWHERE ((ID3_Artist = 'a LIKE ''b'' :x')\r) AND "
              "ID3_Comment COLLATE \"C\" ILIKE '%50\\%' ESCAPE ''\rAND Path = $1 AND Filename "
              "= $2 AND Path <> $1");
    EXPECT_EQ(like.Parameters, QStringList({QStringLiteral("path"), QStringLiteral("name")}));
    EXPECT_FALSE(like.DuplicateIsSkipped);

    EXPECT_EQ(PostgresText(QStringLiteral("DELETE FROM Playlist_DB WHERE Row_ID IN (SELECT value "
                                          "FROM json_each(:ids))"))
                  .Text.toStdString(),
              "DELETE FROM Playlist_DB WHERE Row_ID IN (SELECT CAST(value AS bigint) FROM "
              "json_array_elements_text(CAST($1 AS json)))");
    const TPostgresText insert = PostgresText(
        QStringLiteral("INSERT INTO Playlist_DB(Path, Filename)\r\nVALUES(:p, ':f');"));
    EXPECT_TRUE(insert.DuplicateIsSkipped);
    EXPECT_EQ(insert.Text.toStdString(),
              "INSERT INTO Playlist_DB(Path, Filename)\r\nVALUES($1, "
              "':f') ON CONFLICT (Path, Filename) DO NOTHING RETURNING Row_ID");
    EXPECT_FALSE(PostgresText(QStringLiteral("INSERT INTO Playlist_DB(Path) VALUES('a'); SELECT 1"))
                     .DuplicateIsSkipped);
    EXPECT_EQ(
        PostgresText(QStringLiteral("INSERT INTO Playlists(Name) VALUES(:n)")).Text.toStdString(),
        "INSERT INTO Playlists(Name) VALUES($1) RETURNING PlayList_ID");
}

// Addresses that hold a password, in every form libpq reads or fails to read: each is refused,
// and no message repeats the address or any piece of it.
TEST(ServerAddress, APasswordIsRefusedInEveryFormAndNeverRepeated)
{
    for (const QString &address : {
             QStringLiteral("postgresql://quillmere:S3cretPW@[]/x"),
             QStringLiteral("postgresql://quillmere:S3cretPW@[::1/x"),
             QStringLiteral("postgresql://quillmere:S3cretPW@127.0.0.1:1/x?a"),
             QStringLiteral("postgresql://quillmere:S3cretPW@127.0.0.1:1/x?a=b=c"),
             QStringLiteral("postgresql://quillmere:S3c%zzretPW@127.0.0.1:1/x"),
             QStringLiteral("postgresql://quillmere@127.0.0.1:1/x?password=S3c%zzretPW"),
             QStringLiteral("postgresql://quillmere@127.0.0.1:1/x?password=%00S3cretPW"),
             QStringLiteral("postgresql://quillmere@127.0.0.1:1/x?password="),
             QStringLiteral("postgresql://quillmere:@127.0.0.1:1/x"),
             QStringLiteral("postgresql://quillmere%3AS3cretPW@127.0.0.1:1/x"),
             QStringLiteral("postgres://quillmere@127.0.0.1:1/x?pass%77ord=S3cretPW"),
             QStringLiteral("postgresql://127.0.0.1:1?password=S3cretPW"),
             QStringLiteral("POSTGRESQL://quillmere:S3cretPW@127.0.0.1:1/x"),
             QStringLiteral(" Postgres://quillmere:S3cretPW@127.0.0.1:1/x"),
             QStringLiteral("postgresql://127.0.0.1:1/x?dbname=postgresql://u:S3cretPW@h/y"),
         }) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(IsServerLibrary(address));
        TConnection connection;
        connection.SetLibraryAddress(address);
        for (const auto &attempt : {std::function<void()>([&] { connection.Open(); }),
                                    std::function<void()>([&] { CreateLibrary(address); })}) {
            try {
                attempt();
                ADD_FAILURE() << "took the address";
            } catch (const EDatabaseError &e) {
                // Neither the password nor a piece of it, nor the address.
                EXPECT_FALSE(e.Message().contains(QStringLiteral("S3c")))
                    << e.Message().toStdString();
                EXPECT_FALSE(e.Message().contains(QStringLiteral("127.0.0.1")));
                EXPECT_NE(e.Failure(), TDatabaseFailure::ConnectionLost)
                    << e.Message().toStdString();
            }
        }
        for (const QString &verb : {QStringLiteral("songs"), QStringLiteral("init")}) {
            const TRun run = RunProgram(QStringLiteral(QUILLMERE_LIB_BINARY),
                                        {QStringLiteral("--library"), address, verb});
            EXPECT_NE(run.ExitCode, 0);
            EXPECT_FALSE(run.Err.contains("S3c")) << run.Err.constData();
            EXPECT_FALSE(run.Err.contains("127.0.0.1")) << run.Err.constData();
        }
    }
    // A scheme in capitals is an address for libpq too: it is tried, not taken for a file.
    TConnection connection;
    connection.SetLibraryAddress(QStringLiteral("POSTGRESQL://quillmere@127.0.0.1:1/x"));
    try {
        connection.Open();
        FAIL() << "reached a server that is not there";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::ConnectionLost) << e.Message().toStdString();
    }
    EXPECT_FALSE(IsServerLibrary(QStringLiteral("postgresql:/x")));
}

class ServerLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uri = ServerAddress();
        // Under CI a server test never passes by skipping.
        if (uri.isEmpty() && qEnvironmentVariableIsSet("CI"))
            FAIL()
                << "QUILLMERE_TEST_PG is not set, and CI is: run through tests/with_postgresql.sh";
        if (uri.isEmpty())
            GTEST_SKIP() << "QUILLMERE_TEST_PG is not set: run through tests/with_postgresql.sh";
        // Every case starts from an empty database.
        OpenPostgresLibrary(uri)->ExecuteScript(
            QStringLiteral("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"));
    }
    void OpenNew()
    {
        CreateLibrary(uri);
        connection.SetLibraryAddress(uri);
        connection.Open();
    }
    qint64 Count(const QString &sql)
    {
        TStatement count(connection, sql);
        return count.Step() ? count.Integer(0) : -1;
    }
    TRun Lib(const QString &library, const QStringList &args)
    {
        return RunProgram(QStringLiteral(QUILLMERE_LIB_BINARY),
                          QStringList{QStringLiteral("--library"), library} + args);
    }
    QString uri;
    TConnection connection;
};

TEST_F(ServerLibrary, InitLaysOutALibraryOnceAndOpeningChecksIt)
{
    // An empty database is no library.
    connection.SetLibraryAddress(uri);
    try {
        connection.Open();
        FAIL() << "opened an empty database";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("is not a Quillmere library")))
            << e.Message().toStdString();
    }
    CreateLibrary(uri);
    try {
        CreateLibrary(uri);
        FAIL() << "laid out a library twice";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("already holds a library")));
    }
    connection.Open();
    EXPECT_TRUE(connection.OnServer());
    EXPECT_FALSE(connection.ReadOnly());
    EXPECT_TRUE(connection.Notes().isEmpty());
    connection.Close();

    // A layout from a newer program is refused.
    OpenPostgresLibrary(uri)->ExecuteScript(
        QStringLiteral("COMMENT ON TABLE Playlist_DB IS 'Quillmere library layout 99'"));
    try {
        connection.Open();
        FAIL() << "opened a newer layout";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("newer version")))
            << e.Message().toStdString();
    }
}

// A library laid out before the search keys gets them when it is opened, once; where that fails
// it is used as it is, and a search still finds every song that holds the words.
TEST_F(ServerLibrary, AnOlderLayoutGetsTheSearchKeysOrIsUsedAsItWas)
{
    OpenPostgresLibrary(uri)->ExecuteScript(
        QString::fromUtf8(PostgresSchemaSql) +
        QStringLiteral("COMMENT ON TABLE Playlist_DB IS '%1';").arg(PostgresLayoutComment(2)) +
        QStringLiteral("INSERT INTO Playlist_DB(Path, Filename, ID3_Title, ID3_Artist) VALUES "
                       "('/m/', 'a.mp3', 'Highway to Hell', 'AC/DC'), ('/m/', 'b.mp3', "
                       "'Back_In_Black', 'AC/DC'), ('/m/', 'c.mp3', 'Hells Bells', 'x');"
                       // Stands where the index goes, so that bringing it up to date fails.
                       "CREATE TABLE Playlist_DB_Search (x int);"));
    const auto found = [this](const QString &words) {
        TSongListing listing;
        listing.Search = words;
        listing.SortField = QStringLiteral("Row_ID");
        TParams params;
        const bool keyed = SongListingSql(connection, listing, params)
                               .contains(QStringLiteral("Playlist_Search_Keys"));
        TDataSet songs(&connection);
        OpenSongListing(songs, listing);
        QStringList files;
        for (songs.First(); !songs.Eof(); songs.Next())
            files << songs.AsString(QStringLiteral("Filename"));
        return std::pair(files.join(u' '), keyed);
    };
    const auto layout = [this] {
        TStatement comment(connection,
                           QStringLiteral("SELECT obj_description(CAST('playlist_db' AS "
                                          "regclass), 'pg_class')"));
        return comment.Step() ? comment.Text(0) : QString();
    };
    const QList<std::pair<QString, QString>> searches = {
        {QStringLiteral("HELL"), QStringLiteral("a.mp3 c.mp3")},
        {QStringLiteral("ac/dc in_bla"), QStringLiteral("b.mp3")},
        {QStringLiteral("ells ell"), QStringLiteral("c.mp3")},
    };

    connection.SetLibraryAddress(uri);
    connection.Open();
    ASSERT_EQ(connection.Notes().size(), 1);
    EXPECT_TRUE(connection.Notes()[0].contains(QStringLiteral("could not be brought up to date")))
        << connection.Notes()[0].toStdString();
    EXPECT_EQ(layout(), PostgresLayoutComment(2));
    for (const auto &[words, files] : searches)
        EXPECT_EQ(found(words), std::pair(files, false)) << words.toStdString();

    connection.ExecuteScript(QStringLiteral("DROP TABLE Playlist_DB_Search"));
    for (int open = 0; open < 2; ++open) {
        connection.Open();
        EXPECT_TRUE(connection.Notes().isEmpty());
        EXPECT_EQ(layout(), PostgresLayoutComment(ServerLayoutVersion));
        for (const auto &[words, files] : searches)
            EXPECT_EQ(found(words), std::pair(files, true)) << words.toStdString();
    }
}

TEST_F(ServerLibrary, AddressesWithPasswordsAndUnreachableServersAreRefused)
{
    for (const QString &address :
         {QStringLiteral("postgresql://quillmere:secret@127.0.0.1:1/x"),
          QStringLiteral("postgres://quillmere@127.0.0.1:1/x?password=secret")}) {
        try {
            OpenPostgresLibrary(address);
            FAIL() << "took a password";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("password")));
            EXPECT_FALSE(e.Message().contains(QStringLiteral("secret")));
        }
        const TRun run = Lib(address, {QStringLiteral("songs")});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_FALSE(run.Err.contains("secret")) << run.Err.constData();
    }
    try {
        OpenPostgresLibrary(QStringLiteral("postgresql://quillmere@127.0.0.1:1/none"));
        FAIL() << "reached a server that is not there";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::ConnectionLost);
    }
}

TEST_F(ServerLibrary, StatementsBindAndReadTypedValues)
{
    OpenNew();
    const QDateTime created(QDate(2024, 2, 29), QTime(13, 5, 9));
    TParams params;
    params.SetValue(QStringLiteral("name"), QStringLiteral("Zoë's \"mix\" :notaparameter"),
                    TFieldType::Text);
    params.SetValue(QStringLiteral("description"), QVariant(), TFieldType::Text);
    params.SetValue(QStringLiteral("created"), created, TFieldType::DateTime);
    connection.Execute(QStringLiteral("INSERT INTO Playlists(Name, Description, Date_Created) "
                                      "VALUES(:name, :description, :created)"),
                       params);
    const qint64 id = connection.LastInsertId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(connection.Changes(), 1);

    TDataSet playlists(&connection);
    playlists.SetCommandText(QStringLiteral("SELECT * FROM Playlists WHERE PlayList_ID = :id"));
    playlists.Parameters().SetValue(QStringLiteral("id"), id, TFieldType::Integer);
    playlists.Open();
    ASSERT_EQ(playlists.RecordCount(), 1);
    EXPECT_EQ(playlists.Field(0).Name, QStringLiteral("PlayList_ID"));
    EXPECT_EQ(playlists.Field(0).DataType, TFieldType::Integer);
    EXPECT_EQ(playlists.Field(1).DataType, TFieldType::Text);
    EXPECT_EQ(playlists.Field(3).Name, QStringLiteral("Date_Created"));
    EXPECT_EQ(playlists.Field(3).DataType, TFieldType::DateTime);
    EXPECT_EQ(playlists.AsString(QStringLiteral("Name")),
              QStringLiteral("Zoë's \"mix\" :notaparameter"));
    EXPECT_TRUE(playlists.IsNull(QStringLiteral("Description")));
    EXPECT_EQ(playlists.FieldValue(QStringLiteral("Date_Created")).toDateTime(), created);

    // A statement runs again with new bindings.
    TStatement byName(connection, QStringLiteral("SELECT count(*) FROM Playlists WHERE Name = "
                                                 ":n AND PlayList_ID >= :n2"));
    for (const auto &[name, expected] :
         {std::pair{QStringLiteral("ZOË'S \"MIX\" :NOTAPARAMETER"), 1},
          std::pair{QStringLiteral("other"), 0}}) {
        byName.Reset();
        byName.Bind(byName.Parameter(QStringLiteral("n")), name);
        byName.Bind(byName.Parameter(QStringLiteral("n2")), qint64(0));
        ASSERT_TRUE(byName.Step());
        EXPECT_EQ(byName.Integer(0), expected) << name.toStdString();
    }
    EXPECT_THROW(byName.Parameter(QStringLiteral("missing")), EDatabaseError);

    connection.Execute(QStringLiteral("UPDATE Playlists SET Description = 'x'"));
    EXPECT_EQ(connection.Changes(), 1);
    // A statement that outlives its connection fails instead of reaching a closed one.
    auto stale = std::make_unique<TStatement>(connection, QStringLiteral("SELECT 1"));
    byName.Reset();
    connection.Close();
    EXPECT_THROW(stale->Step(), EDatabaseError);
    EXPECT_THROW(byName.Step(), EDatabaseError);
    stale.reset();
    connection.Open();
    connection.Execute(QStringLiteral("DELETE FROM Playlists WHERE PlayList_ID < 0"));
    EXPECT_EQ(connection.Changes(), 0);
}

TEST_F(ServerLibrary, TransactionsSavepointsAndFailuresKeepTheirMeaning)
{
    OpenNew();
    {
        TTransaction outer(connection);
        EXPECT_TRUE(connection.InTransaction());
        connection.Execute(QStringLiteral("INSERT INTO Playlists(Name) VALUES('kept')"));
        {
            TTransaction inner(connection);
            connection.Execute(QStringLiteral("INSERT INTO Playlists(Name) VALUES('undone')"));
            // A failure inside the unit undoes only the unit.
            EXPECT_THROW(connection.Execute(QStringLiteral("INSERT INTO Playlists(PlayList_ID) "
                                                           "VALUES(1), (1)")),
                         EDatabaseError);
        }
        EXPECT_TRUE(connection.InTransaction());
        outer.Commit();
    }
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlists")), 1);

    // Failure kinds come from the server's error codes.
    connection.Execute(
        QStringLiteral("INSERT INTO Playlist_DB(Path, Filename) VALUES('/m/', 'a')"));
    try {
        connection.Execute(
            QStringLiteral("INSERT INTO Playlist_Songs(Row_ID, PlayList_ID) VALUES(7, 1)"));
        // The key of the last row added, given or not, as SQLite's last_insert_rowid.
        EXPECT_EQ(connection.LastInsertId(), 7);
        EXPECT_THROW(connection.Execute(QStringLiteral(
                         "INSERT INTO Playlist_DB(Path, Filename) VALUES('/m/', 'a')")),
                     EDatabaseError);
        EXPECT_EQ(connection.LastInsertId(), 7);
        connection.Execute(
            QStringLiteral("INSERT INTO Playlist_Songs(Row_ID, PlayList_ID) VALUES(7, 1)"));
        FAIL() << "a key was taken twice";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::Duplicate);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Statement: INSERT INTO Playlist_Songs")));
    }
    // A failure outside a unit ends the transaction, as a failure that undoes it does on SQLite;
    // its COMMIT then fails rather than dropping the rows unseen.
    connection.BeginTransaction();
    connection.Execute(QStringLiteral("INSERT INTO Playlists(Name) VALUES('lost')"));
    EXPECT_THROW(connection.Execute(QStringLiteral("SELECT 1 / 0")), EDatabaseError);
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlists WHERE Name = 'LOST'")), 0);

    // A lost connection says so once, clearly.
    const qint64 backend = Count(QStringLiteral("SELECT pg_backend_pid()"));
    OpenPostgresLibrary(uri)->ExecuteScript(
        QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    try {
        Count(QStringLiteral("SELECT count(*) FROM Playlists"));
        FAIL() << "the connection was not lost";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::ConnectionLost);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("connection to the library")))
            << e.Message().toStdString();
    }
}

TEST_F(ServerLibrary, NamesIgnoreCaseAndEntriesGoWithTheirPlaylist)
{
    OpenNew();
    for (const char *title : {"beta", "Alpha", "GAMMA", "alpha"})
        connection.Execute(QStringLiteral("INSERT INTO Playlist_DB(Path, Filename, ID3_Title, "
                                          "ID3_Artist, ID3_Comment) VALUES('/m/', '%1', '%1', "
                                          "'%1', '100%_%1\\\\x')")
                               .arg(QLatin1String(title)));
    TDataSet songs(&connection);
    OpenAllSongs(songs);
    QStringList titles;
    for (int row = 0; row < songs.RecordCount(); ++row)
        titles << songs.Value(row, songs.FieldIndex(QStringLiteral("ID3_Title"))).toString();
    EXPECT_EQ(titles.mid(0, 2).join(u',').toLower(), QStringLiteral("alpha,alpha"));
    EXPECT_EQ(titles.mid(2).join(u','), QStringLiteral("beta,GAMMA"));
    EXPECT_EQ(CriteriaValues(connection, TCriteriaList::Artists).size(), 3);

    TSelectionCriteria criteria;
    criteria.Artists = {QStringLiteral("ALPHA")};
    OpenSelection(songs, criteria);
    EXPECT_EQ(songs.RecordCount(), 2);
    // LIKE as SQLite has it: case of ASCII letters ignored, no escape character.
    criteria = {};
    criteria.Comment = QStringLiteral("%_BETA\\");
    OpenSelection(songs, criteria);
    EXPECT_EQ(songs.RecordCount(), 1);

    connection.Execute(QStringLiteral("INSERT INTO Playlists(Name) VALUES('p')"));
    const qint64 playlist = connection.LastInsertId();
    connection.Execute(QStringLiteral("INSERT INTO Playlist_Songs(Song_ID, PlayList_ID, "
                                      "Sequence) VALUES(1, %1, 0), (2, %1, 1)")
                           .arg(playlist));
    connection.Execute(
        QStringLiteral("DELETE FROM Playlists WHERE PlayList_ID = %1").arg(playlist));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_Songs")), 0);
}

TEST_F(ServerLibrary, AnImportAddsEachFileOnceAndItsBatchSurvivesADuplicate)
{
    OpenNew();
    TSongWriter writer(connection);
    TSongTags tags;
    tags.Title = QStringLiteral("t");
    EXPECT_TRUE(writer.InsertSong(QStringLiteral("/m/one.mp3"), tags, 1));
    // Another import added this one meanwhile.
    OpenPostgresLibrary(uri)->ExecuteScript(
        QStringLiteral("INSERT INTO Playlist_DB(Path, Filename) VALUES('/m/', 'two.mp3')"));
    // The rows go to the server together when the batch commits; only then is the duplicate
    // known.
    EXPECT_TRUE(writer.InsertSong(QStringLiteral("/m/two.mp3"), tags, 1));
    EXPECT_TRUE(writer.InsertSong(QStringLiteral("/m/three.mp3"), tags, 1));
    int statements = 0;
    connection.OnStatement = [&](const QString &) { ++statements; };
    writer.Commit();
    connection.OnStatement = {};
    EXPECT_EQ(statements, 2) << "one insert for the batch, and its commit";
    EXPECT_TRUE(writer.TakeLost().isEmpty());
    EXPECT_EQ(writer.TakeDuplicates(), QStringList{QStringLiteral("/m/two.mp3")});
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_DB")), 3);
}

// One row that the server refuses fails the batch's one statement: the batch goes again row by
// row, and only that file is left out, named once with a short reason.
TEST_F(ServerLibrary, ARowTheServerRefusesCostsOnlyItselfInItsBatch)
{
    OpenNew();
    connection.Execute(QStringLiteral(
        "ALTER TABLE Playlist_DB ADD CONSTRAINT refused CHECK (Filename <> 'f100.mp3')"));
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        WriteSilentMp3(dir.filePath(QStringLiteral("f%1.mp3").arg(i, 3, 10, QLatin1Char('0'))), {});
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        TImportWalker walker(connection);
        std::vector<TImportProblem> problems;
        walker.OnProblem = [&](const TImportProblem &problem) { problems.push_back(problem); };
        walker.ImportFolder(dir.path());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Kind, TImportProblemKind::InsertFailed);
        EXPECT_EQ(problems[0].Name, dir.filePath(QStringLiteral("f100.mp3")));
        EXPECT_TRUE(problems[0].Reason.contains(QStringLiteral("\"refused\"")))
            << problems[0].Reason.toStdString();
        EXPECT_FALSE(problems[0].Reason.contains(u'\n'));
        EXPECT_FALSE(problems[0].Reason.contains(QStringLiteral("INSERT")));
        EXPECT_EQ(walker.Counts().Imported, run == 1 ? 299 : 0);
        EXPECT_EQ(walker.Counts().Existing, run == 1 ? 0 : 299);
        EXPECT_EQ(walker.Counts().Failed, 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_DB")), 299);
    }
    // A playlist's new files too: the refused one is named, the playlist made of the others.
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    WriteSilentMp3(dir.filePath(QStringLiteral("new1.mp3")), {});
    WriteSilentMp3(dir.filePath(QStringLiteral("new2.mp3")), {});
    WriteAll(list, "new1.mp3\nf100.mp3\nnew2.mp3\nf001.mp3\n");
    const TRun run = Lib(uri, {QStringLiteral("playlist"), QStringLiteral("import"), list});
    EXPECT_EQ(run.ExitCode, 1) << run.Err.constData();
    EXPECT_EQ(run.Err.count("f100.mp3"), 1) << run.Err.constData();
    EXPECT_TRUE(run.Err.contains("\"refused\"")) << run.Err.constData();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_Songs")), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_DB")), 301);
}

// A database that cannot hold every text is no place for a library: init and opening say why.
TEST_F(ServerLibrary, ADatabaseThatIsNotUtf8IsRefusedAtInitAndAtOpening)
{
    auto server = OpenPostgresLibrary(uri);
    const QString base = uri.left(uri.lastIndexOf(u'/') + 1);
    for (const QString &encoding : {QStringLiteral("LATIN1"), QStringLiteral("WIN1252")}) {
        SCOPED_TRACE(encoding.toStdString());
        const QString name = QStringLiteral("quillmere_") + encoding.toLower();
        server->ExecuteScript(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        server->ExecuteScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING "
                                             "'%2' LC_COLLATE 'C' LC_CTYPE 'C'")
                                  .arg(name, encoding));
        const QString address = base + name;
        const QString reason = QStringLiteral("uses the encoding %1; a library needs a UTF-8 "
                                              "database")
                                   .arg(encoding);
        const TRun init = Lib(address, {QStringLiteral("init")});
        EXPECT_NE(init.ExitCode, 0);
        EXPECT_TRUE(init.Err.contains(reason.toUtf8())) << init.Err.constData();
        const TRun songs = Lib(address, {QStringLiteral("songs")});
        EXPECT_EQ(songs.ExitCode, 2);
        EXPECT_TRUE(songs.Err.contains(reason.toUtf8())) << songs.Err.constData();
        TConnection other;
        other.SetLibraryAddress(address);
        try {
            other.Open();
            FAIL() << "opened a library in a database that is not UTF-8";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(reason)) << e.Message().toStdString();
        }
        server->ExecuteScript(QStringLiteral("DROP DATABASE ") + name);
    }
}

// Filter values travel as parameters: hostile values find exactly the songs that hold them and
// run nothing, whatever the server's default for backslashes in literals.
TEST_F(ServerLibrary, FilterValuesAreBoundWhateverTheServersQuoting)
{
    OpenNew();
    const QString sneaky = QStringLiteral("\\' OR 1=1 --");
    for (const auto &[file, artist, album, comment, genre, year] :
         {std::tuple{"1.mp3", "O'Brien\\", "back\\slash", sneaky, 17, 1990},
          std::tuple{"2.mp3", "x", "y", QStringLiteral("plain"), 1, 2000}}) {
        TParams song;
        song.SetValue(QStringLiteral("f"), QLatin1String(file), TFieldType::Text);
        song.SetValue(QStringLiteral("a"), QLatin1String(artist), TFieldType::Text);
        song.SetValue(QStringLiteral("b"), QLatin1String(album), TFieldType::Text);
        song.SetValue(QStringLiteral("c"), comment, TFieldType::Text);
        song.SetValue(QStringLiteral("g"), genre, TFieldType::Integer);
        song.SetValue(QStringLiteral("y"), year, TFieldType::Integer);
        connection.Execute(QStringLiteral("INSERT INTO Playlist_DB(Path, Filename, ID3_Artist, "
                                          "ID3_Album, ID3_Comment, ID3_Genre, ID3_Year) "
                                          "VALUES('/m/', :f, :a, :b, :c, :g, :y)"),
                           song);
    }
    // A function with a trace: the filters must never call it.
    connection.ExecuteScript(
        QStringLiteral("CREATE TABLE Probe(n int); CREATE FUNCTION probe_hit() RETURNS boolean "
                       "LANGUAGE sql AS 'INSERT INTO Probe VALUES (1) RETURNING true'"));
    const QString database = uri.section(u'/', -1);
    struct TResetDefault {
        QString Uri, Database;
        ~TResetDefault()
        {
            OpenPostgresLibrary(Uri)->ExecuteScript(
                QStringLiteral("ALTER DATABASE %1 RESET standard_conforming_strings")
                    .arg(Database));
        }
    } reset{uri, database};

    for (const QString &setting : {QStringLiteral("off"), QStringLiteral("on")}) {
        SCOPED_TRACE(setting.toStdString());
        connection.ExecuteScript(
            QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = %2")
                .arg(database, setting));
        TConnection fresh;
        fresh.SetLibraryAddress(uri);
        fresh.Open();
        TStatement defaults(fresh, QStringLiteral("SELECT reset_val FROM pg_settings WHERE name = "
                                                  "'standard_conforming_strings'"));
        ASSERT_TRUE(defaults.Step());
        EXPECT_EQ(defaults.Text(0), setting);

        const auto files = [&](const TSelectionCriteria &criteria) {
            TDataSet songs(&fresh);
            OpenSelection(songs, criteria);
            QStringList names;
            for (int row = 0; row < songs.RecordCount(); ++row)
                names << songs.Value(row, songs.FieldIndex(QStringLiteral("Filename"))).toString();
            return names.join(u',');
        };
        TSelectionCriteria criteria;
        criteria.Comment = sneaky;
        EXPECT_EQ(files(criteria), QStringLiteral("1.mp3"));
        for (const QString &hostile : {QStringLiteral("\\' OR probe_hit() --"),
                                       QStringLiteral("\\' OR (SELECT probe_hit() FROM "
                                                      "pg_sleep(0)) IS NOT NULL --")}) {
            criteria.Comment = hostile;
            EXPECT_EQ(files(criteria), QString());
        }
        criteria = {};
        criteria.Artists = {QStringLiteral("o'brien\\"), QStringLiteral("\\' OR probe_hit() --")};
        criteria.Albums = {QStringLiteral("back\\slash")};
        criteria.Genres = {QStringLiteral("17. Rock")};
        criteria.StartYear = QStringLiteral("1990");
        criteria.EndYear = QStringLiteral("1990");
        EXPECT_EQ(files(criteria), QStringLiteral("1.mp3"));

        const TRun run = Lib(uri, {QStringLiteral("songs"), QStringLiteral("--comment"), sneaky});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
        EXPECT_EQ(run.Out.count('\n'), 2) << run.Out.constData();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Probe")), 0);
}

// Two computers change one playlist from what each saw: the last save wins whole.
TEST_F(ServerLibrary, APlaylistSavedFromTwoPlacesIsTheLastSaveExactly)
{
    OpenNew();
    for (int i = 1; i <= 4; ++i)
        connection.Execute(QStringLiteral("INSERT INTO Playlist_DB(Path, Filename) VALUES('/m/', "
                                          "'%1.mp3')")
                               .arg(i));
    const int playlist =
        int(InsertPlaylist(connection, QStringLiteral("Shared"), {}, QDateTime::currentDateTime()));
    TConnection other;
    other.SetLibraryAddress(uri);
    other.Open();
    TTable songs(&connection), otherSongs(&other);
    SetUpSongsTable(songs);
    SetUpSongsTable(otherSongs);
    TDataSet first(&connection), second(&other);
    SetUpPlaylistEntries(first, &songs);
    SetUpPlaylistEntries(second, &otherSongs);
    OpenPlaylistEntries(first, playlist, QStringLiteral("Sequence"), QStringLiteral("Asc"));
    for (int song = 1; song <= 3; ++song)
        AppendEntry(first, playlist, song, song);
    first.UpdateBatch();
    OpenPlaylistEntries(second, playlist, QStringLiteral("Sequence"), QStringLiteral("Asc"));
    // The first adds a song; the second, not having seen it, removes one and saves last.
    AppendEntry(first, playlist, 4, 4);
    first.UpdateBatch();
    RemoveEntries(second, {2});
    second.UpdateBatch();

    first.Close();
    OpenPlaylistEntries(first, playlist, QStringLiteral("Sequence"), QStringLiteral("Asc"));
    QList<qint64> shown;
    for (first.First(); !first.Eof(); first.Next())
        shown << first.AsInteger(QStringLiteral("Song_ID")) * 10 +
                     first.AsInteger(QStringLiteral("Sequence"));
    EXPECT_EQ(shown, (QList<qint64>{11, 32})) << "songs 1 and 3, numbered 1 and 2";
}

// Writers of one playlist from several computers wait for each other on its row.
TEST_F(ServerLibrary, WritersOfOnePlaylistAtOnceKeepEveryEntry)
{
    OpenNew();
    ExpectPlaylistWritersAtOnceKeepEveryEntry(QStringLiteral(QUILLMERE_LIB_BINARY), uri, connection,
                                              12);
}

TEST_F(ServerLibrary, AServerThatGoesAwayStopsAnImportWithOneMessage)
{
    OpenNew();
    QTemporaryDir dir;
    for (int i = 0; i < 10; ++i)
        WriteSilentMp3(dir.path() + QStringLiteral("/%1.mp3").arg(i), {});
    const qint64 backend = Count(QStringLiteral("SELECT pg_backend_pid()"));
    TImportWalker walker(connection);
    int files = 0;
    walker.OnFile = [&](const QString &) {
        if (++files == 5)
            OpenPostgresLibrary(uri)->ExecuteScript(
                QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    };
    QStringList problems;
    walker.OnProblem = [&](const TImportProblem &problem) { problems << problem.Reason; };
    try {
        walker.ImportFolder(dir.path());
        FAIL() << "the import went on without its server";
    } catch (const ELibraryUnwritable &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("was lost")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("the import stopped.")));
    }
    EXPECT_EQ(files, 5);
    // Only the rows of the open batch are told of, each as not imported.
    EXPECT_EQ(problems.size(), 4);
}

// The command line gives the same answers on both engines.
TEST_F(ServerLibrary, TheCommandLineWorksOnAServerAsOnAFile)
{
    QTemporaryDir dir;
    const QString music = dir.path() + QStringLiteral("/music");
    QDir().mkpath(music + QStringLiteral("/b"));
    SilentMp3Options options;
    options.Id3v1 = true;
    const QStringList tags[] = {
        {QStringLiteral("a.mp3"), QStringLiteral("Song One"), QStringLiteral("Nirvana"),
         QStringLiteral("hello world")},
        {QStringLiteral("b/c.mp3"), QStringLiteral("song two"), QStringLiteral("nirvana"),
         QStringLiteral("HELLO there")},
        {QStringLiteral("b/d.mp3"), QStringLiteral("Über"), QStringLiteral("Ärzte"),
         QStringLiteral("50% off")},
        // Names in other scripts, stored and listed as the file system gives them.
        {QStringLiteral(u"b/Ярослав — 東京.mp3"), QStringLiteral("Kyiv"), QStringLiteral("Tokyo"),
         QStringLiteral("far")},
    };
    for (const QStringList &tag : tags) {
        const QString file = music + u'/' + tag[0];
        WriteSilentMp3(file, options);
        ASSERT_EQ(RunProgram(QStringLiteral(QUILLMERE_LIB_BINARY),
                             {QStringLiteral("tag"), QStringLiteral("set"), file,
                              QStringLiteral("--title"), tag[1], QStringLiteral("--artist"), tag[2],
                              QStringLiteral("--comment"), tag[3]})
                      .ExitCode,
                  0);
    }
    const QString file = dir.path() + QStringLiteral("/library.mdb");
    const QList<QStringList> steps = {
        {QStringLiteral("init")},
        {QStringLiteral("import"), music},
        {QStringLiteral("import"), music},
        {QStringLiteral("songs")},
        {QStringLiteral("songs"), QStringLiteral("--artist"), QStringLiteral("NIRVANA"),
         QStringLiteral("--sort"), QStringLiteral("Title")},
        {QStringLiteral("songs"), QStringLiteral("--comment"), QStringLiteral("hello")},
        {QStringLiteral("songs"), QStringLiteral("--comment"), QStringLiteral("0%")},
        {QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("Mix"),
         QStringLiteral("--description"), QStringLiteral("mine")},
        {QStringLiteral("playlist"), QStringLiteral("add"), QStringLiteral("1"),
         QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("playlist"), QStringLiteral("entries"), QStringLiteral("1")},
        {QStringLiteral("playlists")},
        {QStringLiteral("playlist"), QStringLiteral("remove"), QStringLiteral("1"),
         QStringLiteral("1")},
        {QStringLiteral("playlist"), QStringLiteral("entries"), QStringLiteral("1")},
        {QStringLiteral("pls"), QStringLiteral("1"), QStringLiteral("@.pls")},
        {QStringLiteral("export"), QStringLiteral("1"), QStringLiteral("@.m3u8")},
        {QStringLiteral("playlist"), QStringLiteral("import"), QStringLiteral("@.m3u8"),
         QStringLiteral("--name"), QStringLiteral("again")},
        {QStringLiteral("playlist"), QStringLiteral("rename"), QStringLiteral("2"),
         QStringLiteral("MIX")},
        {QStringLiteral("playlists")},
        {QStringLiteral("rescan")},
        {QStringLiteral("tag"), QStringLiteral("set"), music + QStringLiteral("/a.mp3"),
         QStringLiteral("--title"), QStringLiteral("Renamed")},
        {QStringLiteral("rescan"), music},
        {QStringLiteral("songs"), QStringLiteral("--sort"), QStringLiteral("Title")},
        {QStringLiteral("rm"), music + QStringLiteral("/b/c.mp3")},
        {QStringLiteral("missing")},
        {QStringLiteral("prune")},
        {QStringLiteral("prune"), QStringLiteral("--yes")},
        {QStringLiteral("playlist"), QStringLiteral("entries"), QStringLiteral("1")},
        {QStringLiteral("playlist"), QStringLiteral("delete"), QStringLiteral("1")},
        {QStringLiteral("playlists")},
    };
    // The creation time and the library's name are the only differences.
    static const QRegularExpression stamp(QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
    for (const QStringList &step : steps) {
        // The file system's steps happen once, between the two libraries' steps.
        if (step.first() == QLatin1String("rm")) {
            ASSERT_TRUE(QFile::remove(step.at(1)));
            continue;
        }
        if (step.first() == QLatin1String("tag")) {
            ASSERT_EQ(RunProgram(QStringLiteral(QUILLMERE_LIB_BINARY), step).ExitCode, 0);
            continue;
        }
        QStringList onServer = step, onFile = step;
        onServer.replaceInStrings(QStringLiteral("@"), dir.path() + QStringLiteral("/server"));
        onFile.replaceInStrings(QStringLiteral("@"), dir.path() + QStringLiteral("/file"));
        const TRun server = Lib(uri, onServer);
        const TRun local = Lib(file, onFile);
        const std::string what = step.join(u' ').toStdString();
        EXPECT_EQ(server.ExitCode, 0) << what << ": " << server.Err.constData();
        EXPECT_EQ(server.ExitCode, local.ExitCode) << what;
        QString serverOut = QString::fromUtf8(server.Out).replace(stamp, QStringLiteral("<time>"));
        QString localOut = QString::fromUtf8(local.Out).replace(stamp, QStringLiteral("<time>"));
        serverOut.replace(uri, QStringLiteral("<library>"))
            .replace(dir.path() + QStringLiteral("/server"), QStringLiteral("<out>"));
        localOut.replace(file, QStringLiteral("<library>"))
            .replace(dir.path() + QStringLiteral("/file"), QStringLiteral("<out>"));
        EXPECT_EQ(serverOut.toStdString(), localOut.toStdString()) << what;
        EXPECT_EQ(server.Err, local.Err) << what;
    }
    EXPECT_EQ(ReadAll(dir.path() + QStringLiteral("/server.pls")),
              ReadAll(dir.path() + QStringLiteral("/file.pls")));
}

TEST_F(ServerLibrary, TwoImportsOfOneFolderAtOnceAddEachFileOnce)
{
    OpenNew();
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i)
        WriteSilentMp3(dir.path() + QStringLiteral("/%1.mp3").arg(i, 3, 10, QLatin1Char('0')), {});
    QProcess first, second;
    for (QProcess *import : {&first, &second})
        import->start(QStringLiteral(QUILLMERE_LIB_BINARY),
                      {QStringLiteral("--library"), uri, QStringLiteral("import"), dir.path()});
    for (QProcess *import : {&first, &second}) {
        ASSERT_TRUE(import->waitForFinished(60000));
        EXPECT_EQ(import->exitCode(), 0) << import->readAllStandardError().constData();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM Playlist_DB")), 60);
}

// The setting "Library" points the window at the server; anything but such an address leaves
// it with the file beside the program.
TEST_F(ServerLibrary, TheWindowOpensTheLibraryThatTheSettingNames)
{
    CreateLibrary(uri);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    TestLibrary file;
    file.AddPlaylist(QStringLiteral("In the file"));
    OpenPostgresLibrary(uri)->ExecuteScript(QStringLiteral(
        "INSERT INTO Playlists(Name) VALUES('On the server'); INSERT INTO Playlist_DB(Path, "
        "Filename, ID3_Title, ID3_Artist) VALUES ('/m/', 'a.mp3', 'Highway to Hell', 'AC/DC'), "
        "('/m/', 'b.mp3', 'Back in Black', 'AC/DC'), ('/m/', 'c.mp3', 'Hells Bells', 'AC/DC'), "
        "('/m/', 'd.mp3', 'Shell', 'Band')"));
    ScriptedMessages messages;
    for (const auto &[setting, expected] :
         {std::pair{QStringLiteral("/music/library.mdb"), QStringLiteral("In the file")},
          std::pair{uri, QStringLiteral("On the server")}}) {
        WriteSetting(QuillmereKeyPath, QStringLiteral("Library"), setting, false);
        TMainWindowPtr window = StartMainWindow();
        EXPECT_EQ(window->library().OnServer(), setting == uri);
        EXPECT_TRUE(
            Child<TCompletingComboBox>(window, "ccbPlayLists")->currentText().endsWith(expected))
            << Child<TCompletingComboBox>(window, "ccbPlayLists")->currentText().toStdString();
        if (setting != uri)
            continue;
        // Typed in the search box, the words are looked up through the server's search keys.
        window->oggleAvailableSongs1Click();
        TDBGrid *grid = Child<TDBGrid>(window, "grdAvailableSongs");
        QTest::keyClicks(Child<TSearchEdit>(window, "edSearch"), QStringLiteral("HELL ac/d"));
        ASSERT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Hells Bells"));
        EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("Highway to Hell"));
        const QString shots = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/search-on-a-server.png")));
        }
        EXPECT_TRUE(messages.Shown().isEmpty());
    }
}

QStringList Titles(TDataSet *songs)
{
    QStringList titles;
    for (int row = 0; row < songs->RecordCount(); ++row)
        titles << songs->DisplayText(row, songs->FieldIndex(QStringLiteral("ID3_Title")));
    return titles;
}

// Another computer's import, tag re-read and playlist changes reach the window, which reads
// again only the views whose part changed.
TEST_F(ServerLibrary, ChangesFromAnotherComputerReachTheWindowAndOnlyWhatChanged)
{
    CreateLibrary(uri);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    WriteSetting(QuillmereKeyPath, QStringLiteral("Library"), uri, false);
    ScriptedMessages messages;
    TMainWindowPtr window = StartMainWindow();
    window->ListenToServer();
    ASSERT_TRUE(window->listeningToServer());
    QStringList statements;
    window->library().OnStatement = [&](const QString &sql) { statements << sql; };
    const auto read = [&](const char *table) {
        for (const QString &sql : std::as_const(statements))
            if (sql.contains(QLatin1String(table), Qt::CaseInsensitive))
                return true;
        return false;
    };

    QTemporaryDir music;
    SilentMp3Options tagged;
    tagged.Id3v1 = true;
    WriteSilentMp3(music.filePath(QStringLiteral("a.mp3")), tagged);
    tagged.Frames = 11;
    WriteSilentMp3(music.filePath(QStringLiteral("b.mp3")), tagged);
    ASSERT_EQ(Lib(uri, {QStringLiteral("import"), music.path()}).ExitCode, 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->availableSongs()->RecordCount() == 2; }, 30000));
    EXPECT_FALSE(read("FROM Playlists"));
    EXPECT_FALSE(read("Playlist_Songs"));

    statements.clear();
    ASSERT_EQ(Lib(uri, {QStringLiteral("playlist"), QStringLiteral("create"),
                        QStringLiteral("Road trip")})
                  .ExitCode,
              0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<TCompletingComboBox>(window, "ccbPlayLists")->count() == 1; }, 30000));
    EXPECT_TRUE(Child<TCompletingComboBox>(window, "ccbPlayLists")
                    ->currentText()
                    .endsWith(QStringLiteral("Road trip")));
    statements.clear();
    ASSERT_EQ(Lib(uri, {QStringLiteral("playlist"), QStringLiteral("add"), QStringLiteral("1"),
                        QStringLiteral("2"), QStringLiteral("1")})
                  .ExitCode,
              0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->playlistSongs()->RecordCount() == 2; }, 30000));
    EXPECT_FALSE(read("FROM Playlists"));

    // A tag changed in a file and read again on the other computer.
    TID3Tag tag;
    ReadID3Tag(music.filePath(QStringLiteral("a.mp3")), tag);
    CopyToField(tag.Title, QByteArray("Edited"));
    WriteID3Tag(music.filePath(QStringLiteral("a.mp3")), tag);
    statements.clear();
    const TRun rescan = Lib(uri, {QStringLiteral("rescan")});
    ASSERT_EQ(rescan.Out, QByteArray("updated 1, unchanged 1, missing 0\n"))
        << rescan.Err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Titles(window->availableSongs()).contains(QStringLiteral("Edited")); },
        30000));
    EXPECT_FALSE(read("FROM Playlists"));
    EXPECT_FALSE(read("Playlist_Songs"));
    window->library().OnStatement = {};
}

} // namespace
