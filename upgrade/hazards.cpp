/*
 * Judges which statements of an upgrade plan could lose data on the target, and counts the rows
 * each would touch. Column types, as the server prints them, are parsed into families and compared
 * by judge. That comparison yields an effect text and, where it can, an SQL condition that picks
 * the rows that would change or fail. possibleHazards walks the plan's runnable statements for
 * table drops, column drops and retypes. findDataHazards then asks the server, through EXPLAIN,
 * whether each retype's conversion exists, counts every table's hazards in one query, and keeps
 * those with rows or with no conversion, ordered by statement. leaveOutUnconvertible disables the
 * statements that cannot convert, and annotatedScriptLines writes each hazard as a comment above
 * its statement.
 */
#include "upgrade/hazards.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <string_view>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "script/sql_exec.h"
#include "structure/db_structure.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "structure/quoting.h"

namespace qav::upgrade {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TFldData;
using structure::TStatType;
using structure::TTblData;
using structure::TTblParent;

namespace {

// ---- type texts ----

enum class Family { Integer, Numeric, Float, Text, Date, Timestamp, Time, Boolean, Other };

/// A column type as format_type prints it, taken apart.
struct ParsedType {
    // Other is the result for quoted names, malformed modifiers and every type parseType does not
    // know; judge then reports a plain type change with no row condition.
    Family family = Family::Other;
    int bits = 0;       ///< Integer and Float: 16, 32, 64
    // Without a modifier, Time and Timestamp get 6 (see one(6) below); Numeric keeps -1.
    int precision = -1; ///< Numeric: -1 unconstrained; Time and Timestamp: fractional digits
    int scale = 0;      ///< Numeric
    int length = -1;    ///< Text: -1 unbounded
    bool withTimeZone = false;
    bool array = false;
    // Used as the cast target in the conditions, as in "c::timestamp(3) without time zone".
    std::string text; ///< without the array brackets
};

// The casts to unsigned char keep isspace defined for bytes above 127.
std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

/// The integers of a modifier list "10,4"; empty when it is not one.
std::vector<int> modifiers(const std::string& args) {
    std::vector<int> r;
    std::size_t start = 0;
    // The loop includes start == size, so a trailing comma yields an empty last part and the whole
    // list is rejected.
    while (start <= args.size()) {
        const std::size_t comma = std::min(args.find(',', start), args.size());
        const std::string part = trimmed(std::string_view(args).substr(start, comma - start));
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c == '-' || std::isdigit(c) != 0; }))
            return {};
        r.push_back(std::stoi(part));
        start = comma + 1;
    }
    return r;
}

