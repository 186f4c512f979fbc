// Album artist, disc and composer on every format: written and read back by Tunegrove and by mutagen, each way,
// with the other fields and the audio untouched and the write undone byte for byte.

#include "journal/journal.h"
#include "journal/undo.h"
#include "tags/genretable.h"
#include "tags/tagfile.h"
#include "testaudio.h"
#include "testmp3.h"

#include <QtTest>

using namespace testmp3;

class TestMoreFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void roundTrips_data();
    void roundTrips();
    void theirFieldsAreRead_data();
    void theirFieldsAreRead();
    void numberPairs();
    void normalizeTidiesThem();

private:
    QString P(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_journal;
};

namespace {

// What mutagen reads of a file, one "key=value" a line: every tag key but those of the three fields when
// `others`, else only those (under the names each format gives them).
QString Theirs(const QString &path, bool others)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, mutagen
f = mutagen.File(sys.argv[1])
mine = {"TPE2", "TPOS", "TCOM", "albumartist", "discnumber", "disctotal", "totaldiscs", "composer",
        "aART", "disk", "\xa9wrt"}
out = []
for k in sorted(f.tags.keys() if f.tags else []):
    if (k in mine) == (sys.argv[2] == "others"):
        continue
    v = f.tags[k]
    v = v.text if hasattr(v, "text") else v
    out.append("%s=%s" % (k, v))
print("\n".join(out))
)"), path, others ? QStringLiteral("others") : QStringLiteral("mine")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool Mutagen(const QString &script, const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// The audio a decoder gives (or, for MP3, the bytes between the tags).
QByteArray Audio(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    if (ext == QLatin1String("mp3"))
        return AudioOf(ReadFile(path));
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), path,
                                       QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"),
                                       QStringLiteral("md5"), QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

} // namespace

void TestMoreFields::initTestCase()
{
    GenreTable::Build();
    m_journal = P(QStringLiteral("journal"));
    const QByteArray audio = testmp3::Audio(20);
    QVERIFY(WriteFile(P("v23.mp3"), Tag(Frame("TIT2", Latin1Body("Song")) + Frame("TXXX", Latin1Body("mine") + '\0' + "kept") +
                                        Frame("TPE2", Latin1Body("Old Band")), 3, 64) + audio));
    QVERIFY(WriteFile(P("v24.mp3"), Tag(Frame("TIT2", Utf8Body("Sång"), 4) + Frame("TCOM", Utf8Body("Old Hand"), 4), 4, 64) +
                                        audio));
    QVERIFY(WriteFile(P("v1.mp3"), audio + V1("Only v1", "Someone", "Album", "1999", "", 4, 17)));
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg makes the audio files of the other formats and decodes them");
    QVERIFY(testaudio::MakeFlac(P("a.flac"), 16000));
    QVERIFY(testaudio::MakeVorbis(P("b.ogg"), 16000));
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), P("b.ogg"),
                                        QStringLiteral("-c:a"), QStringLiteral("libopus"), P("c.opus")});
    QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), P("b.ogg"),
                                        QStringLiteral("-c:a"), QStringLiteral("aac"), P("d.m4a")});
    QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
    // Fields of their own beside ours, so a write is seen to keep them.
    QVERIFY(Mutagen(QStringLiteral(R"(
import sys, mutagen
for name in ("a.flac", "b.ogg", "c.opus", "d.m4a"):
    f = mutagen.File(sys.argv[1] + "/" + name)
    if name.endswith(".m4a"):
        f["\xa9nam"] = "Title"; f["----:com.example:extra"] = [b"kept"]; f["aART"] = "Old Band"
    else:
        f["title"] = "Title"; f["custom"] = "kept"; f["albumartist"] = "Old Band"
    f.save()
)"), m_dir.path()));
}

void TestMoreFields::roundTrips_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");   // mutagen's view of the three fields after the write
    QTest::newRow("mp3 v2.3") << "v23.mp3" << "TCOM=['Cömposer ★']\nTPE2=['Various Ärtists']\nTPOS=['2/3']";
    QTest::newRow("mp3 v2.4") << "v24.mp3" << "TCOM=['Cömposer ★']\nTPE2=['Various Ärtists']\nTPOS=['2/3']";
    QTest::newRow("mp3 v1 only") << "v1.mp3" << "TCOM=['Cömposer ★']\nTPE2=['Various Ärtists']\nTPOS=['2/3']";
    QTest::newRow("flac") << "a.flac"
                          << "albumartist=['Various Ärtists']\ncomposer=['Cömposer ★']\ndiscnumber=['2']\ndisctotal=['3']";
    QTest::newRow("vorbis") << "b.ogg"
                            << "albumartist=['Various Ärtists']\ncomposer=['Cömposer ★']\ndiscnumber=['2']\ndisctotal=['3']";
    QTest::newRow("opus") << "c.opus"
                          << "albumartist=['Various Ärtists']\ncomposer=['Cömposer ★']\ndiscnumber=['2']\ndisctotal=['3']";
    QTest::newRow("m4a") << "d.m4a" << "aART=['Various Ärtists']\ndisk=[(2, 3)]\n©wrt=['Cömposer ★']";
}

