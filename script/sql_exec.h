#pragma once
// Script holders that render their statements as script lines.

#include <string>
#include <vector>

#include "structure/sql_exec.h"

namespace qav::script {

using structure::TStatement;

/// How a statement ends in the rendered script: its terminator, and whether that stands on a
/// line of its own after the body (a view's, so that a trailing comment cannot swallow it).
struct TStatementEnd {
    std::string term;
    bool ownLine = false;
};

/// The end of @p st in a script whose dialect terminator is @p dialectTerm. GetScript and the
/// upgrade runner both end statements this way.
TStatementEnd StatementEnd(const TStatement& st, const std::string& dialectTerm);

/// Renders statements and comments as script lines.
class TSQLExec : public structure::TCustomSQLExec {
public:
    TSQLExec() = default;

    /// A comment statement; the text is written unchanged (generators wrap their notes in /* */).
    structure::TStatement* AddComment(const std::string& Comment) override;
    /// Appends the rendered script to @p sList (never cleared). With @p LineReNumber each
    /// statement's Line becomes the index of its first line in @p sList.
    void GetScript(std::vector<std::string>& sList, bool LineReNumber) override;
    void Clear() override;
};

/// The PostgreSQL script holder: a schema switch precedes the first object of another schema.
class TPGSQLExec : public TSQLExec {
public:
    TPGSQLExec();

    /// Adds the statement with its literals and quoted names free of raw control characters
    /// (EscapeControlCharsInQuotes): every generated text passes here, so a line break inside
    /// a name or a value survives a script that is saved, split into lines and run.
    structure::TStatement* Add(const std::string& aText, structure::TStatType aTyp,
                               const std::string& aObjName, structure::TDbObject aObjType,
                               structure::TDbOperation aOperation, const std::string& aOwnName = {},
                               const std::string& aTerm = {}) override;
    void SetCurrentSchema(const std::string& value) override;

    std::string SearchPath = "public";
};

} // namespace qav::script
