#pragma once
// TRarelySet: a block of fields that few objects of a kind ever set, allocated on first write.

#include <memory>
#include <utility>

namespace qav::structure {

/// Holds a T only once something is written to it; reading a block never written gives T's
/// defaults. A structure has a few hundred thousand objects and most never set such fields,
/// so until then the block costs one pointer.
template <class T> class TRarelySet {
public:
    /// The block, allocated now when it was never written.
    T& Write() {
        if (!m_block) m_block = std::make_unique<T>();
        return *m_block;
    }
    /// The block, or T's defaults when it was never written.
    const T& Read() const {
        static const T kDefaults;
        return m_block ? *m_block : kDefaults;
    }
    /// Writes one field; an empty value leaves a block never written unallocated.
    template <class V> void Set(V T::*field, V value) {
        if (!m_block && value == V{}) return;
        Write().*field = std::move(value);
    }
    bool Written() const { return m_block != nullptr; }

private:
    std::unique_ptr<T> m_block;
};

} // namespace qav::structure