void TestMoreFields::roundTrips()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QString path = P(file);
    const QByteArray before = ReadFile(path);
    const QString others = Theirs(path, true);
    const QByteArray audio = Audio(path);
    QVERIFY(!audio.isEmpty());
    QDir(m_journal).removeRecursively();
    {
        journal::Recorder recorder(m_journal);
        QVERIFY(recorder.Begin(QStringLiteral("Edit Tag")));
        TagFile tag;
        QVERIFY(tag.Open(path));
        tag.albumArtist = QStringLiteral("Various Ärtists");
        tag.disc = QStringLiteral("2/3");
        tag.composer = QStringLiteral("Cömposer ★");
        QString error;
        QVERIFY2(tag.Write(&error), qPrintable(error));
        QCOMPARE(tag.disc, QStringLiteral("2/3"));
    }
    TagFile again;
    QVERIFY(again.Open(path));
    QCOMPARE((QStringList{again.albumArtist, again.disc, again.composer}),
             (QStringList{"Various Ärtists", "2/3", "Cömposer ★"}));
    QCOMPARE(Theirs(path, false), expected);
    if (!file.startsWith(QLatin1String("v1")))
        QCOMPARE(Theirs(path, true), others);
    else
        QCOMPARE(again.title, QStringLiteral("Only v1"));   // the new ID3v2 tag carries the old fields too
    QCOMPARE(Audio(path), audio);

    // Undone: the file as it was, byte for byte.
    QCOMPARE(journal::Undo(m_journal).restored, 1);
    QCOMPARE(ReadFile(path), before);

    // Cleared, the fields' frames go; a disc that is no number is no disc.
    QVERIFY(again.Open(path));
    again.albumArtist = QStringLiteral("x");
    again.disc = QStringLiteral("1");
    QVERIFY(again.Write());
    again.albumArtist.clear();
    again.composer.clear();
    again.disc = QStringLiteral("side B");
    QString error;
    QVERIFY2(again.Write(&error), qPrintable(error));
    QVERIFY(again.Open(path));
    QCOMPARE((QStringList{again.albumArtist, again.disc, again.composer}), (QStringList{"", "", ""}));
    QCOMPARE(Theirs(path, false), QString());
    QCOMPARE(Audio(path), audio);
}

void TestMoreFields::theirFieldsAreRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("script");
    const QString xiph = QStringLiteral(R"(
import sys, mutagen
f = mutagen.File(sys.argv[1])
f["albumartist"] = "Their Band"; f["composer"] = "Their Hand"; f["discnumber"] = "1"; f["totaldiscs"] = "4"
f.pop("disctotal", None)
f.save()
)");
    QTest::newRow("mp3") << "v23.mp3" << QStringLiteral(R"(
import sys
from mutagen.id3 import ID3, TPE2, TCOM, TPOS
t = ID3(sys.argv[1]); t.add(TPE2(encoding=1, text="Their Band")); t.add(TCOM(encoding=1, text="Their Hand"))
t.add(TPOS(encoding=0, text="1/4")); t.save(v2_version=3)
)");
    QTest::newRow("flac") << "a.flac" << xiph;
    QTest::newRow("vorbis") << "b.ogg" << xiph;
    QTest::newRow("opus") << "c.opus" << xiph;
    QTest::newRow("m4a") << "d.m4a" << QStringLiteral(R"(
import sys, mutagen
f = mutagen.File(sys.argv[1]); f["aART"] = "Their Band"; f["\xa9wrt"] = "Their Hand"; f["disk"] = [(1, 4)]; f.save()
)");
}

void TestMoreFields::theirFieldsAreRead()
{
    QFETCH(QString, file);
    QFETCH(QString, script);
    QVERIFY(Mutagen(script, P(file)));
    TagFile tag;
    QVERIFY(tag.Open(P(file)));
    QCOMPARE((QStringList{tag.albumArtist, tag.disc, tag.composer}), (QStringList{"Their Band", "1/4", "Their Hand"}));
    // A change of another field leaves them as they were.
    tag.title = QStringLiteral("Retitled");
    QString error;
    QVERIFY2(tag.Write(&error), qPrintable(error));
    QVERIFY(tag.Open(P(file)));
    QCOMPARE((QStringList{tag.title, tag.albumArtist, tag.disc, tag.composer}),
             (QStringList{"Retitled", "Their Band", "1/4", "Their Hand"}));
}

void TestMoreFields::numberPairs()
{
    QCOMPARE(TagFile::TrackText(QStringLiteral(" 3 / 12 ")), QStringLiteral("3/12"));
    QCOMPARE(TagFile::TrackText(QStringLiteral("2")), QStringLiteral("2"));
    QCOMPARE(TagFile::TrackText(QStringLiteral("2/x")), QStringLiteral("2"));
    QCOMPARE(TagFile::TrackText(QStringLiteral("0/3")), QString());
    QCOMPARE(TagFile::TrackText(QStringLiteral("1/5000")), QStringLiteral("1"));
}

void TestMoreFields::normalizeTidiesThem()
{
    // Album artist and composer are tidied as the artist is; the disc, a number, stays as it is.
    TagFile tag;
    tag.artist = QStringLiteral("  nina   vale ");
    tag.albumArtist = QStringLiteral("  nina   vale ");
    tag.composer = QStringLiteral("johann  sebastian bach");
    tag.disc = QStringLiteral(" 1/2");
    tag.Normalize();
    QCOMPARE(tag.albumArtist, tag.artist);
    QCOMPARE(tag.composer, QStringLiteral("Johann Sebastian Bach"));
    QCOMPARE(tag.disc, QStringLiteral(" 1/2"));
}

QTEST_GUILESS_MAIN(TestMoreFields)
#include "tst_morefields.moc"