ParsedType parseType(const std::string& typeText) {
    ParsedType t;
    std::string text = trimmed(typeText);
    // Strips every trailing "[]", so "integer[][]" becomes array with text "integer".
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
        t.array = true;
        text = trimmed(std::string_view(text).substr(0, text.size() - 2));
    }
    t.text = text;
    if (text.find('"') != std::string::npos) return t; // a quoted name: a domain or type of its own

    // "timestamp(3) with time zone": the modifier may stand inside the name.
    std::string base = text;
    std::vector<int> mods;
    // The modifier is cut out and the rest joined: "timestamp(3) with time zone" gives mods {3}
    // and base "timestamp" + " with time zone".
    if (const auto open = text.find('('); open != std::string::npos) {
        const auto close = text.find(')', open);
        // An unclosed parenthesis or a non-integer modifier leaves the type as Other.
        if (close == std::string::npos) return t;
        mods = modifiers(text.substr(open + 1, close - open - 1));
        if (mods.empty()) return t;
        base = trimmed(text.substr(0, open)) + text.substr(close + 1);
    }
    // The first modifier, or the type's default when there is none.
    const auto one = [&](int fallback) { return mods.empty() ? fallback : mods[0]; };

    // A modifier on an integer, float, text, date or boolean name falls through to Other.
    if (mods.empty() && (base == "smallint" || base == "integer" || base == "bigint")) {
        t.family = Family::Integer;
        t.bits = base == "smallint" ? 16 : base == "integer" ? 32 : 64;
    } else if (mods.empty() && (base == "real" || base == "double precision")) {
        t.family = Family::Float;
        t.bits = base == "real" ? 32 : 64;
    } else if (base == "numeric" && mods.size() <= 2) {
        t.family = Family::Numeric;
        t.precision = one(-1);
        t.scale = mods.size() == 2 ? mods[1] : 0;
    } else if ((base == "text" && mods.empty()) || base == "character varying" || base == "character" ||
               base == "bpchar") {
        t.family = Family::Text;
        t.length = mods.size() == 1 ? mods[0] : -1;
        if (mods.size() > 1) t.family = Family::Other;
    } else if (base == "date" && mods.empty()) {
        t.family = Family::Date;
    } else if (base == "timestamp without time zone" || base == "timestamp with time zone") {
        t.family = Family::Timestamp;
        t.withTimeZone = base == "timestamp with time zone";
        t.precision = one(6);
    } else if (base == "time without time zone" || base == "time with time zone") {
        t.family = Family::Time;
        t.withTimeZone = base == "time with time zone";
        t.precision = one(6);
    } else if (base == "boolean" && mods.empty()) {
        t.family = Family::Boolean;
    }
    return t;
}

// powerOfTen(3) is "1000"; a negative count gives "1".
std::string powerOfTen(int digits) {
    return "1" + std::string(static_cast<std::size_t>(std::max(digits, 0)), '0');
}

std::string integerLow(int bits) {
    return bits == 16 ? "-32768" : bits == 32 ? "-2147483648" : "-9223372036854775808";
}

std::string integerHigh(int bits) {
    return bits == 16 ? "32767" : bits == 32 ? "2147483647" : "9223372036854775807";
}

/// Decimal digits that every value of an integer type fits into.
int integerDigits(int bits) {
    // The largest magnitudes, 32767, 2147483647 and 9223372036854775807, have 5, 10 and 19 digits.
    return bits == 16 ? 5 : bits == 32 ? 10 : 19;
}

// An empty changedRows means there is no exact row condition, so the hazard is counted by non-null
// values instead.
TypeChangeRisk lossy(std::string effect, std::string changedRows = {}) {
    return {true, std::move(effect), std::move(changedRows)};
}

/// Rows outside the range of an integer type, or with a fraction.
std::string toIntegerCondition(const std::string& c, int bits, bool fractions) {
    const std::string range =
        c + " < " + integerLow(bits) + " OR " + c + (bits == 64 ? " >= " : " > ") + integerHigh(bits);
    return "(" + (fractions ? c + " <> trunc(" + c + ") OR " : std::string()) + range + ")";
}

std::string toIntegerEffect(int bits, bool fractions) {
    return std::string(fractions ? "rounds fractions to whole numbers; " : "") + "values outside " +
           integerLow(bits) + ".." + integerHigh(bits) + " fail";
}

/// The effect of narrowing to numeric(p,s): fewer decimal places, fewer integer digits, or both.
std::string toNumericEffect(bool scaleLoss, bool digitsLoss, const ParsedType& to) {
    std::string r;
    if (scaleLoss) r = "rounds to " + std::to_string(to.scale) + " decimal places";
    if (digitsLoss)
        r += (r.empty() ? "" : "; ") + std::string("values with more than ") +
             std::to_string(to.precision - to.scale) + " integer digits fail";
    return r;
}

