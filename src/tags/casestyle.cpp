#include "tags/casestyle.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
bool IsApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

// Separators after which a word starts a phrase of its own (its first word is capitalised like a title's), and
// before which it ends one.
bool OpensPhrase(QChar c) { return QStringLiteral("([{:\"\u201C").contains(c); }
bool ClosesPhrase(QChar c) { return QStringLiteral(")]}:\"\u201D").contains(c); }

bool IsRomanNumeral(const QString &word)
{
    static const QRegularExpression kRoman(QStringLiteral("^(XXX|XX|X)?(IX|IV|V?I{0,3})$"));
    return word.size() >= 2 && word == word.toUpper() && kRoman.match(word).hasMatch();
}

// A word that mixes cases on purpose: a capital after its first letter beside small letters ("iPod", "McCartney").
bool MixedOnPurpose(const QString &word)
{
    bool lower = false, innerUpper = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i].isLower())
            lower = true;
        else if (i > 0 && word[i].isUpper() && !IsApostrophe(word[i - 1]))
            innerUpper = true;
    }
    return lower && innerUpper;
}

QString Capitalised(const QString &part)
{
    QString out = part.toLower();
    // Letters after digits stay small ("3rd", "1980s"): only a word that starts with a letter gets a capital.
    if (!out.isEmpty() && out[0].isLetter())
        out.replace(0, 1, out.left(1).toUpper());
    return out;
}

// French elisions before an apostrophe: small inside a title, and the word after them capitalised ("Chanson
// d'Amour", "L'Été Indien").
bool IsElision(const QString &part)
{
    static const QStringList kElisions{QStringLiteral("l"), QStringLiteral("d"), QStringLiteral("j"), QStringLiteral("qu"),
                                       QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("c")};
    return kElisions.contains(part.toLower());
}

// `first`: the word starts the title or a phrase in it (`start`: the title itself); `last`: it ends one.
QString TitleWord(const QString &word, bool start, bool first, bool last, const CaseRules &rules)
{
    // Abbreviations ("feat.", "vs.") stay small at the start of a phrase ("(feat. Sia)"), not of the title.
    const bool edge = word.endsWith(QLatin1Char('.')) ? start || last : first || last;
    for (const QString &kept : rules.keptWords) {
        if (kept.compare(word, Qt::CaseInsensitive) == 0)
            return kept;
    }
    if (IsRomanNumeral(word) || MixedOnPurpose(word))
        return word;
    const QString lower = word.toLower();
    if (!edge && rules.smallWords.contains(lower))
        return lower;
    // Apostrophes inside: "Don't", "O'Neill's", "d'Amour".
    QStringList parts;
    QList<QChar> marks;
    qsizetype from = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (IsApostrophe(word[i])) {
            parts.append(word.mid(from, i - from));
            marks.append(word[i]);
            from = i + 1;
        }
    }
    parts.append(word.mid(from));
    QString out;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        QString piece;
        if (p == 0) {
            piece = parts.size() > 1 && IsElision(parts[0]) && !first ? parts[0].toLower() : Capitalised(parts[0]);
        } else {
            const QString first = parts[0].toLower();
            const bool name = p == 1 && (first == QLatin1String("o") || IsElision(first)) && parts[1].size() > 1;
            piece = name ? Capitalised(parts[p]) : parts[p].toLower();
        }
        // "Mc" names: McDonald, McCartney.
        if (piece.size() > 2 && piece.startsWith(QLatin1String("Mc")) && piece[2].isLetter())
            piece.replace(2, 1, piece.mid(2, 1).toUpper());
        out += piece;
        if (p < marks.size())
            out += marks[p];
    }
    return out;
}

struct Token
{
    QString text;
    bool word = false;
    bool fixed = false;   // a kept word matched across separators ("AC/DC"): written as listed
};

