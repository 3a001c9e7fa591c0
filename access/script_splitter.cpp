/*
 * Cuts a script into statements in one forward walk. Blanks, comments and stray ";" between
 * statements are skipped, a line starting with "\" becomes a client command, and anything else
 * runs to the next ";" found outside quotes and comments by the shared skipQuotedOrComment. Each
 * statement's text is then checked for COPY ... FROM stdin; when it matches, the lines that follow
 * up to "\." become its data and the walk resumes after them. Line numbers are counted lazily,
 * only over the text since the last statement start.
 */
#include "access/script_splitter.h"

#include <algorithm>

#include "access/named_params.h"
#include "structure/sql_lexing.h"

namespace qav::access {

using structure::isIdentChar;
using structure::isIdentStart;
using structure::skipQuotedOrComment;
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isComment(std::string_view sql, std::size_t pos) {
    return sql.compare(pos, 2, "--") == 0 || sql.compare(pos, 2, "/*") == 0;
}

/// Words of the statement outside quotes and comments, for recognising COPY ... FROM stdin.
std::vector<std::string_view> codeWords(std::string_view sql) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
        } else if (isIdentStart(sql[i])) {
            std::size_t end = i;
            while (end < sql.size() && isIdentChar(sql[end]))
                ++end;
            words.push_back(sql.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    return words;
}

bool isCopyFromStdin(std::string_view text) {
    const auto words = codeWords(text);
    // The first word must be "copy" and some later "from" must be followed directly by "stdin":
    // "COPY t (a) FROM stdin WITH csv" gives copy, t, a, FROM, stdin, WITH, csv, so it matches.
    if (words.empty() || !sameNameNoCase(words.front(), "copy")) return false;
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if (sameNameNoCase(words[i], "from") && sameNameNoCase(words[i + 1], "stdin")) return true;
    return false;
}

// Returns the position just after the "\n", or the script's end when the last line has no break.
std::size_t lineEnd(std::string_view s, std::size_t pos) {
    const auto eol = s.find('\n', pos);
    return eol == std::string_view::npos ? s.size() : eol + 1;
}

std::string_view withoutLineBreak(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace

std::vector<ScriptStatement> splitStatements(std::string_view script) {
    std::vector<ScriptStatement> out;
    std::size_t pos = 0;
    int line = 1;
    std::size_t counted = 0; // line breaks before this position are counted in `line`
    // Counts only the "\n" between the last counted position and p, so p must never go backwards;
    // statement starts only rise. For "a;\nb;", b starts at 3, one break is counted and its line
    // is 2.
    auto lineAt = [&](std::size_t p) {
        line += static_cast<int>(std::count(script.begin() + static_cast<std::ptrdiff_t>(counted),
                                            script.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
        counted = p;
        return line;
    };

    while (pos < script.size()) {
        // Skip blanks and comments in front of the statement.
        if (isBlank(script[pos])) {
            ++pos;
            continue;
        }
        if (isComment(script, pos)) {
            pos = skipQuotedOrComment(script, pos);
            continue;
        }
        // A ";" with nothing before it, as in ";;", yields no empty statement.
        if (script[pos] == ';') {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        // A "\" starts a client command only here, where a statement would start; inside a
        // statement it is ordinary text.
        if (script[pos] == '\\') {
            const std::size_t end = lineEnd(script, pos);
            out.push_back({std::string(withoutLineBreak(script.substr(start, end - start))),
                           lineAt(start),
                           StatementKind::ClientCommand,
                           {}});
            pos = end;
            continue;
        }

        // The statement runs to the next ";" in code; its text ends with its last code character,
        // so a trailing comment never swallows a terminator that a caller appends.
        std::size_t codeEnd = start;
        std::size_t i = start;
        while (i < script.size() && script[i] != ';') {
            const std::size_t skipped = skipQuotedOrComment(script, i);
            if (skipped != i) {
                // A quoted text counts as code, so the end moves past its closing quote; a comment
                // does not, so "select 1 -- note" ends at "1".
                if (!isComment(script, i)) codeEnd = skipped;
                i = skipped;
            } else {
                if (!isBlank(script[i])) codeEnd = i + 1;
                ++i;
            }
        }
        ScriptStatement st{
            std::string(script.substr(start, codeEnd - start)), lineAt(start), StatementKind::Sql, {}};
        // Steps past the ";", or stays at the end when the script stops without one.
        pos = i < script.size() ? i + 1 : i;

        if (isCopyFromStdin(st.text)) {
            st.kind = StatementKind::CopyFromStdin;
            // Whatever follows the ";" on the same line is skipped, not taken as data.
            std::size_t dataPos = lineEnd(script, pos); // data starts on the next line
            while (dataPos < script.size()) {
                const std::size_t end = lineEnd(script, dataPos);
                const auto dataLine = withoutLineBreak(script.substr(dataPos, end - dataPos));
                dataPos = end;
                // The "\." line is consumed and not stored; without one, the data runs to the end
                // of the script. A trailing "\r" is dropped, so each stored line ends in "\n"
                // alone.
                if (dataLine == "\\.") break;
                st.copyData.append(dataLine);
                st.copyData += '\n';
            }
            pos = dataPos;
        }
        out.push_back(std::move(st));
    }
    return out;
}

} // namespace qav::access