// Returns an empty risk when every value of f converts whole to t; otherwise it returns an effect
// and, where one can be written over column text c, the condition for rows that change or fail.
// Pairs it does not know end in the generic text at the bottom.
TypeChangeRisk judge(const ParsedType& f, const ParsedType& t, const std::string& c) {
    // Any value has a text form: text of unlimited length takes every value whole.
    if (t.family == Family::Text && t.length < 0) return {};
    // varchar(20) to varchar(10) counts rows with length(c::text) > 10; unbounded source text has
    // length -1 and never passes the first test.
    if (t.family == Family::Text) {
        if (f.family == Family::Text && f.length >= 0 && f.length <= t.length) return {};
        const std::string n = std::to_string(t.length);
        return lossy("values longer than " + n + " characters fail or are cut",
                     "length(" + c + "::text) > " + n);
    }
    // Any text-to-other change counts the rows whose text the server would not accept as the
    // target type.
    if (f.family == Family::Text)
        return lossy("text that is not a valid " + t.text + " fails",
                     "NOT pg_input_is_valid(" + c + "::text, " +
                         structure::sqlStringLiteral(t.text, structure::TDatabaseType::dbPostgreSQL) + ")");

    switch (f.family) {
    case Family::Integer:
        if (t.family == Family::Integer) {
            // Equal or wider integers keep every value; bigint to smallint counts c < -32768 OR c
            // > 32767.
            if (t.bits >= f.bits) return {};
            return lossy(toIntegerEffect(t.bits, false), toIntegerCondition(c, t.bits, false));
        }
        if (t.family == Family::Numeric) {
            // integer to numeric(8,0) has 8 integer digits, fewer than 10, so rows with abs(c) >=
            // 100000000 count; numeric(12,2) leaves 10 and is lossless.
            const int digits = t.precision - t.scale;
            if (t.precision < 0 || digits >= integerDigits(f.bits)) return {};
            return lossy(toNumericEffect(false, true, t), "abs(" + c + "::numeric) >= " + powerOfTen(digits));
        }
        if (t.family == Family::Float) {
            // Integers are exact in real up to 2^24 and in double up to 2^53, so smallint fits
            // both and integer fits double.
            if (f.bits == 16 || (f.bits == 32 && t.bits == 64)) return {};
            if (f.bits == 32)
                return lossy("values beyond 2^24 may be rounded",
                             c + "::real::double precision <> " + c + "::double precision");
            // The bigint conditions count every value past the bound, including ones that happen
            // to convert exactly.
            return t.bits == 64
                       ? lossy("values beyond 2^53 may be rounded",
                               "abs(" + c + "::numeric) > 9007199254740992")
                       : lossy("values beyond 2^24 may be rounded", "abs(" + c + "::numeric) > 16777216");
        }
        break;
    case Family::Numeric:
        if (t.family == Family::Numeric) {
            // An unconstrained target keeps every value; an unconstrained source is assumed to
            // lose both scale and integer digits.
            if (t.precision < 0) return {};
            const bool unconstrained = f.precision < 0;
            const bool scaleLoss = unconstrained || t.scale < f.scale;
            const bool digitsLoss = unconstrained || t.precision - t.scale < f.precision - f.scale;
            if (!scaleLoss && !digitsLoss) return {};
            // numeric(10,4) to numeric(6,2) gives "c <> 'NaN' AND (round(c, 2) <> c OR
            // abs(round(c, 2)) >= 10000)"; the digit test uses the rounded value because 99.995
            // rounds to 100.00.
            const std::string rounded = "round(" + c + ", " + std::to_string(t.scale) + ")";
            std::string cond;
            if (scaleLoss) cond = rounded + " <> " + c;
            if (digitsLoss)
                cond += (cond.empty() ? "" : " OR ") + std::string("abs(") + rounded +
                        ") >= " + powerOfTen(t.precision - t.scale);
            return lossy(toNumericEffect(scaleLoss, digitsLoss, t), c + " <> 'NaN' AND (" + cond + ")");
        }
        if (t.family == Family::Integer) {
            // Only a constrained source with no decimal places counts as whole: numeric(9,0) to
            // integer is lossless, numeric(10,0) can overflow, and numeric(12,2) also rounds
            // fractions.
            const bool whole = f.precision >= 0 && f.scale <= 0;
            if (whole && f.precision < integerDigits(t.bits)) return {};
            return lossy(toIntegerEffect(t.bits, !whole), toIntegerCondition(c, t.bits, !whole));
        }
        if (t.family == Family::Float) {
            // Double keeps 15 significant decimal digits and real keeps 6; no condition is given,
            // so counting falls back to non-null values.
            const int digits = t.bits == 64 ? 15 : 6;
            if (f.precision >= 0 && f.precision <= digits) return {};
            return lossy("rounds to " + std::to_string(digits) + " significant digits");
        }
        break;
    case Family::Float:
        if (t.family == Family::Float) {
            if (t.bits >= f.bits) return {};
            return lossy("rounds to about 6 significant digits; values beyond 3.4e38 fail",
                         "CASE WHEN " + c + " IN ('NaN', 'Infinity', '-Infinity') THEN false WHEN abs(" + c +
                             ") > 3.4028234663852886e38 OR (" + c + " <> 0 AND abs(" + c +
                             ") < 1.401298464324817e-45) THEN true ELSE " + c +
                             "::real::double precision <> " + c + " END");
        }
        if (t.family == Family::Integer)
            return lossy(toIntegerEffect(t.bits, true), toIntegerCondition(c, t.bits, true));
        if (t.family == Family::Numeric) {
            // NaN converts whole; the infinities fit only an unconstrained numeric.
            const std::string special =
                "CASE WHEN " + c + " = 'NaN' THEN false WHEN " + c + " IN ('Infinity', '-Infinity') THEN ";
            // Casts the numeric result back to the source float type and compares it with the
            // original value.
            const std::string back = "::" + f.text + " <> " + c;
            if (t.precision < 0)
                return lossy("rounds to " + std::string(f.bits == 64 ? "15" : "6") + " significant digits",
                             special + "false ELSE " + c + "::numeric" + back + " END");
            // For a constrained target, infinities fail, and other values count when rounding
            // changes them or leaves too many integer digits.
            const std::string rounded = "round(" + c + "::numeric, " + std::to_string(t.scale) + ")";
            return lossy(toNumericEffect(true, true, t),
                         special + "true ELSE " + rounded + back + " OR abs(" + rounded +
                             ") >= " + powerOfTen(t.precision - t.scale) + " END");
        }
        break;
    case Family::Date:
        // Date to timestamp is lossless; date to any other type gets the generic effect.
        if (t.family == Family::Timestamp) return {};
        break;
    case Family::Timestamp:
        if (t.family == Family::Date)
            return lossy("drops the time of day", c + " <> date_trunc('day', " + c + ")");
        // Timestamp to timestamp continues into the shared comparison of zone and precision.
        [[fallthrough]];
    case Family::Time:
        if (t.family == f.family) {
            // A change of zone carries no row condition, so every non-null value is counted.
            if (t.withTimeZone != f.withTimeZone) return lossy("reads the values in the session's time zone");
            // timestamp(6) to timestamp(3) counts rows where c cast to the target text differs
            // from c.
            if (t.precision >= f.precision) return {};
            return lossy("rounds to " + std::to_string(t.precision) + " fractional digits of a second",
                         c + "::" + t.text + " <> " + c);
        }
        break;
    default:
        break;
    }
    return lossy("changes the type from " + f.text + " to " + t.text);
}

} // namespace