// The text split into words and what stands between them. A kept word that holds separators is taken whole.
QList<Token> Tokens(const QString &text, const CaseRules &rules)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!IsWordChar(text[i])) {
            if (tokens.isEmpty() || tokens.back().word)
                tokens.append(Token());
            tokens.back().text += text[i++];
            continue;
        }
        bool matched = false;
        if (i == 0 || !IsWordChar(text[i - 1])) {
            for (const QString &kept : rules.keptWords) {
                const qsizetype end = i + kept.size();
                if (end <= n && QStringView(text).mid(i, kept.size()).compare(kept, Qt::CaseInsensitive) == 0 &&
                    (end == n || !IsWordChar(text[end])) && std::any_of(kept.begin(), kept.end(), [](QChar c) { return !IsWordChar(c); })) {
                    tokens.append(Token{kept, true, true});
                    i = end;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        Token word{QString(), true, false};
        while (i < n && (IsWordChar(text[i]) || (IsApostrophe(text[i]) && i + 1 < n && text[i + 1].isLetter() &&
                                                 !word.text.isEmpty()))) {
            word.text += text[i++];
        }
        // A small word with its dot ("feat.", "vs.") is matched with it.
        if (i < n && text[i] == QLatin1Char('.') && rules.smallWords.contains(word.text.toLower() + QLatin1Char('.'))) {
            word.text += text[i++];
        }
        tokens.append(word);
    }
    return tokens;
}

QString Title(const QString &text, const CaseRules &rules)
{
    QList<Token> tokens = Tokens(text, rules);
    // Which words begin or end the title or a phrase inside it (brackets, a colon, quotes, " - ").
    std::vector<int> words;
    for (int t = 0; t < int(tokens.size()); ++t) {
        if (tokens[t].word)
            words.push_back(t);
    }
    auto opensAfter = [&](int t) {
        const QString &between = tokens[t].text;
        return std::any_of(between.begin(), between.end(), OpensPhrase) || between.contains(QLatin1String(" - ")) ||
               between.contains(QLatin1String(" / "));
    };
    auto closesBefore = [&](int t) {
        const QString &between = tokens[t].text;
        return std::any_of(between.begin(), between.end(), ClosesPhrase) || between.contains(QLatin1String(" - ")) ||
               between.contains(QLatin1String(" / "));
    };
    QString out;
    std::size_t w = 0;
    for (int t = 0; t < int(tokens.size()); ++t) {
        Token &token = tokens[t];
        if (!token.word) {
            out += token.text;
            continue;
        }
        if (token.fixed) {
            out += token.text;
            ++w;
            continue;
        }
        const bool first = w == 0 || (t > 0 && opensAfter(t - 1));
        const bool last = w + 1 == words.size() || (t + 1 < int(tokens.size()) && closesBefore(t + 1));
        // A word after a hyphen or a slash inside a word ("Jean-Luc") starts anew, but is no phrase's edge.
        out += TitleWord(token.text, w == 0, first, last, rules);
        ++w;
    }
    return out;
}

QString Sentence(const QString &text, const CaseRules &rules)
{
    const QList<Token> tokens = Tokens(text, rules);
    QString out;
    bool firstWord = true;
    for (const Token &token : tokens) {
        if (!token.word || token.fixed) {
            out += token.text;
            continue;
        }
        QString word = token.text;
        const auto kept = std::find_if(rules.keptWords.begin(), rules.keptWords.end(),
                                       [&](const QString &k) { return k.compare(word, Qt::CaseInsensitive) == 0; });
        if (kept != rules.keptWords.end())
            word = *kept;
        else if (!IsRomanNumeral(word) && !MixedOnPurpose(word))
            word = word.compare(QLatin1String("i"), Qt::CaseInsensitive) == 0 || (firstWord && word.size() > 0)
                       ? Capitalised(word)
                       : word.toLower();
        out += word;
        firstWord = false;
    }
    return out;
}

} // namespace

CaseRules CaseRules::Defaults()
{
    CaseRules rules;
    rules.smallWords = Split(QStringLiteral(
        "a an the and but or nor of in on at to for by from with as vs vs. v. feat feat. ft. n de del la le les des "
        "du et y e von van und der di da"));
    rules.keptWords = Split(QStringLiteral("AC/DC ABBA BBC CD DJ DVD EP LP MTV NYC R&B TV UB40 UK USA U.S.A. R.E.M."));
    return rules;
}

QString CaseRules::Join(const QStringList &words) { return words.join(QLatin1Char(' ')); }

QStringList CaseRules::Split(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool CaseStyleFromName(const QString &name, CaseStyle &style)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("title")) style = CaseStyle::Title;
    else if (n == QLatin1String("upper")) style = CaseStyle::Upper;
    else if (n == QLatin1String("lower")) style = CaseStyle::Lower;
    else if (n == QLatin1String("sentence")) style = CaseStyle::Sentence;
    else if (n == QLatin1String("first")) style = CaseStyle::First;
    else return false;
    return true;
}

QString ChangeCase(const QString &text, CaseStyle style, const CaseRules &rules)
{
    switch (style) {
    case CaseStyle::Upper: return text.toUpper();
    case CaseStyle::Lower: return text.toLower();
    case CaseStyle::Title: return Title(text, rules);
    case CaseStyle::Sentence: return Sentence(text, rules);
    case CaseStyle::First: {
        QString out = text;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i].isLetter()) {
                out.replace(i, 1, out.mid(i, 1).toUpper());
                break;
            }
            if (out[i].isNumber())
                break;
        }
        return out;
    }
    }
    return text;
}
