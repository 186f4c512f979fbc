#include "cli/batchcommands.h"

#include "cli/clicommon.h"
#include "cli/tagchanges.h"
#include "tags/casestyle.h"
#include "tags/replacetext.h"
#include "tags/tagfile.h"

#include <QHash>

#include <algorithm>
#include <functional>

#include <utility>
#include <vector>

namespace cli {

namespace {

// The text fields a batch tool may change, by the names the filter gives them.
struct TextField
{
    const char *name;
    QString TagFile::*member;
};
constexpr TextField kTextFields[] = {{"title", &TagFile::title},           {"artist", &TagFile::artist},
                                     {"album", &TagFile::album},           {"comment", &TagFile::comment},
                                     {"albumartist", &TagFile::albumArtist}, {"composer", &TagFile::composer}};

// The fields --field names ("all" for every one; without it, every one, or all but the comment unless
// `withComment`); false, with the usage error told, for a name that is none of them.
bool ReadFields(const CliArguments &args, const char *command, bool withComment, std::vector<TextField> &fields)
{
    const QString given = args.values.value(QStringLiteral("field"), QStringLiteral("-")).trimmed().toLower();
    if (given == QLatin1String("-") || given == QLatin1String("all")) {
        for (const TextField &field : kTextFields) {
            if (withComment || given == QLatin1String("all") || QLatin1String(field.name) != QLatin1String("comment"))
                fields.push_back(field);
        }
        return true;
    }
    for (const QString &name : args.values.value(QStringLiteral("field")).split(QLatin1Char(','))) {
        const QString wanted = name.trimmed().toLower().remove(QLatin1Char(' '));
        const auto found = std::find_if(std::begin(kTextFields), std::end(kTextFields),
                                        [&](const TextField &f) { return wanted == QLatin1String(f.name); });
        if (found == std::end(kTextFields)) {
            UsageError(QStringLiteral("%1: --field takes title, artist, album, comment, albumartist, composer or all; "
                                      "not \"%2\"").arg(QLatin1String(command), name));
            return false;
        }
        fields.push_back(*found);
    }
    return true;
}

// Works out each file's new fields with `change` and prints path<TAB>field=value for the files it changes;
// unless `dryRun`, writes those files (the others are not touched) under one undo entry.
int ChangeTextFields(const CliArguments &args, const QStringList &files, const std::vector<TextField> &fields,
                     const std::function<QString(const QString &)> &change)
{
    const bool dryRun = args.switches.contains(QStringLiteral("dry-run"));
    int status = 0;
    QStringList changing;
    QHash<QString, std::vector<std::pair<QString TagFile::*, QString>>> changes;
    for (const QString &file : files) {
        TagFile tag;
        if (!OpenTaggable(file, tag, status, true))
            continue;
        QString line;
        std::vector<std::pair<QString TagFile::*, QString>> mine;
        for (const TextField &field : fields) {
            const QString now = tag.*field.member;
            const QString after = change(now);
            if (after == now)
                continue;
            line += QLatin1Char('\t') + QLatin1String(field.name) + QLatin1Char('=') + EscapeField(after);
            mine.emplace_back(field.member, after);
        }
        if (mine.empty())
            continue;
        Print(stdout, EscapeField(file) + line + QLatin1Char('\n'));
        changing.append(file);
        changes.insert(file, std::move(mine));
    }
    if (dryRun || changing.isEmpty())
        return status;
    const Journaled journaled(g_commandName);
    const int written = ChangeTags(changing, true, [&](TagFile &tag) {
        for (const auto &[member, value] : changes.value(tag.path))
            tag.*member = value;
    });
    return written != 0 ? written : status;
}

} // namespace

int Case(const CliArguments &args)
{
    CaseStyle style = CaseStyle::Title;
    if (!CaseStyleFromName(args.values.value(QStringLiteral("style")), style))
        return UsageError(QStringLiteral("case: --style must be title, upper, lower, sentence or first"));
    std::vector<TextField> fields;
    if (!ReadFields(args, "case", false, fields))
        return kExitUsage;
    if (args.operands.isEmpty())
        return UsageError(QStringLiteral("case: no file given"));
    const CaseRules rules = CaseRules::Defaults();
    return ChangeTextFields(args, args.operands, fields, [&](const QString &text) { return ChangeCase(text, style, rules); });
}

int Replace(const CliArguments &args)
{
    if (args.operands.size() < 3)
        return UsageError(QStringLiteral("replace: give what to find, what to put instead and at least one file"));
    ReplaceRule rule;
    rule.find = args.operands[0];
    rule.replacement = args.operands[1];
    rule.regex = args.switches.contains(QStringLiteral("regex"));
    rule.matchCase = args.switches.contains(QStringLiteral("match-case"));
    rule.wholeWord = args.switches.contains(QStringLiteral("whole-word"));
    QString error;
    if (!rule.Prepare(&error))
        return UsageError(QStringLiteral("replace: %1").arg(error));
    std::vector<TextField> fields;
    if (!ReadFields(args, "replace", true, fields))
        return kExitUsage;
    return ChangeTextFields(args, args.operands.mid(2), fields, [&](const QString &text) { return rule.Apply(text); });
}

} // namespace cli