// Types with equal texts after trimming are never lossy, and array against non-array is always
// lossy with no condition. For two arrays the element types are judged: the effect is kept but the
// condition is cleared, so only non-null rows are counted.
TypeChangeRisk classifyTypeChange(const std::string& fromType, const std::string& toType,
                                  const std::string& column) {
    if (trimmed(fromType) == trimmed(toType)) return {};
    const ParsedType f = parseType(fromType);
    const ParsedType t = parseType(toType);
    if (f.array != t.array) return lossy("changes between an array and a single value");
    TypeChangeRisk risk = judge(f, t, column);
    // The conditions are written for single values; an array's elements are not counted.
    if (f.array) risk.changedRows.clear();
    return risk;
}

namespace {

// The SQLSTATE the server reports when it cannot convert one type into another; missingConversion
// matches only this one.
constexpr const char* kCannotCoerce = "42846";

// ---- the statements of a plan ----

std::string tableText(const DataHazard& h) {
    return structure::pgDoubleQuoted(h.schema) + "." + structure::pgDoubleQuoted(h.table);
}

} // namespace

// A rows value below zero is shown as unknown. DropTable with one row reads "drops table
// <schema>.<table> holding 1 row". TypeChange falls through to the last return, where exact
// decides between rows that would change and values that only could be affected.
std::string describeHazard(const DataHazard& h) {
    const std::string rows = h.rows < 0 ? std::string("an unknown number of") : std::to_string(h.rows);
    switch (h.kind) {
    case HazardKind::DropTable:
        return "drops table " + tableText(h) + " holding " + rows + (h.rows == 1 ? " row" : " rows");
    case HazardKind::DropColumn:
        return "drops column " + tableText(h) + "." + structure::pgDoubleQuoted(h.column) + " holding " +
               rows + (h.rows == 1 ? " value" : " values");
    case HazardKind::TypeChange:
        break;
    case HazardKind::NoConversion:
        return "changes column " + tableText(h) + "." + structure::pgDoubleQuoted(h.column) + " from " +
               h.fromType + " to " + h.toType + ", which the server cannot convert (" + h.effect + "); " +
               rows + (h.rows == 1 ? " value" : " values") + " in the column";
    }
    return "changes column " + tableText(h) + "." + structure::pgDoubleQuoted(h.column) + " from " +
           h.fromType + " to " + h.toType + ": " + h.effect + "; " + rows +
           (h.exact ? (h.rows == 1 ? " row would change or fail" : " rows would change or fail")
                    : (h.rows == 1 ? " value could be affected" : " values could be affected"));
}

