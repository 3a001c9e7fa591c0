#pragma once
// Keyed object lists of the structure library.
//
// TObjList is one of the 28 container lists: entries sorted by key (byte order, or ASCII
// case-folded for the families with case-insensitive names), binary-search lookup, one entry per
// key, and every object owned by the list. A reader files thousands of objects in catalog order;
// inserting each into the sorted entries would move half the list every time, so new entries
// wait in an unsorted batch (with a hash of their keys for lookups and the duplicate check) and
// are merged in one pass when the list is next read by position or iterated. TNamedList keeps named entries
// in insertion order (a table's columns, a key's column names) with an optional owned object each.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qav::structure {

class TDbObj;

/// The 28 object lists of a container, in their declared order.
enum class TObjListId : std::uint8_t {
    Sch,
    Dmn,
    Udf,
    Trg,
    Prc,
    Tbl,
    Exc,
    Gnr,
    Idx,
    Viw,
    Rol,
    Gnt,
    Ctr,
    Prk,
    Frk,
    Unq,
    Chk,
    Ref,
    Cdf,
    Rul,
    Def,
    Pkg,
    Pbl,
    Opr,
    Opc,
    Cnv,
    Evt,
    Clt,
    Ext, ///< addition: PostgreSQL extensions
};
inline constexpr std::size_t kObjListCount = 29;

class TObjList {
public:
    struct Entry {
        std::string Key;
        std::unique_ptr<TDbObj> Obj;
    };

    TObjList();
    ~TObjList();
    TObjList(const TObjList&) = delete;
    TObjList& operator=(const TObjList&) = delete;
    TObjList(TObjList&&) noexcept;
    TObjList& operator=(TObjList&&) noexcept;

    int Count() const { return static_cast<int>(m_entries.size() + m_pending.size()); }
    bool Empty() const { return m_entries.empty() && m_pending.empty(); }
    const std::string& Keys(int i) const { return sorted().at(static_cast<std::size_t>(i)).Key; }
    TDbObj* Objects(int i) const { return sorted().at(static_cast<std::size_t>(i)).Obj.get(); }

    /// Position of @p key, or -1.
    int IndexOf(std::string_view key) const;
    /// The object filed under @p key, or nullptr.
    TDbObj* Find(std::string_view key) const;
    /// Files @p obj under @p key. When the key is already present the list is unchanged, @p obj
    /// stays with the caller and the result is false.
    bool Add(std::string key, std::unique_ptr<TDbObj>& obj);
    /// Removes an entry and hands its object back to the caller.
    std::unique_ptr<TDbObj> Extract(int i);
    /// Removes and frees an entry.
    void Delete(int i);
    /// Frees every object and empties the list.
    void Clear();

    bool CaseSensitive() const { return m_caseSensitive; }
    /// Switches the key comparison and re-sorts the entries.
    void SetCaseSensitive(bool value);

    auto begin() const { return sorted().begin(); }
    auto end() const { return sorted().end(); }

private:
    int compareKeys(std::string_view a, std::string_view b) const;
    std::size_t lowerBound(std::string_view key) const;
    /// The key as the duplicate check compares it (folded when the list ignores case).
    std::string pendingKey(std::string_view key) const;
    /// The entry with @p key among those not merged yet, or nullptr.
    const Entry* findPending(std::string_view key) const;
    /// The entries in key order, with the waiting ones merged in.
    std::vector<Entry>& sorted() const;

    // Mutable: merging the waiting entries changes no content, only where entries sit.
    mutable std::vector<Entry> m_entries; ///< sorted by key
    mutable std::vector<Entry> m_pending; ///< added since the last merge, in arrival order
    mutable std::unordered_map<std::string, std::size_t> m_pendingIndex; ///< pendingKey -> m_pending
    bool m_caseSensitive = true;
};

/// Named entries in insertion order, each with an optional owned object; lookup by exact name.
template <class T> class TNamedList {
public:
    struct Entry {
        std::string Name;
        std::unique_ptr<T> Obj;
    };

    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }
    const std::string& Names(int i) const { return m_entries.at(static_cast<std::size_t>(i)).Name; }
    T* Objects(int i) const { return m_entries.at(static_cast<std::size_t>(i)).Obj.get(); }

    /// Appends an entry; returns the object (nullptr when none was given).
    T* Add(std::string name, std::unique_ptr<T> obj = nullptr) {
        T* raw = obj.get();
        m_entries.push_back(Entry{std::move(name), std::move(obj)});
        return raw;
    }
    /// Position of the first entry named @p name (exact comparison), or -1.
    int IndexOf(std::string_view name) const {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].Name == name) return static_cast<int>(i);
        return -1;
    }
    /// Object of the first entry named @p name, or nullptr.
    T* Find(std::string_view name) const {
        const int i = IndexOf(name);
        return i < 0 ? nullptr : Objects(i);
    }
    void Delete(int i) { m_entries.erase(m_entries.begin() + i); }
    void Clear() { m_entries.clear(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

} // namespace qav::structure
