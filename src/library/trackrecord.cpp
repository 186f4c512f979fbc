#include "library/trackrecord.h"

#include "settings/appsettings.h"
#include "tags/otheraudio.h"
#include "tags/tagfile.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <utility>

std::array<ColumnDef, kColumnCount> DefaultColumnDefs()
{
    return {{
        {QStringLiteral("Filename"), 120, 1, 0},
        {QStringLiteral("Ext"), 35, 1, 1},
        {QStringLiteral("Path"), 100, 1, 1},
        {QStringLiteral("Title"), 100, 1, 0},
        {QStringLiteral("Artist"), 100, 1, 0},
        {QStringLiteral("Year"), 40, 1, 0},
        {QStringLiteral("Album"), 100, 1, 0},
        {QStringLiteral("Track #"), 25, 1, 0},
        {QStringLiteral("Comment"), 220, 1, 0},
        {QStringLiteral("Genre"), 80, 1, 1},
        {QStringLiteral("Album Artist"), 100, 0, 0},
        {QStringLiteral("Disc #"), 30, 0, 0},
        {QStringLiteral("Composer"), 100, 0, 0},
        {QStringLiteral("Length"), 45, 0, 1},
        {QStringLiteral("Bitrate"), 45, 0, 1},
        {QStringLiteral("Sample Rate"), 60, 0, 1},
        {QStringLiteral("Channels"), 30, 0, 1},
        {QStringLiteral("Format"), 70, 0, 1},
        {QStringLiteral("Size"), 60, 0, 1},
        {QStringLiteral("Modified"), 110, 0, 1},
    }};
}

namespace {

// A column name as people type it: no blanks or "#", any case ("Track #" is "track", "Album Artist" "albumartist").
QString PlainName(const QString &name)
{
    QString plain;
    for (const QChar c : name) {
        if (!c.isSpace() && c != QLatin1Char('#'))
            plain += c.toCaseFolded();
    }
    return plain;
}

const QString kFormatNames[] = {QString(), QStringLiteral("MP1"), QStringLiteral("MP2"), QStringLiteral("MP3"),
                                QStringLiteral("FLAC"), QStringLiteral("Ogg Vorbis"), QStringLiteral("Opus"),
                                QStringLiteral("AAC"), QStringLiteral("ALAC"), QStringLiteral("WAV"),
                                QStringLiteral("MP4")};
constexpr int kFormatCount = int(sizeof kFormatNames / sizeof kFormatNames[0]);

} // namespace

int ColumnFromName(const QString &text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return number >= 0 && number < kColumnCount ? number : -1;
    const auto defs = DefaultColumnDefs();
    const QString plain = PlainName(text);
    for (int i = 0; i < kColumnCount; ++i) {
        if (defs[std::size_t(i)].name.compare(text, Qt::CaseInsensitive) == 0 || PlainName(defs[std::size_t(i)].name) == plain)
            return i;
    }
    return -1;
}

quint8 AudioFormatCode(const QString &name)
{
    if (name.isEmpty())
        return 0;
    for (int i = 1; i < kFormatCount; ++i) {
        if (kFormatNames[i] == name)
            return quint8(i);
    }
    return quint8(kFormatCount - 1);   // another coding in an MP4 file
}

QString AudioFormatName(quint8 code)
{
    code &= quint8(~RowAudio::kVariableRate);
    return code < kFormatCount ? kFormatNames[code] : QString();
}

QString SizeText(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    if (bytes < 1000 * 1000)
        return QStringLiteral("%1 kB").arg((bytes + 999) / 1000);
    if (bytes < qint64(1000) * 1000 * 1000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 2);
}

