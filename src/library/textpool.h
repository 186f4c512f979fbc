#pragma once

#include "library/trackrecord.h"

#include <QSet>
#include <QString>

#include <utility>

// Shares equal texts between rows: a text met before is replaced by the copy kept here, so the rows of a
// collection hold one string per artist, album, genre or year instead of one per file. Kept by one thread (each
// tag-reading thread of a walk has its own) for the length of a walk; past kLimit texts it starts again, so a
// walk over a million different comments holds no more than that.
class TextPool
{
public:
    static constexpr qsizetype kLimit = 1 << 15;

    void Share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd()) {
            text = *found;
            return;
        }
        if (m_texts.size() >= kLimit)
            m_texts.clear();
        m_texts.insert(text);
    }

    // The cells of a row that repeat from file to file: all but the file's name and its title. The album's
    // texts are shared whole with the row before when they are the same.
    void ShareRow(TrackRecord &row)
    {
        for (const Column c : {Column::Ext, Column::Artist, Column::Year, Column::Album, Column::Track, Column::Genre,
                               Column::Composer})
            Share(row[c]);
        row.ShareTextsOf(m_last);
        if (!row.SharesTextsWith(m_last)) {
            for (const Column c : {Column::Comment, Column::AlbumArtist, Column::Disc}) {
                if (!std::as_const(row)[c].isEmpty())
                    Share(row[c]);
            }
        }
        m_last.TakeSharedTexts(row);
    }

private:
    QSet<QString> m_texts;
    TrackRecord m_last;   // the row shared before, for its album texts
};
