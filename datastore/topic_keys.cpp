/*
 * Turns topic titles into six-character abbreviations and packs such abbreviations into numeric
 * keys. TopicKeyDigit maps one byte to a base-38 digit, and PackTopicKey reads six of them, first
 * character most significant. AbbreviateTopic folds the title to capitals, keeps its significant
 * words and takes a fixed share of leading characters from each.
 */
#include "datastore/topic_keys.h"

#include <vector>

#include "datastore/kamenici.h"
#include "platform/ascii.h"

// Digit 0 is any other byte, including the 0 that pads short abbreviations; 1 is the listed
// punctuation; 2–11 are digits; 12–37 are letters, with upper and lower case equal.
int TopicKeyDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return 2 + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 12 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 12 + (c - 'a');
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '*':
    case '/':
    case '?':
    case '\\':
    case '^':
    case '_': return 1;
    default: return 0;
    }
}

TopicKey PackTopicKey(std::string_view abbreviation)
{
    TopicKey key = 0;
    // Exactly six characters are read and longer input is ignored. For example, "A" gives 12
    // followed by five zero digits, so 12·38^5 = 950,822,016.
    for (size_t i = 0; i < 6; ++i) {
        const unsigned char c = i < abbreviation.size() ? static_cast<unsigned char>(abbreviation[i]) : 0;
        key = key * 38 + static_cast<TopicKey>(TopicKeyDigit(c));
    }
    return key;
}

namespace {

bool IsCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

std::string PadToSix(std::string s)
{
    if (s.size() > 6)
        s.resize(6);
    while (s.size() < 6)
        s.push_back('_');
    return s;
}

} // namespace

std::string AbbreviateTopic(std::string_view title)
{
    const std::string folded = KamFoldUpper(title);
    // A title of six bytes or fewer is kept whole, blanks included, so "A B" becomes "A B___".
    if (folded.size() <= 6)
        return PadToSix(folded);

    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < folded.size()) {
        while (pos < folded.size() && folded[pos] == ' ')
            ++pos;
        const size_t end = folded.find(' ', pos);
        const size_t stop = end == std::string::npos ? folded.size() : end;
        if (stop > pos)
            words.push_back(folded.substr(pos, stop - pos));
        pos = stop;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool last = i + 1 == words.size();
        // A trailing number is kept even when it is one character long. Any other one-character
        // word, or a word not starting with A–Z, is dropped.
        if (last && IsAsciiDigit(w[0])) {
            kept.push_back(w);
            continue;
        }
        if (w.size() == 1 || !IsCapital(w[0]))
            continue;
        kept.push_back(w);
    }

    // How many leading characters each word gives, by the number of words.
    static const std::vector<std::vector<size_t>> kShares = {
        {}, {6}, {3, 3}, {2, 2, 2}, {2, 1, 1, 2}, {1, 1, 1, 1, 2},
    };
    std::string out;
    // When no word survives, the first six non-blank characters are used. Six or more words give
    // their initials, and fewer words use kShares; for example, "ACUTE RENAL FAILURE" becomes
    // "AC"+"RE"+"FA" = "ACREFA". A word shorter than its share adds what it has, and PadToSix
    // fills the rest with "_".
    if (kept.empty()) {
        for (char c : folded)
            if (c != ' ' && out.size() < 6)
                out.push_back(c);
    } else if (kept.size() >= 6) {
        for (size_t i = 0; i < 6; ++i)
            out.push_back(kept[i][0]);
    } else {
        const std::vector<size_t>& share = kShares[kept.size()];
        for (size_t i = 0; i < kept.size(); ++i)
            out += kept[i].substr(0, share[i]);
    }
    return PadToSix(out);
}