QString ModifiedText(qint64 seconds)
{
    if (seconds == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString &TrackRecord::Cell(int column)
{
    const int place = kPlace[column];
    if (place >= 0)
        return m_own[std::size_t(place)];
    if (!m_shared)
        m_shared = new SharedRowTexts;
    else
        m_shared.detach();   // another row keeps the texts as they are
    return m_shared->texts[std::size_t(-1 - place)];
}

const QString &TrackRecord::Cell(int column) const
{
    static const QString kEmpty;
    const int place = kPlace[column];
    if (place >= 0)
        return m_own[std::size_t(place)];
    return m_shared ? m_shared->texts[std::size_t(-1 - place)] : kEmpty;
}

void TrackRecord::SetCell(Column c, const QString &text)
{
    const QString &now = std::as_const(*this)[c];
    if (now == text && now.isNull() == text.isNull())
        return;
    if (now.isEmpty() && text.isEmpty() && kPlace[int(c)] < 0)
        return;
    Cell(int(c)) = text;
}

bool TrackRecord::SameTexts(const TrackRecord &other) const
{
    for (int c = 0; c < kTextColumnCount; ++c) {
        if (Cell(c) != other.Cell(c))
            return false;
    }
    return true;
}

void TrackRecord::ShareTextsOf(const TrackRecord &other)
{
    if (m_shared == other.m_shared || !other.m_shared)
        return;
    const SharedRowTexts empty;
    const auto &mine = m_shared ? m_shared->texts : empty.texts;
    if (mine == other.m_shared->texts)
        m_shared = other.m_shared;
}

QString TrackRecord::Text(int column) const
{
    if (IsTextColumn(column))
        return Cell(column);
    const auto positive = [](qint64 n) { return n > 0 ? QString::number(n) : QString(); };
    switch (Column(column)) {
    case Column::Length: return AudioProperties::LengthText(audio.lengthMs);
    case Column::Bitrate:
        return audio.bitrate == 0 ? QString()
                                  : (audio.format & RowAudio::kVariableRate ? QStringLiteral("~") : QString()) +
                                        QString::number(audio.bitrate);
    case Column::SampleRate: return positive(audio.sampleRate);
    case Column::Channels: return positive(audio.channels);
    case Column::Format: return AudioFormatName(audio.format);
    case Column::Size: return SizeText(size);
    case Column::Modified: return ModifiedText(modified);
    default: return QString();
    }
}

qint64 TrackRecord::Number(int column) const
{
    switch (Column(column)) {
    case Column::Length: return audio.lengthMs;
    case Column::Bitrate: return audio.bitrate;
    case Column::SampleRate: return audio.sampleRate;
    case Column::Channels: return audio.channels;
    case Column::Size: return size;
    case Column::Modified: return modified;
    default: return 0;
    }
}

bool SplitFullPath(const QString &fullPath, TrackRecord &record)
{
    const qsizetype slash = fullPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fullPath.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return false;
    record[Column::Filename] = fullPath.mid(slash + 1, dot - slash - 1);
    record[Column::Ext] = fullPath.mid(dot + 1);
    record[Column::Path] = fullPath.left(slash + 1);
    return true;
}

QString RowFullPath(const TrackRecord &record)
{
    return record[Column::Path] + record[Column::Filename] + QLatin1Char('.') + record[Column::Ext];
}

void FillTagCells(TrackRecord &record, const TagFile *tag)
{
    if (!tag) {
        // One shared text for every "Non" cell: a 100,000-row list keeps one copy.
        static const QString non = QStringLiteral("Non");
        static const TrackRecord nonRow = [] {
            TrackRecord r;
            for (const Column c : kTagColumns)
                r[c] = non;
            return r;
        }();
        for (const Column c : {Column::Title, Column::Artist, Column::Year, Column::Album, Column::Track, Column::Genre,
                               Column::Composer})
            record[c] = non;
        record.TakeSharedTexts(nonRow);
        return;
    }
    record[Column::Title] = tag->title;
    record[Column::Artist] = tag->artist;
    record[Column::Year] = tag->year;
    record[Column::Album] = tag->album;
    record[Column::Track] = tag->track;
    record.SetCell(Column::Comment, tag->comment);
    record[Column::Genre] = tag->GenreName();
    record.SetCell(Column::AlbumArtist, tag->albumArtist);
    record.SetCell(Column::Disc, tag->disc);
    record[Column::Composer] = tag->composer;
    FillFileCells(record, *tag);
}

void FillFileCells(TrackRecord &record, const TagFile &tag)
{
    record.size = tag.fileBytes;
    record.modified = tag.modified;
    record.audio = RowAudio();
    const AudioProperties &a = tag.audio;
    record.audio.lengthMs = quint32(std::clamp<qint64>(a.lengthMs, 0, 0xFFFFFFFF));
    record.audio.sampleRate = quint32(std::max(0, a.sampleRate));
    record.audio.bitrate = quint16(std::clamp(a.bitrate, 0, 0xFFFF));
    record.audio.channels = quint8(std::clamp(a.channels, 0, 0xFF));
    record.audio.format = quint8(AudioFormatCode(a.format) | (a.variable ? RowAudio::kVariableRate : 0));
}

bool IsMp3Extension(QStringView ext) { return ext.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0; }

bool IsTaggableExtension(QStringView ext) { return IsMp3Extension(ext) || otheraudio::IsOtherAudioExtension(ext); }

namespace {

void FillFromFile(TrackRecord &record, const QString &fullPath)
{
    TagFile tag;
    tag.Open(fullPath);   // a file of another kind too: its size, its time and (a WAV file, say) its audio
    if (IsTaggableExtension(record[Column::Ext])) {
        FillTagCells(record, &tag);
    } else {
        FillTagCells(record, nullptr);
        FillFileCells(record, tag);
    }
}

} // namespace

TrackRecord MakeTrackRecord(const QString &fullPath)
{
    TrackRecord record;
    SplitFullPath(fullPath, record);
    FillFromFile(record, fullPath);
    return record;
}

TrackRecord MakeTrackRecord(const QString &folder, const QString &name)
{
    TrackRecord record;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    record[Column::Filename] = dot < 0 ? name : name.left(dot);
    record[Column::Ext] = dot < 0 ? QString() : name.mid(dot + 1);
    record[Column::Path] = folder;
    FillFromFile(record, folder + name);
    return record;
}

int ColumnListEntry(const QString &list, int index)
{
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        start = list.indexOf(QLatin1Char(','), start);
        if (start < 0)
            return 0;
        ++start;
    }
    qsizetype end = list.indexOf(QLatin1Char(','), start);
    if (end < 0)
        end = list.size();
    bool ok = false;
    const int value = QStringView(list).mid(start, end - start).trimmed().toInt(&ok);
    return ok ? value : 0;
}

int ColumnWidth(int index, const AppSettings &settings, const std::array<ColumnDef, kColumnCount> &defs)
{
    if (!settings.columnWidths.isEmpty())
        return ColumnListEntry(settings.columnWidths, index);
    return defs[std::size_t(index)].width;
}

bool ColumnVisibleAtStart(int index, const AppSettings &settings)
{
    if (!ColumnListEntry(settings.columnVisible, index))
        return false;
    return index < kBaseColumnCount || settings.columnWidths.count(QLatin1Char(',')) > index;
}
