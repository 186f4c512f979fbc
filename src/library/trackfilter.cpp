#include "library/trackfilter.h"

#include "tags/tagfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

bool IsBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString tr(const char *text) { return QCoreApplication::translate("TrackFilter", text); }

// What a value of a column of numbers looks like, for the message about one that is not.
QString ValueHint(int column)
{
    switch (Column(column)) {
    case Column::Length: return tr("m:ss, h:mm:ss or seconds, as in length:>3:00");
    case Column::Size: return tr("bytes, or a number with k, M or G, as in size:>10M");
    case Column::Modified: return tr("a day as 2024-01-31, or 2024-01-31T18:05, as in modified:2024-01-01..");
    default: return tr("a number, as in bitrate:<192");
    }
}

} // namespace

QString FoldForSearch(QStringView text)
{
    std::string out;
    FoldedTexts::AppendFolded(out, text);
    return QString::fromStdString(out);
}

QString TrackFilter::FieldName(int column)
{
    const QString title = DefaultColumnDefs()[std::size_t(column)].name;
    QString name;
    for (const QChar c : title) {
        if (c.isLetterOrNumber())
            name.append(c.toLower());
    }
    return name;
}

int TrackFilter::FieldColumn(QStringView name)
{
    for (int c = 0; c < kColumnCount; ++c) {
        if (name.compare(FieldName(c), Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

bool TrackFilter::Parse(const QString &expression, QString *error)
{
    std::vector<Term> terms;
    qsizetype i = 0;
    const qsizetype n = expression.size();
    while (i < n) {
        if (expression[i].isSpace()) {
            ++i;
            continue;
        }
        Term term;
        // A "-" before a term leaves out what the term matches; a "-" on its own is just a character.
        if (expression[i] == QLatin1Char('-') && i + 1 < n && !expression[i + 1].isSpace()) {
            term.exclude = true;
            ++i;
        }
        QString text;
        qsizetype colon = -1;           // the first colon outside quotes, with no quote before it
        bool quoted = false, valueQuoted = false, inQuote = false;
        qsizetype quoteAt = -1;
        for (; i < n && (inQuote || !expression[i].isSpace()); ++i) {
            const QChar c = expression[i];
            if (c == QLatin1Char('"')) {
                inQuote = !inQuote;
                quoteAt = i;
                quoted = true;
                if (colon >= 0)
                    valueQuoted = true;
                continue;
            }
            if (c == QLatin1Char(':') && !inQuote && !quoted && colon < 0)
                colon = text.size();
            text.append(c);
        }
        if (inQuote) {
            if (error)
                *error = tr("The quote at character %1 is not closed.").arg(quoteAt + 1);
            return false;
        }

        const int column = colon > 0 ? FieldColumn(QStringView(text).left(colon)) : -1;
        if (column < 0 && colon > 0 &&
            std::all_of(text.cbegin(), text.cbegin() + colon, [](QChar c) { return c.isLetter(); })) {
            if (error) {
                QStringList fields;
                for (int c = 0; c < kColumnCount; ++c)
                    fields.append(FieldName(c));
                *error = tr("There is no field \"%1\"; the fields are %2.").arg(text.left(colon), fields.join(QStringLiteral(", ")));
            }
            return false;
        }
        if (column < 0) {
            term.needle = FoldForSearch(text).toStdString();
        } else {
            term.column = column;
            const QString value = text.mid(colon + 1);
            if (value.isEmpty()) {
                term.empty = true;
            } else if (const int read = valueQuoted ? 0 : ReadRange(column, value, term, error); read < 0) {
                return false;
            } else if (read == 0) {
                term.needle = FoldForSearch(value).toStdString();
            }
        }
        terms.push_back(std::move(term));
    }
    m_terms = std::move(terms);
    return true;
}

bool TrackFilter::ReadBound(int column, QStringView text, long long &low, long long &high)
{
    text = text.trimmed();
    bool ok = false;
    switch (Column(column)) {
    case Column::Length: {
        // m:ss, h:mm:ss or seconds: the second it names, in milliseconds.
        long long seconds = 0;
        const QList<QStringView> parts = text.split(QLatin1Char(':'));
        if (parts.size() > 3)
            return false;
        for (const QStringView part : parts) {
            const long long n = part.toLongLong(&ok);
            if (!ok || n < 0)
                return false;
            seconds = seconds * 60 + n;
        }
        low = seconds * 1000;
        high = low + 999;
        return true;
    }
    case Column::Size: {
        long long scale = 1;
        if (text.endsWith(QLatin1Char('b'), Qt::CaseInsensitive))
            text.chop(1);
        if (!text.isEmpty()) {
            const QChar unit = text.back().toUpper();
            scale = unit == QLatin1Char('K') ? 1000 : unit == QLatin1Char('M') ? 1000 * 1000 : unit == QLatin1Char('G') ? 1000 * 1000 * 1000 : 1;
            if (scale > 1)
                text.chop(1);
        }
        const double n = text.toDouble(&ok);
        if (!ok || n < 0)
            return false;
        low = high = static_cast<long long>(n * double(scale));
        return true;
    }
    case Column::Modified: {
        // A day, or a minute of it ("2024-01-31T18:05"), in local time.
        const bool withTime = text.contains(QLatin1Char('T'));
        const QDateTime at = withTime ? QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-ddTHH:mm"))
                                      : QDateTime(QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!at.isValid())
            return false;
        low = at.toSecsSinceEpoch();
        high = (withTime ? at.addSecs(60) : at.addDays(1)).toSecsSinceEpoch() - 1;
        return true;
    }
    default:
        low = high = text.toLongLong(&ok);
        return ok;
    }
}

int TrackFilter::ReadRange(int column, const QString &value, Term &term, QString *error)
{
    const bool numbers = !IsTextColumn(column) && column != int(Column::Format);
    constexpr long long kMin = std::numeric_limits<long long>::min(), kMax = std::numeric_limits<long long>::max();
    long long low = 0, high = 0, ignored = 0;
    bool ok = false;
    const qsizetype dots = value.indexOf(QLatin1String(".."));
    if (dots >= 0 && value.size() > 2) {
        // An end left out is open: ..1999 is up to 1999, 2000.. from 2000 on.
        const QStringView from = QStringView(value).left(dots), to = QStringView(value).mid(dots + 2);
        ok = (from.isEmpty() || ReadBound(column, from, low, ignored)) && (to.isEmpty() || ReadBound(column, to, ignored, high));
        if (from.isEmpty())
            low = kMin;
        if (to.isEmpty())
            high = kMax;
    } else if (value.startsWith(QLatin1Char('>')) || value.startsWith(QLatin1Char('<'))) {
        const bool orEqual = value.size() > 1 && value[1] == QLatin1Char('=');
        long long first = 0, last = 0;
        ok = ReadBound(column, QStringView(value).mid(orEqual ? 2 : 1), first, last);
        if (value.startsWith(QLatin1Char('>'))) {
            low = orEqual ? first : last + 1;
            high = kMax;
        } else {
            low = kMin;
            high = orEqual ? last : first - 1;
        }
    } else if (numbers) {
        ok = ReadBound(column, value, low, high);
    }
    if (!ok && numbers) {
        if (error)
            *error = tr("\"%1\" is no value of %2: (%3).").arg(value, FieldName(column), ValueHint(column));
        return -1;
    }
    if (!ok)
        return 0;
    term.range = true;
    term.low = std::min(low, high);
    term.high = std::max(low, high);
    return 1;
}

bool TrackFilter::TermMatches(const Term &term, const TrackRecord &record, std::string_view text,
                              std::string_view folder, int inFolder)
{
    if (!IsTextColumn(term.column) && term.column >= 0) {
        // A column of numbers: an unknown value (a file of no audio Tunegrove knows) is empty, and in no range.
        const long long value = record.Number(term.column);
        const bool known = term.column == int(Column::Format) ? (record.audio.format & 0x7F) != 0
                           : term.column == int(Column::Size)  ? value >= 0
                                                               : value != 0;
        if (term.empty)
            return !known;
        if (term.range)
            return known && value >= term.low && value <= term.high;
        return FoldForSearch(record.Text(term.column)).toStdString().find(term.needle) != std::string::npos;
    }
    if (term.empty)
        return IsBlank(record.Cell(term.column));
    if (term.range) {
        const QString &cell = record.Cell(term.column);
        if (IsBlank(cell))
            return false;
        const long long value = TagFile::LeadingNumber(cell);
        return value >= term.low && value <= term.high;
    }
    const auto inTheFolder = [&] { return inFolder >= 0 ? inFolder == 1 : folder.find(term.needle) != folder.npos; };
    if (term.column == int(Column::Path))
        return inTheFolder();
    if (term.column >= 0)
        return FoldedTexts::Cell(text, term.column).find(term.needle) != std::string_view::npos;
    // The row's other cells at once: the cell ends are bytes no needle holds, so it cannot match across two.
    return text.find(term.needle) != text.npos || inTheFolder();
}

bool TrackFilter::Matches(const TrackRecord &record) const
{
    if (m_terms.empty())
        return true;
    thread_local std::string text, folder;
    FoldedTexts::FoldCells(record, text);
    folder.clear();
    FoldedTexts::AppendFolded(folder, record[Column::Path]);
    for (const Term &term : m_terms) {
        if (TermMatches(term, record, text, folder, -1) == term.exclude)
            return false;
    }
    return true;
}

bool TrackFilter::Matches(const TrackRecord &record, const FoldedTexts &folded, std::size_t row) const
{
    for (const Term &term : m_terms) {
        if (TermMatches(term, record, folded.Text(row), folded.FolderText(folded.Folder(row)), -1) == term.exclude)
            return false;
    }
    return true;
}

std::vector<int> TrackFilter::Matching(const std::vector<TrackRecord> &rows, const FoldedTexts &folded) const
{
    // Whether each term's needle is in each folder's text, found once per folder.
    std::vector<std::vector<char>> inFolder(m_terms.size());
    for (std::size_t t = 0; t < m_terms.size(); ++t) {
        if (!m_terms[t].LooksInFolder())
            continue;
        inFolder[t].resize(folded.FolderCount());
        for (std::uint32_t f = 0; f < folded.FolderCount(); ++f)
            inFolder[t][f] = folded.FolderText(f).find(m_terms[t].needle) != std::string_view::npos;
    }
    std::vector<int> matching;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::uint32_t folder = folded.Folder(row);
        bool all = true;
        for (std::size_t t = 0; t < m_terms.size() && all; ++t) {
            const Term &term = m_terms[t];
            const int known = inFolder[t].empty() ? -1 : inFolder[t][folder];
            all = TermMatches(term, rows[row], folded.Text(row), {}, known) != term.exclude;
        }
        if (all)
            matching.push_back(int(row));
    }
    return matching;
}