std::string hazardTableText(const DataHazard& hazard) {
    return tableText(hazard);
}

// With fallback set, the query uses fallbackExpr, the plain count that needs no row condition.
std::string hazardCountSql(const DataHazard& hazard, bool fallback) {
    return "SELECT " + (fallback ? hazard.fallbackExpr : hazard.countExpr) + " FROM " + tableText(hazard);
}

namespace {

/// Runs "SELECT <aggregates> FROM <table>" and returns the counts; throws DbError.
std::vector<long long> countOn(access::Connection& target, const std::string& table,
                               const std::vector<std::string>& aggregates) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < aggregates.size(); ++i)
        sql += (i ? ", " : "") + aggregates[i];
    sql += " FROM " + table;
    const access::PgResultPtr r = target.execute(sql);
    std::vector<long long> counts;
    for (int i = 0; i < PQnfields(r.get()); ++i)
        counts.push_back(std::stoll(PQgetvalue(r.get(), 0, i)));
    return counts;
}

/// Counts every pending hazard of one table: in one pass when the conditions all run, else one
/// by one, a failing condition replaced by the non-null count.
void countTable(access::Connection& target, std::vector<DataHazard*>& pending) {
    const std::string table = tableText(*pending.front());
    std::vector<std::string> aggregates;
    for (const DataHazard* p : pending)
        aggregates.push_back(p->countExpr);
    try {
        const auto counts = countOn(target, table, aggregates);
        for (std::size_t i = 0; i < pending.size(); ++i)
            pending[i]->rows = counts[i];
        return;
    } catch (const access::DbError&) {
        if (pending.size() == 1 && pending.front()->fallbackExpr == pending.front()->countExpr) throw;
    }
    for (DataHazard* p : pending) {
        try {
            p->rows = countOn(target, table, {p->countExpr}).front();
        } catch (const access::DbError&) {
            p->rows = countOn(target, table, {p->fallbackExpr}).front();
            p->exact = false;
        }
    }
}

