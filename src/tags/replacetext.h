#pragma once

#include <QRegularExpression>
#include <QString>

// Find and replace in a tag text: plain text or a regular expression (Unicode; \1 or $1 in the replacement take
// what a group matched), with or without case, whole words only if wanted.
class ReplaceRule
{
public:
    QString find;
    QString replacement;
    bool regex = false;
    bool matchCase = false;
    bool wholeWord = false;

    // Makes the rule ready; false, with why (the expression's fault and where it lies), when it cannot be used.
    bool Prepare(QString *error = nullptr);
    // The text with every match replaced (the text as it is before Prepare succeeded).
    QString Apply(const QString &text) const;

    // The rules behind the dialog's one-click cases: "_" to a blank, and blanks trimmed and thinned to one.
    static ReplaceRule Underscores();
    static ReplaceRule Blanks();

private:
    QRegularExpression m_expression;
    bool m_ready = false;
    bool m_trim = false;
};
