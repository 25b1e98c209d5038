/*
 * Converts text between UTF-8, Windows-1252 and UTF-16, counts code points and checks whether text
 * is well-formed. Conversions from UTF-8 call nextCodePoint until the position reaches the end and
 * encode each result; those to UTF-8 end in appendUtf8. Malformed input does not stop a
 * conversion: it becomes U+FFFD, or "?" in Windows-1252. IsValidUtf8 uses the same decoder and
 * tells a malformed byte from a real U+FFFD by how far the position moved.
 */
#include "core/base/textcodec.h"

#include <algorithm>
#include <array>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Unicode of the bytes 0x80..0x9F. The five bytes Windows-1252 leaves undefined map to the C1
// control of the same number, as Windows itself converts them, so every byte survives a round trip.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes after the lead byte of a sequence have the bits 10xxxxxx.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the code point at text[pos] and advances pos; a malformed sequence yields
// kReplacement and advances by one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    // Needs pos < text.size(), which the callers' loops ensure. Without the cast, bytes from 0x80
    // could be negative where char is signed and would pass as ASCII below.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes; anything lower is an overlong form. C0 80,
    // for example, decodes to 0, which is below 0x80.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text also advances by one byte only, so E2 82 at the
    // end yields two replacements.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        // The byte that breaks the sequence may start a character of its own, so it is not
        // skipped: C3 followed by a blank gives U+FFFD and then the blank.
        if (!isContinuation(byte)) {
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (byte & 0x3F);
    }
    // Four bytes can hold values beyond U+10FFFF, and three bytes can hold surrogates; neither is
    // allowed in UTF-8, nor are overlong forms.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

// Does not check cp; callers must pass no surrogate and nothing above U+10FFFF. U+00F6 takes two
// bytes: 0xC0 | 3 and 0x80 | 0x36, that is C3 B6.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Malformed input arrives here as U+FFFD, which is not representable either.
char toWindows1252(char32_t cp) {
    // Outside 0x80..0x9F the byte equals the code point. Code points within that range go through
    // the table: U+0081 is found there, while U+0080 is not and becomes "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    const auto* found = std::find(kHighControls.begin(), kHighControls.end(), cp);
    if (found == kHighControls.end())
        return '?';
    return static_cast<char>(0x80 + (found - kHighControls.begin()));
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view text) {
    std::string out;
    // Enough for the whole result, since each code point takes at least one byte of input and
    // gives exactly one of output.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        out += toWindows1252(nextCodePoint(text, pos));
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: bytes from 0x80 up grow to two or three bytes.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte});
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = nextCodePoint(text, pos);
        // The decoder never returns a surrogate, so one unit is enough here.
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // A pair carries the 20 bits above 0x10000, the upper ten first: U+1F50C leaves
            // 0xF50C, which splits into D83D and DD0C.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate counts only with a low one right after it. The bound is tested before
        // the next unit is read.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            // Only the unpaired unit is replaced; the one after it is looked at in the next round.
            appendUtf8(out, high || low ? kReplacement : char32_t{unit});
        }
    }
    return out;
}

// Counts the bytes that start a character, so "Söhne" is 5 although it takes 6 bytes. In malformed
// text stray continuation bytes are not counted, unlike in the conversions.
std::size_t CodePointCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // A malformed sequence advances one byte; U+FFFD itself takes three.
        if (nextCodePoint(text, pos) == kReplacement && pos - start != 3)
            return false;
    }
    return true;
}

bool IsValidUtf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The low half of a proper pair is skipped below, so one met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}
