#include "cli/tagchanges.h"

#include "cli/progressmeter.h"
#include "library/trackrecord.h"

#include <QFileInfo>

namespace cli {

bool g_journalFailed = false;

int WriteTags(std::vector<TagFile> &tags)
{
    QList<TagFile *> files;
    for (TagFile &tag : tags)
        files.append(&tag);
    int status = 0;
    TagFile::WriteAll(files, [&](TagFile &, bool ok, const QString &error) {
        if (!ok) {
            Complain(error);
            status = kExitFailed;
        }
    });
    return status;
}

bool OpenTaggable(const QString &file, TagFile &tag, int &status, bool strict)
{
    if (!IsTaggableExtension(QFileInfo(file).suffix())) {
        Complain(QStringLiteral("%1: not an MP3, FLAC, Ogg, Opus or M4A file; %2")
                     .arg(file, strict ? QStringLiteral("left as it is") : QStringLiteral("skipped")));
        if (strict)
            status = kExitFailed;
        return false;
    }
    if (!tag.Open(file)) {
        Complain(tag.ReadError());
        status = kExitFailed;
        return false;
    }
    return true;
}

int ChangeTags(const QStringList &paths, bool strict, const std::function<void(TagFile &)> &change)
{
    constexpr qsizetype kGroup = 64;
    int status = 0;
    ProgressMeter meter(g_commandName, paths.size());
    for (qsizetype start = 0; start < paths.size(); start += kGroup) {
        meter.Step(start);
        std::vector<TagFile> changed;
        for (const QString &file : paths.mid(start, kGroup)) {
            TagFile tag;
            if (!OpenTaggable(file, tag, status, strict))
                continue;
            change(tag);
            changed.push_back(std::move(tag));
        }
        if (WriteTags(changed) != 0)
            status = kExitFailed;
    }
    return status;
}

} // namespace cli
