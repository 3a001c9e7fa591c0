#include "structure/obj_list.h"

#include <algorithm>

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

int TObjList::IndexOf(std::string_view key) const {
    const std::size_t i = lowerBound(key);
    if (i < m_entries.size() && compareKeys(m_entries[i].Key, key) == 0) return static_cast<int>(i);
    return -1;
}

TDbObj* TObjList::Find(std::string_view key) const {
    const int i = IndexOf(key);
    return i < 0 ? nullptr : Objects(i);
}

bool TObjList::Add(std::string key, std::unique_ptr<TDbObj>& obj) {
    const std::size_t i = lowerBound(key);
    if (i < m_entries.size() && compareKeys(m_entries[i].Key, key) == 0) return false;
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(i),
                     Entry{std::move(key), std::move(obj)});
    return true;
}

std::unique_ptr<TDbObj> TObjList::Extract(int i) {
    auto it = m_entries.begin() + i;
    std::unique_ptr<TDbObj> obj = std::move(it->Obj);
    m_entries.erase(it);
    return obj;
}

void TObjList::Delete(int i) {
    m_entries.erase(m_entries.begin() + i);
}

void TObjList::Clear() {
    // Objects are freed one by one from the end, so that a destructor never sees a half-moved list.
    while (!m_entries.empty())
        m_entries.pop_back();
}

void TObjList::SetCaseSensitive(bool value) {
    if (m_caseSensitive == value) return;
    m_caseSensitive = value;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return compareKeys(a.Key, b.Key) < 0; });
}

} // namespace qav::structure
