#pragma once
// TCustomSQLParser: the SQL layer over the lexer (keeps the text of the last comment skipped).

#include <string>
#include <string_view>

#include "script/sql_lexer.h"

namespace qav::script {

class TCustomSQLParser : public TCustomParser {
public:
    using TCustomParser::TCustomParser;

    const char* ClassName() const override { return "TCustomSQLParser"; }

    std::string Comment; ///< text of the last block comment skipped

protected:
    void DoComment(std::string_view text) override { Comment.assign(text); }
};

} // namespace qav::script
