#pragma once
// Identifier quoting and string literals for generated statements. Every statement the library
// builds quotes through these routines, so quoting lives in one place.

#include <string>
#include <string_view>

#include "structure/types.h"

namespace qav::structure {

/// True when @p upperWord (already upper-cased) is one of the PostgreSQL reserved words that
/// force an identifier into double quotes.
bool isPgReservedWord(std::string_view upperWord);

/// The reserved words in table order (shared with the SQL parser's keyword table).
const std::string_view* pgReservedWords(std::size_t& count);

/// True when a PostgreSQL identifier must be written in double quotes.
bool pgIdentNeedsQuotes(std::string_view ident);

/// The identifier as PostgreSQL statement text must spell it: bare when it is a lower-case
/// name that is not reserved, otherwise in double quotes with every inner double quote doubled.
std::string pgQuoteIdent(std::string_view ident);

/// Wraps an identifier by the quoting style of a generic OLE DB database.
std::string oledbQuoteIdent(std::string_view ident, TIdentQuoteType quote);

/// A string literal holding @p text for statements of @p dbType.
///
/// PostgreSQL: a text without backslash and backspace becomes '...' with every quote doubled;
/// otherwise the escape form E'...' is used (quote doubled, backslash written \\, backspace \b,
/// tab \t), which reads back the same whatever standard_conforming_strings says. A NUL character
/// cannot be stored in a PostgreSQL text and is dropped.
std::string sqlStringLiteral(std::string_view text, TDatabaseType dbType);

} // namespace qav::structure
