#pragma once
// Printing a structure: one line per object (text) or one JSON document.

#include <ostream>
#include <string>

namespace qav::structure {
class TCustomObjs;
}

namespace qav::schema {

/// One line per object, "kind<TAB>key<TAB>Def", in container order (lists in their declared
/// order, each sorted by key); the columns of a table, view or composite type follow it, indented
/// by two blanks. In key and Def, a line break is written as \n, a tab as \t and a backslash as \\.
void writeStructureText(std::ostream& out, const structure::TCustomObjs& objs);

/// The same content as one JSON document:
/// {"objects":[{"kind":..,"key":..,"def":..,"columns":[{"kind":"column",..}]},..]}.
/// Line breaks in Def are LF.
void writeStructureJson(std::ostream& out, const structure::TCustomObjs& objs);

/// @p text with CR LF and CR made LF, then escaped for a text line (see writeStructureText).
std::string escapeTextField(const std::string& text);
/// @p text as a JSON string literal (with its quotes); CR LF and CR become LF first.
std::string jsonString(const std::string& text);

} // namespace qav::schema
