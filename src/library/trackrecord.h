#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <array>
#include <cstddef>

class AppSettings;
class TagFile;

// The list's columns in their order: the ten the list has always had, then the fields added later (hidden until
// the user shows them). The columns up to Composer hold texts; those after it hold numbers, shown as text.
enum class Column {
    Filename, Ext, Path, Title, Artist, Year, Album, Track, Comment, Genre,
    AlbumArtist, Disc, Composer,
    Length, Bitrate, SampleRate, Channels, Format, Size, Modified,
    Count
};

constexpr int kColumnCount = int(Column::Count);
constexpr int kBaseColumnCount = 10;                  // the first ten, shown on a first run
constexpr int kTextColumnCount = int(Column::Length);  // the columns that hold texts

inline bool IsTextColumn(int column) { return column >= 0 && column < kTextColumnCount; }
// The columns a tag field fills (Title to Genre, Album Artist to Composer).
inline bool IsTagColumn(int column)
{
    return (column >= int(Column::Title) && column <= int(Column::Genre)) ||
           (column >= int(Column::AlbumArtist) && column <= int(Column::Composer));
}
// The tag columns in column order.
constexpr Column kTagColumns[] = {Column::Title,   Column::Artist, Column::Year,        Column::Album,
                                  Column::Track,   Column::Comment, Column::Genre,      Column::AlbumArtist,
                                  Column::Disc,    Column::Composer};
constexpr int kTagColumnCount = int(sizeof kTagColumns / sizeof kTagColumns[0]);

// What the audio of a file is, as a row keeps it: small numbers, not texts.
struct RowAudio
{
    quint32 lengthMs = 0;
    quint32 sampleRate = 0;
    quint16 bitrate = 0;    // kbit/s
    quint8 channels = 0;
    quint8 format = 0;      // an index into AudioFormatName's table (0: unknown), kVariableRate set for a VBR file

    static constexpr quint8 kVariableRate = 0x80;
    bool operator==(const RowAudio &o) const
    {
        return lengthMs == o.lengthMs && sampleRate == o.sampleRate && bitrate == o.bitrate && channels == o.channels &&
               format == o.format;
    }
};

// A format name ("MP3", "FLAC", "Ogg Vorbis", ...) as a row's format number, and back (0: none).
quint8 AudioFormatCode(const QString &name);
QString AudioFormatName(quint8 code);

// The texts the files of one album mostly have alike, or none of them has (comment, album artist, disc): held
// apart, shared between rows while equal and copied when one of them changes, so a row of them costs a pointer
// (and none when all are empty).
struct SharedRowTexts : QSharedData
{
    static constexpr int kCount = 3;
    std::array<QString, kCount> texts;
};

// One row of the track list: thirteen text cells, the audio and the file's size and time. The rows are the only
// store of track data.
struct TrackRecord
{
    qint64 size = -1;      // bytes; -1 when not known
    qint64 modified = 0;   // seconds since 1970 (UTC); 0 when not known
    RowAudio audio;

    // A text cell (a column below kTextColumnCount). Changing one of the shared texts gives this row its own.
    QString &operator[](Column c) { return Cell(int(c)); }
    const QString &operator[](Column c) const { return Cell(int(c)); }
    QString &Cell(int column);
    const QString &Cell(int column) const;
    // Sets a cell; an empty text where there was none, or the text a cell holds already, changes nothing (and
    // gives the row no shared texts of its own).
    void SetCell(Column c, const QString &text);
    // Whether every text cell equals the other row's.
    bool SameTexts(const TrackRecord &other) const;
    // Shares the other row's album texts when they are equal to this row's (a row read after it of the same
    // album), so that both hold one copy.
    void ShareTextsOf(const TrackRecord &other);
    // Takes the other row's album texts as they are.
    void TakeSharedTexts(const TrackRecord &other) { m_shared = other.m_shared; }
    bool SharesTextsWith(const TrackRecord &other) const { return m_shared == other.m_shared; }

    // The text a column shows: a text cell as it stands, a number as the list writes it.
    QString Text(int column) const;
    // The number a numeric column sorts by (Length to Modified); 0 for a text column.
    qint64 Number(int column) const;

private:
    // Where each text column lives: its own cell (>= 0), or a place among the shared texts (-1 - place).
    static constexpr int kPlace[kTextColumnCount] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 8, -2, -3, 9};
    static constexpr int kOwnCount = 10;
    std::array<QString, kOwnCount> m_own;   // Filename, Ext, Path, Title, Artist, Year, Album, Track, Genre, Composer
    QExplicitlySharedDataPointer<SharedRowTexts> m_shared;
};

// One column of the list: header text, default width, whether it shows, whether its cells can be edited.
struct ColumnDef
{
    QString name;
    int width = 0;
    int visible = 1;
    int readOnly = 0;
};

// The column definitions in column order, with their default widths; the columns after the tenth hidden, the
// numeric ones read-only.
std::array<ColumnDef, kColumnCount> DefaultColumnDefs();

// The column whose header text or number (0-19) is `text` (or a name without blanks: "albumartist"), or -1.
int ColumnFromName(const QString &text);

// A length as the list shows it ("3:07", "1:02:03"), a size ("4.2 MB", "812 KB") and a time ("2024-01-31 18:05",
// local time).
QString SizeText(qint64 bytes);
QString ModifiedText(qint64 seconds);

// Splits a full path into the Filename, Ext and Path cells: the text between the last separator and the last dot,
// the text after the dot, and the folder with its trailing separator. Returns false for a name without a dot.
bool SplitFullPath(const QString &fullPath, TrackRecord &record);

// Path + Filename + "." + Ext.
QString RowFullPath(const TrackRecord &record);

// The tag cells from a tag, with the file's audio, size and time; "Non" in all ten tag cells when there is no
// tag to read (not an mp3 file), the rest left as it is.
void FillTagCells(TrackRecord &record, const TagFile *tag);
// Only the audio, size and time of a row, from a file read.
void FillFileCells(TrackRecord &record, const TagFile &tag);

// A whole row for one file: its name cells and, for an mp3 file, its tag cells read from the file.
TrackRecord MakeTrackRecord(const QString &fullPath);
// The same for a file `name` in `folder` (which ends in a separator); the rows of one folder share its text.
TrackRecord MakeTrackRecord(const QString &folder, const QString &name);

bool IsMp3Extension(QStringView ext);
// Whether files of this extension have tags Tunegrove reads and writes: MP3, FLAC, Ogg, Opus and M4A.
bool IsTaggableExtension(QStringView ext);

// The i-th entry of a "120,35,0," list; missing or empty entries read as 0.
int ColumnListEntry(const QString &list, int index);

// The width column `index` takes at start-up: the stored width when "ColumnWidths" is set, else the default.
int ColumnWidth(int index, const AppSettings &settings, const std::array<ColumnDef, kColumnCount> &defs);
// Whether column `index` shows at start-up, by "ColumnVisible". A column after the tenth shows only when the
// widths were saved with it ("ColumnWidths" has its entry): a first run's twenty "1," entries, and a settings file
// of a version that had ten columns, show the ten as they were.
bool ColumnVisibleAtStart(int index, const AppSettings &settings);
