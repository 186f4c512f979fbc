#include "tags/replacetext.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("ReplaceRule", text); }

// The replacement for one match: $N, ${N} and \N give what group N matched, $$ and \\ a dollar sign and a
// backslash; any other character stands for itself.
QString Expanded(const QString &replacement, const QRegularExpressionMatch &match)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const bool more = i + 1 < replacement.size();
        if ((c == QLatin1Char('$') || c == QLatin1Char('\\')) && more && replacement[i + 1] == c) {
            out += c;
            ++i;
        } else if ((c == QLatin1Char('$') || c == QLatin1Char('\\')) && more && replacement[i + 1].isDigit()) {
            // Two digits when there are that many groups ("$12"), else one.
            int group = replacement[i + 1].digitValue();
            qsizetype used = 1;
            if (i + 2 < replacement.size() && replacement[i + 2].isDigit() &&
                group * 10 + replacement[i + 2].digitValue() <= match.lastCapturedIndex()) {
                group = group * 10 + replacement[i + 2].digitValue();
                used = 2;
            }
            out += match.captured(group);
            i += used;
        } else if (c == QLatin1Char('$') && more && replacement[i + 1] == QLatin1Char('{')) {
            const qsizetype close = replacement.indexOf(QLatin1Char('}'), i + 2);
            bool ok = false;
            const int group = close > 0 ? QStringView(replacement).mid(i + 2, close - i - 2).toInt(&ok) : -1;
            if (ok && group >= 0) {
                out += match.captured(group);
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

bool ReplaceRule::Prepare(QString *error)
{
    m_ready = false;
    if (find.isEmpty() && !m_trim) {
        if (error)
            *error = tr("There is nothing to look for.");
        return false;
    }
    QString pattern = regex ? find : QRegularExpression::escape(find);
    // A word is letters, digits and marks of any script; "whole word" wants none of them on either side.
    if (wholeWord)
        pattern = QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_])(?:%1)(?![\\p{L}\\p{N}\\p{M}_])").arg(pattern);
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_expression = QRegularExpression(pattern, options);
    if (!m_expression.isValid()) {
        if (error)
            *error = tr("The expression cannot be used: %1 (at character %2).")
                         .arg(m_expression.errorString())
                         .arg(m_expression.patternErrorOffset() + 1);
        return false;
    }
    m_expression.optimize();
    m_ready = true;
    return true;
}

QString ReplaceRule::Apply(const QString &text) const
{
    if (!m_ready || text.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = m_expression.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(from, match.capturedStart() - from);
        out += regex ? Expanded(replacement, match) : replacement;
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return m_trim ? out.trimmed() : out;
}

ReplaceRule ReplaceRule::Underscores()
{
    ReplaceRule rule;
    rule.find = QStringLiteral("_");
    rule.replacement = QStringLiteral(" ");
    rule.matchCase = true;
    return rule;
}

ReplaceRule ReplaceRule::Blanks()
{
    ReplaceRule rule;
    rule.find = QStringLiteral("[ \\t]{2,}");
    rule.replacement = QStringLiteral(" ");
    rule.regex = true;
    rule.m_trim = true;
    return rule;
}
