#pragma once

// Changing the tags of many files from the command line: the undo journal around a command, and files opened,
// changed and written a group at a time.

#include "cli/clicommon.h"
#include "journal/journal.h"
#include "tags/tagfile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace cli {

// Set when the undo journal stopped taking a command's records while it ran: the command then fails.
extern bool g_journalFailed;

// Records the changes of a command in the undo journal for as long as it lives; says once when it cannot. When
// the journal stops taking records midway, that is said at once (the rest is written without it, never in
// place) and again at the end with what the command changed, and the command fails.
class Journaled
{
public:
    explicit Journaled(const QString &command)
    {
        m_recorder.OnFailure([](const QString &reason) {
            Complain(QStringLiteral("the undo journal stopped taking records (%1); the rest of this command cannot be "
                                    "undone").arg(reason));
        });
        if (!m_recorder.Begin(QStringLiteral("tunegrove-cli ") + command))
            Complain(QStringLiteral("the undo journal cannot be written (%1); these changes cannot be undone")
                         .arg(m_recorder.Error()));
    }
    ~Journaled()
    {
        m_recorder.End();
        if (!m_recorder.FailedMidway())
            return;
        g_journalFailed = true;
        Complain(QStringLiteral("this command changed %1 file(s) and can no longer be undone whole (%2 of them cannot "
                                "be undone)").arg(m_recorder.ChangedFiles()).arg(m_recorder.Unrecorded()));
    }
    Journaled(const Journaled &) = delete;
    Journaled &operator=(const Journaled &) = delete;

private:
    journal::Recorder m_recorder;
};

// Writes the changed tags in groups (one journal flush a group); each failure named. Returns 0 or kExitFailed.
int WriteTags(std::vector<TagFile> &tags);

// Opens a file whose tags the command may change: MP3, FLAC, Ogg, Opus or M4A, as in the window. Another name is
// named on stderr (and fails the command when `strict`); a file that cannot be read fails it.
bool OpenTaggable(const QString &file, TagFile &tag, int &status, bool strict);

// Opens the files a group at a time, changes each tag and writes the group (so a long list never holds more
// than a group of opened tags). Returns 0, or kExitFailed when a file could not be read or written.
int ChangeTags(const QStringList &paths, bool strict, const std::function<void(TagFile &)> &change);

} // namespace cli