/// The tables below @p table (children and partitions, at any depth) that keep their column
/// @p column when the table's column is dropped: a child that declares the column itself or
/// also inherits it from another parent keeps it, and so does everything below that child.
/// The drop reaches the others, and their values go with it. A drop of this table's column
/// alone (@p onlyHere, ALTER TABLE ONLY) reaches none of them.
std::vector<const TTblData*> keepingDescendants(structure::TCustomObjs& objs, const TTblData& table,
                                                const std::string& column, bool onlyHere) {
    std::vector<const TTblData*> kept;
    std::vector<std::pair<const TTblData*, bool>> pending{{&table, onlyHere}};
    // Stops after 32 levels, which bounds the walk even if the parent links loop.
    for (std::size_t depth = 0; !pending.empty() && depth < 32; ++depth) {
        std::vector<std::pair<const TTblData*, bool>> next;
        for (const auto& [parent, keeps] : pending) {
            const TTblParent key{parent->Schema(), parent->ObjName()};
            for (const auto& entry : objs.Tbl) {
                const auto* child = dynamic_cast<const TTblData*>(entry.Obj.get());
                if (!child ||
                    std::find(child->Parents.begin(), child->Parents.end(), key) == child->Parents.end())
                    continue;
                const TFldData* f = child->Flds.Find(column);
                // With onlyHere the first level starts as keeping, so every descendant is kept.
                const bool childKeeps = keeps || !f || f->IsLocal || f->InhCount > 1;
                if (childKeeps) kept.push_back(child);
                next.emplace_back(child, childKeeps);
            }
        }
        pending = std::move(next);
    }
    return kept;
}

} // namespace

