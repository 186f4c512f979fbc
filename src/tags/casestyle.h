#pragma once

#include <QString>
#include <QStringList>

// Changes the case of a tag text, the way people write titles and names.
enum class CaseStyle {
    Title,      // Every Word Capitalised, But Small Words Inside (a, of, the...)
    Upper,      // EVERY LETTER
    Lower,      // every letter
    Sentence,   // First letter only, the rest lower; kept words as listed
    First,      // First letter upper, the rest as it was
};

// The words Title Case treats apart, editable by the user: small words stay lower inside a title (never first or
// last), kept words are written as listed wherever they stand ("AC/DC", "DJ", "BBC").
struct CaseRules
{
    QStringList smallWords;
    QStringList keptWords;

    static CaseRules Defaults();
    // The lists as one text each (blank-separated), as the settings keep them, and back.
    static QString Join(const QStringList &words);
    static QStringList Split(const QString &text);
};

// The style of a name ("title", "upper", "lower", "sentence", "first"); false for any other name.
bool CaseStyleFromName(const QString &name, CaseStyle &style);

// The text in that style. Title Case: a word starts after a blank and after ( [ { " - / and after a leading '
// (a quote), so "jean-luc" gives "Jean-Luc"; letters after digits stay lower ("3rd"); an apostrophe inside a word
// keeps the next letter lower ("Don't", "O'Neill's") except after an O', D' or L' that starts a name ("O'Neill",
// "D'Angelo"); "Mc" names get their capital ("McDonald"); a word that mixes cases on purpose ("iPod",
// "MacArthur", "DeBarge") stays as it is; a word in capitals stays so when it is a roman numeral (II to XXX) or a
// kept word. Running a style twice gives what running it once gave.
QString ChangeCase(const QString &text, CaseStyle style, const CaseRules &rules = CaseRules::Defaults());
