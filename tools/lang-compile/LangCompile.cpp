// lang_compile: builds an SKLG language table from a readable source file.
//
// Source format (UTF-8, one item a line):
//   # comment              ignored, as are blank lines
//   @code xx               the two-letter code stored in the header
//   @highest N             the highest string number H of the table
//   N "text"               string N; the text is everything between the first and the
//                          last double quote of the line, taken as it stands
//   N unused               string N is not used (index entry -3)
//   @unused 0 2 4-12 ...   the same for a list of numbers and ranges
// A number up to H that the source does not list is a string this language does not
// have (index entry -2). Equal texts are stored once.
//
// Usage: lang_compile <source.txt> <table.sklg>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Index entries for a number listed as unused and for one the source leaves out. Text offsets are
// never negative, so both stay apart from real entries.
constexpr std::int32_t kUnusedEntry = -3;
constexpr std::int32_t kMissingEntry = -2;
// Bytes before the index: the tag, the code length and the code padded to 12, then four 32-bit
// fields.
constexpr std::uint32_t kHeaderSize = 28;
constexpr std::uint32_t kMaxHighest = 65535; // string numbers are 16-bit

struct SourceError
{
    std::string message;
};

// Decodes each sequence from its lead byte. It rejects a stray continuation byte, a lead byte of
// 0xF8 or above, a sequence cut short, overlong forms, surrogates and values above 0x10FFFF. For
// example, C0 80 decodes to 0, which is below the smallest two-byte value 0x80, so it fails.
bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int follow = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence needs follow more bytes after the lead, so i + follow must still lie inside
        // the text.
        if (i + follow >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[follow] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

// Strips only spaces, tabs and carriage returns; an all-blank line gives an empty string.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Accepts digits only, with no sign. At most six digits keeps the value below 1000000, far from
// overflow; range checks against @highest come later.
std::optional<std::uint32_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint32_t(c - '0');
    }
    return value;
}

// A number mapped to nullopt is unused; a number absent from the map is missing.
struct Source
{
    std::string code;
    std::optional<std::uint32_t> highest;
    std::map<std::uint32_t, std::optional<std::string>> strings; // nullopt: unused
};

// Reads line by line and throws SourceError, with the line number, on the first problem. @highest
// must come before any string or @unused line, while @code may come anywhere.
Source ReadSource(std::istream& input)
{
    Source source;
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) { throw SourceError{"line " + std::to_string(lineNumber) + ": " + why}; };
    while (std::getline(input, line)) {
        ++lineNumber;
        // The file is opened in binary mode, so lines ended by CR LF keep the CR until it is
        // removed here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // Comments and blank lines are skipped before this check, so only real items must be valid
        // UTF-8.
        if (!IsValidUtf8(line))
            fail("not valid UTF-8");
        // Checked before the general directive branch, because @unused takes any number of values.
        if (trimmed.rfind("@unused", 0) == 0) {
            if (!source.highest)
                fail("@highest must come before the strings");
            std::istringstream words(trimmed.substr(7));
            std::string range;
            while (words >> range) {
                const auto dash = range.find('-');
                const auto first = ParseNumber(range.substr(0, dash));
                const auto last = dash == std::string::npos ? first : ParseNumber(range.substr(dash + 1));
                // A word without a dash is a single number, and 4-12 gives 4 to 12 inclusive;
                // 12-4, 4- and -4 all fail.
                if (!first || !last || *first > *last)
                    fail("bad number range " + range);
                if (*last > *source.highest)
                    fail("range " + range + " goes above the highest number");
                for (std::uint32_t number = *first; number <= *last; ++number) {
                    // A number already listed, by a string line or an earlier range, fails.
                    if (!source.strings.emplace(number, std::nullopt).second)
                        fail("string " + std::to_string(number) + " is given twice");
                }
            }
            continue;
        }
        if (trimmed[0] == '@') {
            std::istringstream words(trimmed);
            std::string keyword, value, rest;
            // Reading a third word reveals an extra value, so @code xx yy fails.
            words >> keyword >> value >> rest;
            if (!rest.empty() || value.empty())
                fail("a directive takes exactly one value");
            if (keyword == "@code") {
                if (value.size() != 2)
                    fail("the language code must have two letters");
                source.code = value;
            } else if (keyword == "@highest") {
                const auto number = ParseNumber(value);
                if (!number || *number > kMaxHighest)
                    fail("bad highest number");
                source.highest = number;
            } else {
                fail("unknown directive " + keyword);
            }
            continue;
        }
        // The number ends at the first space or tab.
        const auto numberEnd = trimmed.find_first_of(" \t");
        if (numberEnd == std::string::npos)
            fail("a string number needs a text or \"unused\"");
        const auto number = ParseNumber(trimmed.substr(0, numberEnd));
        if (!number)
            fail("bad string number");
        if (!source.highest)
            fail("@highest must come before the strings");
        if (*number > *source.highest)
            fail("string " + std::to_string(*number) + " is above the highest number");
        if (source.strings.count(*number))
            fail("string " + std::to_string(*number) + " is given twice");
        const std::string rest = Trim(trimmed.substr(numberEnd));
        if (rest == "unused") {
            source.strings[*number] = std::nullopt;
            continue;
        }
        // The text is everything between the outer quotes, with no escapes: 5 "say "hi"" stores
        // say "hi".
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
            fail("the text must stand in double quotes");
        source.strings[*number] = rest.substr(1, rest.size() - 2);
    }
    if (source.code.empty())
        throw SourceError{"the source has no @code line"};
    if (!source.highest)
        throw SourceError{"the source has no @highest line"};
    return source;
}