namespace {

/// The statements of @p plan that could lose data; with @p everyTypeChange also the column type
/// changes that convert every value unchanged (their conversion may still not exist), which
/// carry no effect.
std::vector<DataHazard> possibleHazards(const TUpgradePlan& plan, bool everyTypeChange) {
    auto* targetObjs = plan.Target().Objs();
    if (!targetObjs) return {};

    // Each statement names the object it acts on: a dropped table or column is the target's,
    // a retyped column the target's, whose twin is the master's.
    const auto& exec = plan.SQLExec();
    std::vector<DataHazard> possible;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        const structure::TStatement& st = *exec.Statements(i);
        if (st.Disabled || st.Typ != TStatType::stStatement) continue;
        DataHazard p;
        p.statement = i;
        if (st.ObjType == TDbObject::dboTable && st.Operation == TDbOperation::odbDrop) {
            const auto* tbl = dynamic_cast<const TTblData*>(st.Object);
            if (!tbl) continue;
            p.kind = HazardKind::DropTable;
            p.schema = tbl->Schema();
            p.table = tbl->ObjName();
            // The table's own rows: the plan drops or detaches partitions and children first,
            // each with its own count.
            p.countExpr = p.fallbackExpr =
                "count(*) FILTER (WHERE tableoid = " +
                structure::sqlStringLiteral(tableText(p), structure::TDatabaseType::dbPostgreSQL) +
                "::regclass)";
        } else if (st.ObjType == TDbObject::dboField && st.Operation == TDbOperation::odbDrop) {
            const auto* col = dynamic_cast<const TFldData*>(st.Object);
            const auto* tbl = col ? dynamic_cast<const TTblData*>(col->OwnObj) : nullptr;
            // A generated column's values come from the other columns; nothing is lost with it.
            if (!tbl || col->Computed()) continue;
            p.kind = HazardKind::DropColumn;
            p.schema = tbl->Schema();
            p.table = tbl->ObjName();
            p.column = col->ObjName();
            // The table's values and those of the children the drop reaches; a type change
            // reaches every child, and its count reads them all.
            std::string keptRows;
            for (const TTblData* kept : keepingDescendants(*targetObjs, *tbl, p.column, col->DropOnlyHere))
                keptRows += std::string(keptRows.empty() ? "" : ", ") +
                            structure::sqlStringLiteral(structure::pgDoubleQuoted(kept->Schema()) + "." +
                                                            structure::pgDoubleQuoted(kept->ObjName()),
                                                        structure::TDatabaseType::dbPostgreSQL) +
                            "::regclass";
            // Counts the column's non-null values, except in the descendants that keep the column;
            // for example, count("c") FILTER (WHERE tableoid NOT IN ('s.k'::regclass)).
            p.countExpr = p.fallbackExpr =
                "count(" + structure::pgDoubleQuoted(p.column) + ")" +
                (keptRows.empty() ? "" : " FILTER (WHERE tableoid NOT IN (" + keptRows + "))");
        } else if (st.ObjType == TDbObject::dboField && st.Operation == TDbOperation::odbAlter &&
                   !st.Conversion.empty()) {
            const auto* from = dynamic_cast<const TFldData*>(st.Object);
            const auto* targetTbl = from ? dynamic_cast<const TTblData*>(from->OwnObj) : nullptr;
            // The target table's RefObj is its twin in the master, whose column of the same name
            // carries the new type.
            auto* masterTbl = targetTbl ? dynamic_cast<TTblData*>(targetTbl->RefObj()) : nullptr;
            const TFldData* to = masterTbl ? masterTbl->Flds.Find(st.ObjName) : nullptr;
            if (!to) continue;
            const std::string column = structure::pgDoubleQuoted(st.ObjName);
            const TypeChangeRisk risk = classifyTypeChange(from->TypeText, to->TypeText, column);
            if (!risk.lossy && !everyTypeChange) continue;
            p.conversion = st.Conversion;
            p.kind = HazardKind::TypeChange;
            p.schema = targetTbl->Schema();
            p.table = targetTbl->ObjName();
            p.column = st.ObjName;
            p.fromType = from->TypeText;
            p.toType = to->TypeText;
            p.effect = risk.effect;
            // With a row condition, the count is of non-null rows that meet it; without one, it is
            // of every non-null value.
            p.exact = !risk.changedRows.empty();
            p.fallbackExpr = "count(" + column + ")";
            p.countExpr =
                p.exact ? "count(*) FILTER (WHERE " + column + " IS NOT NULL AND (" + risk.changedRows + "))"
                        : p.fallbackExpr;
        } else {
            continue;
        }
        possible.push_back(std::move(p));
    }

    return possible;
}

/// The server's reason why it has no conversion for @p change, planned over its table and
/// never run; empty when the conversion exists or the server cannot tell now (a type the plan
/// makes first does not exist yet).
std::string missingConversion(access::Connection& target, const DataHazard& change) {
    if (change.conversion.empty()) return {};
    try {
        target.execute("EXPLAIN SELECT " + change.conversion + " FROM ONLY " + tableText(change));
    } catch (const access::DbError& e) {
        if (!target.connected()) throw;
        if (e.sqlState() == kCannotCoerce) {
            const std::string message = e.what();
            return message.substr(0, message.find_first_of("\r\n"));
        }
    }
    return {};
}

} // namespace

// Needs no connection and keeps only lossy changes, so lossless retypes whose conversion is
// missing are not found here.
std::vector<DataHazard> possibleDataHazards(const TUpgradePlan& plan) {
    return possibleHazards(plan, false);
}

