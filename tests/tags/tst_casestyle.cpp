// Case styles over real titles and names: English, French, German and Spanish, typed in lower case, in capitals
// and half tidied, each with what Title Case must make of it; every style run twice changes nothing the second time.

#include "tags/casestyle.h"

#include <QtTest>

class TestCaseStyle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titleCase_data();
    void titleCase();
    void otherStyles();
    void rulesAreTheUsers();
};

void TestCaseStyle::titleCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const std::pair<const char *, const char *> rows[] = {
        // English: small words inside, not first or last.
        {"the sound of silence", "The Sound of Silence"},
        {"a hard day's night", "A Hard Day's Night"},
        {"bridge over troubled water", "Bridge Over Troubled Water"},
        {"STAIRWAY TO HEAVEN", "Stairway to Heaven"},
        {"lucy in the sky with diamonds", "Lucy in the Sky with Diamonds"},
        {"what a wonderful world", "What a Wonderful World"},
        {"stand by me", "Stand by Me"},
        {"let it be", "Let It Be"},
        {"born in the u.s.a.", "Born in the U.S.A."},
        {"don't stop me now", "Don't Stop Me Now"},
        {"i can't get no satisfaction", "I Can't Get No Satisfaction"},
        {"rock 'n' roll train", "Rock 'n' Roll Train"},
        {"highway to hell", "Highway to Hell"},
        {"back in black", "Back in Black"},
        {"ac/dc live", "AC/DC Live"},
        {"interview on the bbc", "Interview on the BBC"},
        {"dj shadow - midnight in a perfect world", "DJ Shadow - Midnight in a Perfect World"},
        {"the end of the world (live at the bbc)", "The End of the World (Live at the BBC)"},
        {"a day in the life (remastered)", "A Day in the Life (Remastered)"},
        {"song for the dead (feat. mark lanegan)", "Song for the Dead (feat. Mark Lanegan)"},
        {"empire state of mind feat. alicia keys", "Empire State of Mind feat. Alicia Keys"},
        {"kramer vs. kramer", "Kramer vs. Kramer"},
        {"the 3rd man", "The 3rd Man"},
        {"songs of the 1980s", "Songs of the 1980s"},
        {"symphony no. 5 in c minor", "Symphony No. 5 in C Minor"},
        {"rocky ii theme", "Rocky Ii Theme"},
        {"ROCKY II THEME", "Rocky II Theme"},
        {"part IV", "Part IV"},
        {"old macdonald had a farm", "Old Macdonald Had a Farm"},
        {"Old MacDonald had a farm", "Old MacDonald Had a Farm"},
        {"paul mccartney", "Paul McCartney"},
        {"sinead o'connor", "Sinead O'Connor"},
        {"o'neill's pub", "O'Neill's Pub"},
        {"my ipod and me", "My Ipod and Me"},
        {"my iPod and me", "My iPod and Me"},
        {"jean-luc ponty", "Jean-Luc Ponty"},
        {"up-to-date", "Up-to-Date"},
        {"what's going on?", "What's Going On?"},
        {"where is my mind", "Where Is My Mind"},
        {"  two   blanks stay  ", "  Two   Blanks Stay  "},
        {"\"heroes\"", "\"Heroes\""},
        {"the who - baba o'riley", "The Who - Baba O'Riley"},
        {"in the air tonight", "In the Air Tonight"},
        {"r&b classics", "R&B Classics"},
        {"ub40 - red red wine", "UB40 - Red Red Wine"},
        {"songs from the wood", "Songs from the Wood"},
        {"what are you waiting for", "What Are You Waiting For"},
        // French.
        {"la vie en rose", "La Vie En Rose"},
        {"non, je ne regrette rien", "Non, Je Ne Regrette Rien"},
        {"chanson d'amour", "Chanson d'Amour"},
        {"l'été indien", "L'Été Indien"},
        {"au clair de la lune", "Au Clair de la Lune"},
        {"ÇA PLANE POUR MOI", "Ça Plane Pour Moi"},
        {"les feuilles mortes", "Les Feuilles Mortes"},
        {"la javanaise", "La Javanaise"},
        // German.
        {"über den wolken", "Über Den Wolken"},
        {"99 luftballons", "99 Luftballons"},
        {"das model", "Das Model"},
        {"lieder von liebe und tod", "Lieder von Liebe und Tod"},
        {"STRASSE DER BESTEN", "Strasse der Besten"},
        {"ode an die freude", "Ode an Die Freude"},
        // Spanish.
        {"la bamba", "La Bamba"},
        {"bésame mucho", "Bésame Mucho"},
        {"el cóndor pasa", "El Cóndor Pasa"},
        {"guantanamera y la paloma", "Guantanamera y la Paloma"},
        {"historia de un amor", "Historia de Un Amor"},
        {"DESPACITO", "Despacito"},
        {"la flor de la canela", "La Flor de la Canela"},
        // Letters of other scripts.
        {"калинка", "Калинка"},
        {"ΕΛΛΆΔΑ", "Ελλάδα"},
    };
    for (const auto &[text, expected] : rows)
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(expected);
}

void TestCaseStyle::titleCase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString once = ChangeCase(text, CaseStyle::Title);
    QCOMPARE(once, expected);
    QCOMPARE(ChangeCase(once, CaseStyle::Title), once);   // a second run changes nothing
}

void TestCaseStyle::otherStyles()
{
    const QString text = QStringLiteral("the BBC and i, live in parIS part II");
    QCOMPARE(ChangeCase(text, CaseStyle::Upper), QStringLiteral("THE BBC AND I, LIVE IN PARIS PART II"));
    QCOMPARE(ChangeCase(text, CaseStyle::Lower), QStringLiteral("the bbc and i, live in paris part ii"));
    QCOMPARE(ChangeCase(text, CaseStyle::Sentence), QStringLiteral("The BBC and I, live in parIS part II"));
    QCOMPARE(ChangeCase(text, CaseStyle::First), QStringLiteral("The BBC and i, live in parIS part II"));
    QCOMPARE(ChangeCase(QStringLiteral("3 little birds"), CaseStyle::First), QStringLiteral("3 little birds"));
    QCOMPARE(ChangeCase(QString(), CaseStyle::Title), QString());
    for (const CaseStyle style : {CaseStyle::Upper, CaseStyle::Lower, CaseStyle::Sentence, CaseStyle::First}) {
        const QString once = ChangeCase(text, style);
        QCOMPARE(ChangeCase(once, style), once);
    }
    CaseStyle style = CaseStyle::Upper;
    QVERIFY(CaseStyleFromName(QStringLiteral("Sentence"), style) && style == CaseStyle::Sentence);
    QVERIFY(!CaseStyleFromName(QStringLiteral("camel"), style));
}

void TestCaseStyle::rulesAreTheUsers()
{
    CaseRules rules = CaseRules::Defaults();
    rules.smallWords.append(QStringLiteral("into"));
    rules.keptWords.append(QStringLiteral("KISS"));
    QCOMPARE(ChangeCase(QStringLiteral("kiss: deep into the night"), CaseStyle::Title, rules),
             QStringLiteral("KISS: Deep into the Night"));
    QCOMPARE(CaseRules::Split(CaseRules::Join(rules.keptWords)), rules.keptWords);
}

QTEST_GUILESS_MAIN(TestCaseStyle)
#include "tst_casestyle.moc"
