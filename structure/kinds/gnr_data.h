#pragma once
// TGnrData: a sequence.

#include <cstdint>
#include <memory>
#include <string>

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
    std::string SeqTypeText; ///< data type of the sequence ("bigint", "integer", "smallint")
    std::int64_t StartValue = 1;
    std::int64_t IncrementValue = 1;
    std::int64_t MinValueNum = 1;
    std::int64_t MaxValueNum = INT64_MAX;
    std::int64_t CacheValue = 1;

protected:
    std::string fMaxValue;
    std::string fCache = "20";
    bool fNoCache = false;
    std::unique_ptr<TFldData> fData;
};

} // namespace qav::structure
