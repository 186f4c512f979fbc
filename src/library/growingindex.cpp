#include "library/growingindex.h"

#include <QHashFunctions>

#include <algorithm>

FileKey FileKey::Of(const QByteArray &fileNameKey)
{
    const auto *data = fileNameKey.constData();
    const auto size = std::size_t(fileNameKey.size());
    // The length goes into the seeds: Qt's hash of a short text may not tell "a" from "a\0".
    const quint64 length = quint64(size) * 0x100000001B3ull;
    return FileKey{quint64(qHashBits(data, size, size_t(0x9E3779B97F4A7C15ull ^ length))),
                   quint64(qHashBits(data, size, size_t(0xC2B2AE3D27D4EB4Full + length)))};
}

GrowingKeySet::GrowingKeySet(qsizetype first) : m_first(first) { clear(); }

bool GrowingKeySet::contains(const FileKey &key) const
{
    for (auto part = m_parts.crbegin(); part != m_parts.crend(); ++part) {
        if (part->contains(key))
            return true;
    }
    return false;
}

void GrowingKeySet::Grow()
{
    const qsizetype held = size();
    constexpr qsizetype kMergeBelow = qsizetype(1) << 16;   // keys merged in a few milliseconds
    if (m_parts.size() >= 8 && held < kMergeBelow) {
        // Many small parts (a list shared with many listings): merged into one, which costs little at this size,
        // so a lookup does not ask a part per listing.
        FileKeySet merged;
        merged.reserve(std::max(m_first, 2 * held));
        for (const FileKeySet &part : m_parts) {
            for (const FileKey &key : part)
                merged.insert(key);
        }
        m_parts.clear();
        m_parts.push_back(std::move(merged));
        return;
    }
    // As large as all the keys before it: the parts double the room each time one fills.
    m_parts.emplace_back();
    m_parts.back().reserve(std::max(m_first, held));
}

void GrowingKeySet::insert(const FileKey &key)
{
    // Full (one more key and the QSet would grow, moving every key it holds), or shared with a copy (unless it
    // is still empty: then the copy holds nothing of it).
    FileKeySet &last = m_parts.back();
    if ((m_shared && !last.isEmpty()) || last.size() + 1 >= last.capacity())
        Grow();
    m_shared = false;
    m_parts.back().insert(key);
}

void GrowingKeySet::remove(const FileKey &key)
{
    for (FileKeySet &part : m_parts) {
        if (part.contains(key)) {
            part.remove(key);   // a part shared with a copy is copied here once; removals are rare
            return;
        }
    }
}

void GrowingKeySet::clear()
{
    m_parts.clear();
    m_shared = false;
    Grow();
}

qsizetype GrowingKeySet::size() const
{
    qsizetype total = 0;
    for (const FileKeySet &part : m_parts)
        total += part.size();
    return total;
}

std::vector<FileKeySet> GrowingKeySet::Share()
{
    m_shared = true;
    return m_parts;
}

GrowingPlaces::GrowingPlaces(std::size_t first) : m_first(first) { clear(); }

void GrowingPlaces::insert(std::size_t hash, int place)
{
    const auto &last = m_parts.back();
    // Full: one more place and the table would grow, moving every place it holds.
    if (last.size() + 1 > std::size_t(double(last.bucket_count()) * double(last.max_load_factor()))) {
        const std::size_t held = last.size();
        m_parts.emplace_back();
        m_parts.back().reserve(std::max(m_first, 2 * held));
    }
    m_parts.back().emplace(hash, place);
}

void GrowingPlaces::erase(std::size_t hash, int place)
{
    for (auto &part : m_parts) {
        const auto [first, last] = part.equal_range(hash);
        for (auto at = first; at != last; ++at) {
            if (at->second == place) {
                part.erase(at);
                return;
            }
        }
    }
}

void GrowingPlaces::clear()
{
    m_parts.clear();
    m_parts.emplace_back();
    m_parts.back().reserve(m_first);
}
