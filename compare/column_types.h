#pragma once
// Column helpers that the table steps and the parent steps share.

#include <string>

#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"

namespace qav::compare {

inline structure::TTblData* asTable(structure::TDbObj* obj) {
    return dynamic_cast<structure::TTblData*>(obj);
}

inline bool isSerial(const structure::TFldData& f) {
    return f.FieldType == structure::TDBFieldType::iftSerial ||
           f.FieldType == structure::TDBFieldType::iftBigSerial;
}

/// The type an ALTER COLUMN ... TYPE writes and a comparison of types reads: serial is no type
/// of its own (its base is), and an array column keeps its dimensions.
inline std::string alterTypeText(const structure::TFldData& f) {
    std::string r = f.FieldType == structure::TDBFieldType::iftSerial      ? "integer"
                    : f.FieldType == structure::TDBFieldType::iftBigSerial ? "bigint"
                                                                           : f.FieldTypeDef();
    for (const auto& b : f.ArrayBounds())
        r += "[" + (b.Upper != 0 ? std::to_string(b.Upper) : std::string()) + "]";
    return r;
}

} // namespace qav::compare