void AppendUint32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Lays out the header, then highest + 1 four-byte index entries, then the texts, each ended by a
// zero byte. String entries are offsets from the start of the text area. For highest 2, with
// string 0 Yes, 1 unused and 2 Yes, textOffset is 28 + 12 = 40, texts holds Yes and a zero, the
// index is 0, -3, 0, and the file is 44 bytes.
std::string BuildTable(const Source& source)
{
    const std::uint32_t highest = *source.highest;
    const std::uint32_t textOffset = kHeaderSize + 4 * (highest + 1);
    std::string texts;
    std::map<std::string, std::uint32_t> stored; // equal texts share one copy
    std::vector<std::int32_t> index(highest + 1, kMissingEntry);
    // The map is ordered, so texts are laid out by the number of their first use.
    for (const auto& [number, text] : source.strings) {
        if (!text) {
            index[number] = kUnusedEntry;
            continue;
        }
        auto found = stored.find(*text);
        if (found == stored.end()) {
            found = stored.emplace(*text, std::uint32_t(texts.size())).first;
            texts += *text;
            texts.push_back('\0');
        }
        index[number] = std::int32_t(found->second);
    }

    std::string table = "SKLG";
    table.push_back(static_cast<char>(source.code.size()));
    table += source.code;
    // The code is always two letters, so the tag, length byte and code fill 7 bytes, padded with
    // zeros to 12.
    table.resize(12, '\0');
    // Header fields, each little-endian: total file size, highest number, header size and the
    // offset where the texts start.
    AppendUint32(table, textOffset + std::uint32_t(texts.size()));
    AppendUint32(table, highest);
    AppendUint32(table, kHeaderSize);
    AppendUint32(table, textOffset);
    for (std::int32_t entry : index)
        AppendUint32(table, static_cast<std::uint32_t>(entry));
    table += texts;
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: lang_compile <source.txt> <table.sklg>\n";
        return 2;
    }
    // Binary mode keeps the bytes as they are.
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::string table;
    try {
        table = BuildTable(ReadSource(input));
    } catch (const SourceError& error) {
        std::cerr << argv[1] << ": " << error.message << '\n';
        return 1;
    }
    // The table goes to a .part file first and replaces the target by rename only after a complete
    // write. When the rename fails, the .part file is removed.
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output.write(table.data(), std::streamsize(table.size()));
        // Also catches a file that could not be opened.
        if (!output) {
            std::cerr << argv[2] << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
