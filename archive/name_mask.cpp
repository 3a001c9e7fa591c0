/*
 * Matches entry names against a ";"-separated list of wildcard masks, ignoring ASCII case.
 * matchesMask trims the list and splits it, matchesOne prepares the name and one mask, and
 * wildcardMatch does the "*" and "?" matching. A mask ending in ".*" gets a second try without
 * that ending when the name's last segment has no dot.
 */
#include "archive/name_mask.h"

#include <cctype>
#include <string>

namespace qav::archive {
namespace {

// Casts through unsigned char because tolower on a negative char value is undefined.
char fold(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Wildcard match with backtracking over the last "*" (linear in practice).
bool wildcardMatch(std::string_view text, std::string_view pattern) {
    // starP and starT remember the last "*" of the pattern and the text position from which it
    // currently absorbs characters.
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        // "?" takes any one character; other characters compare after case folding.
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // On a mismatch after a "*", that "*" swallows one more text character and matching
            // resumes just after it. For "a.txt" against "*.txt", the retry from t=1 matches
            // ".txt".
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" takes "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool matchesOne(std::string_view name, std::string mask) {
    for (char& c : mask)
        if (c == '\\') c = '/';
    std::string_view subject = name;
    // A folder entry such as "share/" is matched as "share".
    if (!subject.empty() && subject.back() == '/') subject.remove_suffix(1);
    // A mask without "/" sees only the last segment: "*.dll" is tried on "x.dll" for "lib/x.dll".
    if (mask.find('/') == std::string::npos) {
        const auto slash = subject.rfind('/');
        if (slash != std::string_view::npos) subject.remove_prefix(slash + 1);
    }
    if (wildcardMatch(subject, mask)) return true;
    // "name.*" also takes "name" without any extension.
    const auto lastSlash = subject.rfind('/');
    const std::string_view leaf =
        lastSlash == std::string_view::npos ? subject : subject.substr(lastSlash + 1);
    // Example: "*.*" against "initdb" fails the first try; the leaf has no dot, so "*" is tried
    // and matches.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        leaf.find('.') == std::string_view::npos)
        return wildcardMatch(subject, std::string_view(mask).substr(0, mask.size() - 2));
    return false;
}

} // namespace

bool matchesMask(std::string_view name, std::string_view masks) {
    masks = trim(masks);
    // An empty or blank list selects every name.
    if (masks.empty()) return true;
    std::size_t start = 0;
    // "<=" lets the segment after the last ";" be read; empty segments, as in "a;;b" or after a
    // final ";", are skipped.
    while (start <= masks.size()) {
        std::size_t end = masks.find(';', start);
        if (end == std::string_view::npos) end = masks.size();
        const std::string_view mask = trim(masks.substr(start, end - start));
        if (!mask.empty() && matchesOne(name, std::string(mask))) return true;
        start = end + 1;
    }
    return false;
}

} // namespace qav::archive
