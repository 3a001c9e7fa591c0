#pragma once
// TPGSQLParser: reads PostgreSQL view bodies and links each view to the tables, views and
// functions its query reads from; runs the linking pass that ties indexes, constraints, keys,
// types, operators and operator classes to what they use.
//
// The grammar covers what the server prints for a view (pg_get_viewdef): WITH [RECURSIVE],
// UNION / INTERSECT / EXCEPT, joins and nested selects, LATERAL, window functions (OVER,
// FILTER, WITHIN GROUP), the SQL-standard function forms and PostgreSQL operators. A construct
// it cannot read is reported and skipped; it never changes the stored body beyond dropping the
// final ";".
//
// Queries and FROM items: pg_sql_parser.cpp; expressions: pg_sql_expr.cpp; the linking pass:
// pg_link_depend.cpp.

#include <string>
#include <vector>

#include "script/custom_sql_parser.h"

namespace qav::structure {
class TCustomObjs;
class TDbObj;
} // namespace qav::structure

namespace qav::script {

class TPGSQLParser : public TCustomSQLParser {
public:
    /// Sets the dialect (and the container's) to PostgreSQL, the terminator to ";" and the
    /// search path to "public".
    explicit TPGSQLParser(structure::TCustomObjs* aObjs);
    ~TPGSQLParser() override;

    const char* ClassName() const override { return "TPGSQLParser"; }

    /// Parses the stored text of one object. For a view with a body: links the view to what its
    /// query reads from, adds its columns when it has none recorded, and stores the body
    /// without its final ";". Other kinds are left alone.
    void ParseObjText(structure::TDbObj* aObj);
    /// The linking pass, run after every view body is parsed.
    virtual void Link_Depend();

    /// Prefixes the message with the object being parsed ("View " + name + ": "), reports it
    /// when it is the first error, and records it for that object with its line and column.
    void ErrMsg(const std::string& msg) override;
    /// The PostgreSQL quoting of an identifier.
    std::string QuoteIdent(const std::string& aIdent) const;

    bool UpdateProgress() const { return fUpdateProgress; }
    void SetUpdateProgress(bool value) { fUpdateProgress = value; }

    structure::TDbObj* ParsedObj = nullptr; ///< the object whose text is being parsed
    std::string IdentSchName;               ///< parts of the last qualified name read
    std::string IdentObjName;
    std::string IdentFldName;
    std::string ExprColumn; ///< output name of the select item being read
    std::vector<std::string> SearchPath{"public"};

private:
    class ContextGuard;

    // Queries.
    bool isQueryStart();
    bool isSetOpOrTail() const;
    void parseQuery();
    void parseWithClause();
    void parseSetOperand();
    void parseSetOpContinuation();
    void parseSelectCore();
    void parseSelectCoreBody();
    void parseSelectList(bool collectColumns);
    void parseSortSuffix();
    void parseOrderList();
    void parseGroupList();
    void parseTail();
    void parseValues();

    // FROM items.
    void parseFromList();
    void parseFromItemWithJoins();
    void parseFromItem();
    std::string parseAlias();
    void parseQualifiedName();
    void linkFromItem(std::string schema, const std::string& name, bool isCall, int posX, int posY);
    bool isWithName(const std::string& name) const;

    // Expressions (pg_sql_expr.cpp).
    void parseExpression();
    void parseAnd();
    void parseNot();
    void parsePredicate();
    void parseOperand();
    void parseAdditive();
    void parseTerm();
    void parseFactorPostfix();
    void parseFactor();
    void parseNameFactor();
    void parseCallSuffix();
    void parseParenthesized();
    void parseInList();
    void parseArgList();
    void parseArrayElements();
    void parseCase();
    void parseWindowSpec();
    void parseFrameBound();
    void parseTypeName();

    // Linking pass steps (pg_link_depend.cpp).
    void linkIndexes();
    void linkConstraints();
    void linkForeignKeysToKeys();
    void linkTypesAndOperators();
    void linkColumnSequences();

    bool m_collectColumns = false;
    std::vector<std::string> m_columns; ///< output names of the outermost select list
};

} // namespace qav::script
