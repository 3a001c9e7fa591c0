/*
 * Implements the keyed list as a sorted vector searched by binary search, plus an unsorted batch
 * of later additions with a hash index. Find and Add check both parts without merging. Positional
 * access, IndexOf, Extract, Delete, Clear, SetCaseSensitive and iteration call sorted(), which
 * sorts the batch and merges it in. Keys compare byte by byte or, when case is ignored, with ASCII
 * letters folded to upper case.
 */
#include "structure/obj_list.h"

#include <algorithm>
#include <iterator>

#include "structure/db_obj.h"

namespace qav::structure {
namespace {

char foldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TObjList::TObjList() = default;
TObjList::~TObjList() = default;
TObjList::TObjList(TObjList&&) noexcept = default;
TObjList& TObjList::operator=(TObjList&&) noexcept = default;

// When one key is a prefix of the other, the shorter sorts first: with case ignored, "ab" against
// "AB" gives 0 and "ab" against "ABc" gives -1.
int TObjList::compareKeys(std::string_view a, std::string_view b) const {
    if (m_caseSensitive) return a.compare(b);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(foldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(foldAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::size_t TObjList::lowerBound(std::string_view key) const {
    auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), key,
                         [this](const Entry& e, std::string_view k) { return compareKeys(e.Key, k) < 0; });
    return static_cast<std::size_t>(it - m_entries.begin());
}

// Folding makes "abc" and "ABC" the same hash key, matching what compareKeys treats as equal.
std::string TObjList::pendingKey(std::string_view key) const {
    std::string k(key);
    if (!m_caseSensitive)
        for (char& c : k)
            c = foldAscii(c);
    return k;
}

const TObjList::Entry* TObjList::findPending(std::string_view key) const {
    if (m_pending.empty()) return nullptr;
    const auto it = m_pendingIndex.find(pendingKey(key));
    return it == m_pendingIndex.end() ? nullptr : &m_pending[it->second];
}

std::vector<TObjList::Entry>& TObjList::sorted() const {
    if (m_pending.empty()) return m_entries;
    const auto less = [this](const Entry& a, const Entry& b) { return compareKeys(a.Key, b.Key) < 0; };
    // Keys are unique across both parts, so the merged order is the one that inserting each
    // entry at its place would have given.
    std::sort(m_pending.begin(), m_pending.end(), less);
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + m_pending.size());
    std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
               std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()),
               std::back_inserter(merged), less);
    m_entries = std::move(merged);
    // The batch and its index are emptied together, so no position in m_pendingIndex outlives its
    // entry in m_pending.
    m_pending.clear();
    m_pendingIndex.clear();
    return m_entries;
}

int TObjList::IndexOf(std::string_view key) const {
    sorted();
    const std::size_t i = lowerBound(key);
    if (i < m_entries.size() && compareKeys(m_entries[i].Key, key) == 0) return static_cast<int>(i);
    return -1;
}

TDbObj* TObjList::Find(std::string_view key) const {
    // A lookup does not merge: readers look up objects between additions.
    const std::size_t i = lowerBound(key);
    if (i < m_entries.size() && compareKeys(m_entries[i].Key, key) == 0) return m_entries[i].Obj.get();
    const Entry* e = findPending(key);
    return e ? e->Obj.get() : nullptr;
}

bool TObjList::Add(std::string key, std::unique_ptr<TDbObj>& obj) {
    const std::size_t i = lowerBound(key);
    // Duplicates are checked against the sorted entries here and against the batch through the
    // hash index below.
    if (i < m_entries.size() && compareKeys(m_entries[i].Key, key) == 0) return false;
    if (i == m_entries.size() && m_pending.empty()) {
        // Beyond the last key (the usual case for keys arriving in order): no merge needed.
        m_entries.push_back(Entry{std::move(key), std::move(obj)});
        return true;
    }
    // emplace fails for a key that is already waiting; obj then stays with the caller and the list
    // is unchanged.
    if (!m_pendingIndex.emplace(pendingKey(key), m_pending.size()).second) return false;
    m_pending.push_back(Entry{std::move(key), std::move(obj)});
    return true;
}

std::unique_ptr<TDbObj> TObjList::Extract(int i) {
    // i is a position in the merged order, so the batch is merged first; i must lie below Count().
    auto it = sorted().begin() + i;
    std::unique_ptr<TDbObj> obj = std::move(it->Obj);
    m_entries.erase(it);
    return obj;
}

void TObjList::Delete(int i) {
    sorted().erase(m_entries.begin() + i);
}

void TObjList::Clear() {
    // Objects are freed one by one from the end, so that a destructor never sees a half-moved list.
    sorted();
    while (!m_entries.empty())
        m_entries.pop_back();
}

void TObjList::SetCaseSensitive(bool value) {
    // The batch is merged before the switch, because its index was built with the old folding.
    if (m_caseSensitive == value) return;
    sorted();
    m_caseSensitive = value;
    // Entries are re-sorted under the new comparison; when case is then ignored, keys that differ
    // only in case compare equal and keep their former order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return compareKeys(a.Key, b.Key) < 0; });
}

} // namespace qav::structure
