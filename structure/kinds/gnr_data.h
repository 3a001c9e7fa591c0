#pragma once
// TGnrData: a sequence.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/kinds/fld_data.h"

namespace qav::structure {

class TGnrData : public TDbObj {
public:
    /// @p aOwnObj is the column a sequence is made for (identity options), else nullptr; only
    /// a sequence that does not belong to a column gets its value-type column fData.
    explicit TGnrData(TCustomObjs* aObjs, TDbObj* aOwnObj = nullptr);
    ~TGnrData() override;

    const char* ClassName() const override { return "TGnrData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Gnr; }

    const std::string& MaxValue() const { return fMaxValue; }
    /// "999999999999999999999999999" means no maximum: clears the value and sets NoMaxValue.
    void SetMaxValue(const std::string& value);
    const std::string& Cache() const { return fCache; }
    /// "0" means no cache: clears the value and sets NoCache.
    void SetCache(const std::string& value);
    bool NoCache() const { return fNoCache; }
    void SetNoCache(bool value);
    TFldData* Data() const { return fData.get(); }

    /// "CREATE SEQUENCE" with the settings that are given, on one line.
    std::string Def() override;
    /// "DROP SEQUENCE " + the full name.
    std::string DropDef() override;
    /// "ALTER SEQUENCE " + the full name + @p clause (" increment by 5", " cycle", ...).
    std::string AlterText(const std::string& clause) const;
    /// The alter statements that give @p twin this sequence's increment, type, bounds, start,
    /// cycling and cache, one per difference, in that order. Ownership and temporariness are
    /// not altered here.
    std::vector<std::string> AlterDefs(const TGnrData& twin) const;

    std::int64_t Value = 0;
    std::string MinValue;
    std::string StartWith;
    std::string IncrementBy;
    std::string OwnedBy;
    bool NoMinValue = true;
    bool NoMaxValue = true;
    bool Order = false;
    bool Cycle = false;
    bool Temporary = false;

    // Additions for the PostgreSQL reader and comparer: the settings as numbers.
    /// Data type of the sequence ("bigint", "integer", "smallint"); a type other than bigint
    /// is written into the create text (" AS integer").
    std::string SeqTypeText;
    std::int64_t StartValue = 1;
    std::int64_t IncrementValue = 1;
    std::int64_t MinValueNum = 1;
    std::int64_t MaxValueNum = INT64_MAX;
    std::int64_t CacheValue = 1;
    /// The column the sequence belongs to (OWNED BY): schema, table and column, all empty when
    /// it belongs to none. Kept apart from OwnedBy, which the create text writes: the table
    /// may not exist yet when the sequence is made.
    std::string OwnerSchema;
    std::string OwnerTable;
    std::string OwnerColumn;
    /// The owning column as OWNED BY writes it, or "NONE".
    std::string OwnerText() const;
    /// The statement that gives the sequence the owner of this one's @p owner (itself or its
    /// master twin).
    std::string OwnedByDef(const TGnrData& owner) const;
    /// Set once the sequence no longer belongs to a column the script drops: it survives that
    /// drop.
    bool Detached = false;

protected:
    std::string fMaxValue;
    std::string fCache = "20";
    bool fNoCache = false;
    std::unique_ptr<TFldData> fData;
};

} // namespace qav::structure
