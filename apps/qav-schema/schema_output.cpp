/*
 * Turns a structure container into a flat listing of its objects, either as tab-separated text
 * lines or as one JSON document. Both writers first call collect, which walks every container list
 * in list-id order and builds one Line per object, naming its kind and attaching columns for
 * tables, views and domains that carry a type with fields. The text and JSON writers then only
 * differ in escaping and layout. Both escaping helpers first pass their text through unixBreaks,
 * so no CR ever reaches the output.
 */
#include "apps/qav-schema/schema_output.h"

#include <array>
#include <cstdio>
#include <vector>

#include "structure/custom_objs.h"
#include "structure/kinds/all_kinds.h"

namespace qav::schema {
namespace {

using structure::TObjListId;

/// Kind names of the container lists, in declared order.
constexpr std::array<const char*, structure::kObjListCount> kListKinds = {
    "schema",
    "domain",
    "function",
    "trigger",
    "procedure",
    "table",
    "exception",
    "sequence",
    "index",
    "view",
    "role",
    "grant",
    "constraint",
    "primary_key",
    "foreign_key",
    "unique",
    "check",
    "reference",
    "constraint_default",
    "rule",
    "default",
    "package",
    "publication",
    "operator",
    "operator_class",
    "conversion",
    "event",
    "collation",
    "extension",
};
// An array of kObjListCount entries with fewer initializers leaves its trailing entries null, so
// this catches a missing name; too many names already fail to compile.
static_assert(kListKinds.back() != nullptr, "one kind name per container list");

// Refines the generic "constraint" list kind per constraint type; any type not listed keeps
// "constraint".
const char* constraintKind(structure::TConstraintType t) {
    using structure::TConstraintType;
    switch (t) {
    case TConstraintType::ctPKey:
        return "primary_key";
    case TConstraintType::ctUnique:
        return "unique";
    case TConstraintType::ctFKey:
        return "foreign_key";
    case TConstraintType::ctCheck:
        return "check";
    default:
        return "constraint";
    }
}

// One printed object: key and def are raw here and escaped only by the writer; columns hold
// "column" Lines with no columns of their own, so nesting is one level deep.
struct Line {
    std::string kind;
    std::string key;
    std::string def;
    std::vector<Line> columns;
};

// A null field still yields a column line, with an empty def.
Line columnLine(structure::TFldData* fld, const std::string& name) {
    return Line{"column", name, fld ? fld->Def() : std::string(), {}};
}

void addColumns(Line& line, const structure::TNamedList<structure::TFldData>& flds) {
    for (int i = 0; i < flds.Count(); ++i)
        line.columns.push_back(columnLine(flds.Objects(i), flds.Names(i)));
}

/// Every object of the container with its columns, in container order.
std::vector<Line> collect(const structure::TCustomObjs& objs) {
    std::vector<Line> lines;
    // kListKinds is indexed by list id, so its order must follow TObjListId exactly or objects get
    // the wrong kind.
    for (std::size_t id = 0; id < structure::kObjListCount; ++id) {
        const auto& list = objs.List(static_cast<TObjListId>(id));
        for (int i = 0; i < list.Count(); ++i) {
            structure::TDbObj* obj = list.Objects(i);
            // Every entry is assumed to hold a non-null object.
            Line line{kListKinds[id], list.Keys(i), obj->Def(), {}};
            if (auto* tbl = dynamic_cast<structure::TTblData*>(obj)) {
                addColumns(line, tbl->Flds);
            } else if (auto* viw = dynamic_cast<structure::TViwData*>(obj)) {
                addColumns(line, viw->Flds);
            } else if (auto* ctr = dynamic_cast<structure::TCtrData*>(obj)) {
                line.kind = constraintKind(ctr->ctType());
            } else if (auto* dmn = dynamic_cast<structure::TDmnData*>(obj)) {
                // Only a domain whose options mark it as a type is relabelled "type" and given
                // columns; any other domain keeps its list kind.
                if (dmn->PGOptions && dmn->PGOptions->PGType) {
                    line.kind = "type";
                    addColumns(line, dmn->PGOptions->Flds);
                }
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

/// CR LF and lone CR made LF.
std::string unixBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; the pair is collapsed by skipping the LF that
    // follows a CR.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void writeJsonLine(std::ostream& out, const Line& line) {
    out << "{\"kind\":" << jsonString(line.kind) << ",\"key\":" << jsonString(line.key)
        << ",\"def\":" << jsonString(line.def);
    if (!line.columns.empty()) {
        out << ",\"columns\":[";
        for (std::size_t i = 0; i < line.columns.size(); ++i) {
            if (i > 0) out << ',';
            writeJsonLine(out, line.columns[i]);
        }
        out << ']';
    }
    out << '}';
}

} // namespace

std::string escapeTextField(const std::string& text) {
    std::string out;
    // Example: "x<TAB>y\\z" becomes "x\\ty\\\\z", so each written line keeps exactly three fields.
    for (char c : unixBreaks(text)) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : unixBreaks(text)) {
        // The unsigned copy keeps UTF-8 bytes, which are negative as a signed char, out of the
        // control-character branch below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
                out += buf;
            } else {
                out += c; // UTF-8 bytes pass through
            }
        }
    }
    return out + "\"";
}

void writeStructureText(std::ostream& out, const structure::TCustomObjs& objs) {
    for (const auto& line : collect(objs)) {
        out << line.kind << '\t' << escapeTextField(line.key) << '\t' << escapeTextField(line.def) << '\n';
        for (const auto& col : line.columns)
            out << "  " << col.kind << '\t' << escapeTextField(col.key) << '\t' << escapeTextField(col.def)
                << '\n';
    }
}

void writeStructureJson(std::ostream& out, const structure::TCustomObjs& objs) {
    const auto lines = collect(objs);
    out << "{\"objects\":[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each object starts its own line; an empty container prints "{\"objects\":[\n]}\n".
        out << (i > 0 ? ",\n" : "\n");
        writeJsonLine(out, lines[i]);
    }
    out << "\n]}\n";
}

} // namespace qav::schema
