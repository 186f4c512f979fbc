// Find and replace in tag texts: plain and regular, case, whole words, groups in the replacement, the one-click
// cases, and expressions that cannot be used.

#include "tags/replacetext.h"

#include <QtTest>

class TestReplaceText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replaces_data();
    void replaces();
    void badExpressionsSayWhere();
    void oneClickCases();
};

void TestReplaceText::replaces_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain, any case") << "FEAT" << "feat." << false << false << false << "Song Feat Ann" << "Song feat. Ann";
    QTest::newRow("plain, case matters") << "Feat" << "feat." << false << true << false << "feat Feat" << "feat feat.";
    QTest::newRow("plain text has no specials") << "(live)" << "[live]" << false << false << false << "a (live)" << "a [live]";
    QTest::newRow("plain replacement keeps $1 and \\1") << "x" << "$1\\1" << false << false << false << "axb" << "a$1\\1b";
    QTest::newRow("whole words") << "the" << "The" << false << true << true << "the theme of the" << "The theme of The";
    QTest::newRow("whole words of any script") << "жанна" << "Жанна" << false << true << true << "жанна жаннами" << "Жанна жаннами";
    QTest::newRow("accents are letters") << "cafe" << "x" << false << false << true << "café cafe" << "café x";
    QTest::newRow("regex with groups") << "(\\w+) - (\\w+)" << "$2 - \\1" << true << false << false << "Ann - Song" << "Song - Ann";
    QTest::newRow("feat. spelled five ways") << "\\b(feat|ft|featuring)\\.?\\s" << "feat. " << true << false << false
                                             << "A ft Bo, C Feat. D, E featuring F, G ft. H" << "A feat. Bo, C feat. D, E feat. F, G feat. H";
    QTest::newRow("a group named by ${N}") << "(a)(b)" << "${2}${1}" << true << true << false << "ab" << "ba";
    QTest::newRow("dollars and backslashes") << "x" << "$$\\\\" << true << false << false << "axb" << "a$\\b";
    QTest::newRow("a group that did not match") << "a(b)?" << "[$1]" << true << false << false << "ac" << "[]c";
    QTest::newRow("empty replacement removes") << " (Remastered)" << "" << false << false << false << "Song (Remastered)" << "Song";
    QTest::newRow("nothing found") << "zzz" << "y" << false << false << false << "Song" << "Song";
    QTest::newRow("unicode classes") << "\\p{Lu}{2,}" << "X" << true << true << false << "ABC déf ÉÈ" << "X déf X";
}

void TestReplaceText::replaces()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ReplaceRule rule;
    rule.find = find;
    rule.replacement = replacement;
    rule.regex = regex;
    rule.matchCase = matchCase;
    rule.wholeWord = wholeWord;
    QString error;
    QVERIFY2(rule.Prepare(&error), qPrintable(error));
    QCOMPARE(rule.Apply(text), expected);
}

void TestReplaceText::badExpressionsSayWhere()
{
    ReplaceRule rule;
    rule.regex = true;
    rule.find = QStringLiteral("feat(");
    QString error;
    QVERIFY(!rule.Prepare(&error));
    QVERIFY2(error.contains(QLatin1String("at character")), qPrintable(error));
    QCOMPARE(rule.Apply(QStringLiteral("feat(")), QStringLiteral("feat("));   // an unusable rule changes nothing
    rule.find.clear();
    QVERIFY(!rule.Prepare(&error));
    QCOMPARE(error, QStringLiteral("There is nothing to look for."));
}

void TestReplaceText::oneClickCases()
{
    ReplaceRule underscores = ReplaceRule::Underscores();
    QVERIFY(underscores.Prepare());
    QCOMPARE(underscores.Apply(QStringLiteral("01_my_song")), QStringLiteral("01 my song"));
    ReplaceRule blanks = ReplaceRule::Blanks();
    QVERIFY(blanks.Prepare());
    QCOMPARE(blanks.Apply(QStringLiteral("  a   b \t c ")), QStringLiteral("a b c"));
    QCOMPARE(blanks.Apply(QStringLiteral("a b")), QStringLiteral("a b"));
}

QTEST_GUILESS_MAIN(TestReplaceText)
#include "tst_replacetext.moc"
