#pragma once
// Identifier quoting and string literals for generated statements. Every statement the library
// builds quotes through these routines, so quoting lives in one place.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "structure/types.h"

namespace qav::structure {

/// True when @p upperWord (already upper-cased) is one of the PostgreSQL reserved words that
/// force an identifier into double quotes.
bool isPgReservedWord(std::string_view upperWord);

/// The reserved words in table order (shared with the SQL parser's keyword table).
const std::string_view* pgReservedWords(std::size_t& count);

/// The keywords that PostgreSQL 17 does not accept as every kind of bare name (reserved,
/// column-name-only and function-or-type-name-only keywords), lower case and sorted. Kept apart
/// from pgReservedWords, whose order numbers the parser's symbols.
const std::string_view* pgQuotedKeywords(std::size_t& count);

/// True for the bytes that must not stand raw inside generated literals and quoted names
/// (C0 controls and DEL).
bool isControlChar(char c);

/// Appends @p c as the body of an E'' string spells it (backslash doubled, \n, \r, \t, \b,
/// \f, \xHH for the other control characters; the quote is the caller's business).
void appendEscapeStringChar(std::string& out, char c);

/// Appends @p c as the body of a U&"" name or U&'' string with the default escape spells it
/// (backslash doubled, control characters as \00HH).
void appendUnicodeEscapeChar(std::string& out, char c);

/// True when a PostgreSQL identifier must be written in double quotes.
bool pgIdentNeedsQuotes(std::string_view ident);

/// The identifier as PostgreSQL statement text must spell it: bare when it is a lower-case
/// name that is not a keyword, otherwise in double quotes with every inner double quote
/// doubled; a name holding control characters becomes U&"..." with those written \00HH.
std::string pgQuoteIdent(std::string_view ident);

/// The identifier always in double quotes, inner double quotes doubled: for messages that name
/// an object as it is, and for statements sent to the server directly rather than as script lines.
std::string pgDoubleQuoted(std::string_view ident);

/// @p text in single quotes with every inner single quote doubled: the plain literal form, also
/// used to show a value in a message.
std::string singleQuoted(std::string_view text);

/// Wraps an identifier by the quoting style of a generic OLE DB database.
std::string oledbQuoteIdent(std::string_view ident, TIdentQuoteType quote);

/// A string literal holding @p text for statements of @p dbType.
///
/// PostgreSQL: a text without backslash and control characters becomes '...' with every quote
/// doubled; otherwise the escape form E'...' is used (quote doubled, backslash written \\,
/// \n, \r, \t, \b, \f, other control characters \xHH), which reads back the same
/// whatever standard_conforming_strings says and holds no raw line break. A NUL character
/// cannot be stored in a PostgreSQL text and is dropped.
std::string sqlStringLiteral(std::string_view text, TDatabaseType dbType);

/// The longest name PostgreSQL keeps, in bytes (NAMEDATALEN - 1); a longer one is cut.
inline constexpr std::size_t kPgMaxNameBytes = 63;

/// @p text cut to at most @p bytes without cutting a UTF-8 character.
std::string clipUtf8(std::string_view text, std::size_t bytes);

/// Every name this library makes up from other names, as PostgreSQL makes its own
/// (makeObjectName): @p name1, "_" and @p name2 when it is not empty, "_" and @p label, the longer
/// of the two names shortened first, each cut at a character boundary, so that the whole fits in
/// kPgMaxNameBytes. table_column_seq, table_pkey, domain_check, a scratch name_qav_old.
std::string pgObjectName(std::string_view name1, std::string_view name2, std::string_view label);

/// pgObjectName made unique as the server makes its own: while @p taken says a name is in use,
/// the label gets a number (label1, label2, ...), the names shortened further when needed.
std::string pgUniqueObjectName(std::string_view name1, std::string_view name2, std::string_view label,
                               const std::function<bool(const std::string&)>& taken);

} // namespace qav::structure