// Every type change is fetched, so that a missing conversion is found even when the change itself
// is lossless.
std::vector<DataHazard> findDataHazards(TUpgradePlan& plan, access::Connection& target) {
    std::vector<DataHazard> pending = possibleHazards(plan, true);
    // A type change the server has no conversion for fails whatever the rows hold.
    std::vector<DataHazard> unconvertible;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->kind != HazardKind::TypeChange) {
            ++it;
            continue;
        }
        std::string reason = missingConversion(target, *it);
        const bool lossy = !it->effect.empty();
        // A lossy change with a conversion stays to be counted; a lossless one with a conversion
        // is erased below, and one without a conversion moves to unconvertible.
        if (reason.empty() && lossy) {
            ++it;
            continue;
        }
        if (!reason.empty()) {
            DataHazard h = std::move(*it);
            h.kind = HazardKind::NoConversion;
            h.effect = std::move(reason);
            h.exact = false;
            // The row condition cannot run without the conversion, so the plain non-null count is
            // used.
            h.countExpr = h.fallbackExpr;
            unconvertible.push_back(std::move(h));
        }
        it = pending.erase(it);
    }
    // One pass over each table for all of its hazards.
    std::map<std::pair<std::string, std::string>, std::vector<DataHazard*>> byTable;
    for (auto& p : pending)
        byTable[{p.schema, p.table}].push_back(&p);
    for (auto& p : unconvertible)
        byTable[{p.schema, p.table}].push_back(&p);
    for (auto& [table, list] : byTable)
        countTable(target, list);

    std::vector<DataHazard> hazards;
    for (auto& p : pending) {
        // A change with no affected rows is left out, but an unconvertible one below is kept at
        // any count because its statement fails anyway.
        if (p.rows == 0) continue;
        p.description = describeHazard(p);
        hazards.push_back(std::move(p));
    }
    for (auto& p : unconvertible) {
        p.description = describeHazard(p);
        hazards.push_back(std::move(p));
    }
    // The sort is stable, so for one statement the counted hazards stay ahead of the unconvertible
    // ones.
    std::stable_sort(hazards.begin(), hazards.end(),
                     [](const DataHazard& a, const DataHazard& b) { return a.statement < b.statement; });
    return hazards;
}

// Disables the statement of each NoConversion hazard and returns how many; the statement indices
// must come from this same plan.
int leaveOutUnconvertible(TUpgradePlan& plan, const std::vector<DataHazard>& hazards) {
    int left = 0;
    for (const auto& h : hazards) {
        if (h.kind != HazardKind::NoConversion) continue;
        plan.SQLExec().Statements(h.statement)->Disabled = true;
        ++left;
    }
    return left;
}

std::vector<std::string> annotatedScriptLines(const TUpgradePlan& plan,
                                              const std::vector<DataHazard>& hazards) {
    std::vector<std::string> lines = plan.ScriptLines(); // sets each statement's first line
    std::vector<std::pair<int, std::string>> notes;
    for (const auto& h : hazards) {
        std::string text = h.description;
        // A name holding the comment's end must not close it early.
        for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at))
            text.replace(at, 2, "* /");
        // Line is read only after the ScriptLines call above has set it, and it is used as the
        // index in lines where the note goes.
        notes.emplace_back(plan.SQLExec().Statements(h.statement)->Line, "/* hazard: " + text + " */");
    }
    // From the end, so that earlier positions stay valid; hazards of one statement keep their order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = notes.begin(); it != notes.end();) {
        // last ends the run of notes for one position; the run goes in as one block, in hazard
        // order.
        auto last = std::find_if(it, notes.end(), [&](const auto& n) { return n.first != it->first; });
        // A position past the end is clamped to the line count, so its notes are appended.
        const auto at =
            lines.begin() + std::min<std::ptrdiff_t>(it->first, static_cast<std::ptrdiff_t>(lines.size()));
        std::vector<std::string> block;
        for (auto n = it; n != last; ++n)
            block.push_back(n->second);
        lines.insert(at, block.begin(), block.end());
        it = last;
    }
    return lines;
}

} // namespace qav::upgrade
