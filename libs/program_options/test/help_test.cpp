// Help text: column width, padding, wrapping, paragraphs, tabs and groups.
#include <vantle/program_options/options_description.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace po = vantle::program_options;

namespace {

// A width of 0 lets print work out the left column itself; any other value fixes it, which lets a
// test set the padding directly.
std::string help(const po::options_description& d, unsigned width = 0) {
    std::ostringstream os;
    d.print(os, width);
    return os.str();
}

// Writes padding as a count, so an expected text shows its sum: 6 characters of "  --x " plus
// sp(18) reach column 24.
std::string sp(std::size_t n) {
    return std::string(n, ' ');
}

TEST(Help, BasicLayout) {
    po::options_description desc("Allowed options", 80, 40);
    // The left columns are 15 and 16 characters long, so 9 and 8 blanks bring both texts to column
    // 24. The switch takes no argument and shows no "arg".
    desc.add_options()("help,h", "produce help message")("level,l", po::bool_switch(), "x");
    EXPECT_EQ(desc.get_option_column_width(), 24u);
    std::ostringstream os;
    os << desc;
    EXPECT_EQ(os.str(),
              "Allowed options:\n"
              "  -h [ --help ]" +
                  sp(9) +
                  "produce help message\n"
                  "  -l [ --level ]" +
                  sp(8) + "x\n");
}

TEST(Help, LeftColumns) {
    po::options_description desc;
    desc.add_options()("verbose,v", "")("input", po::value<std::string>(), "")(",h", "")(
        "n", po::value<int>()->default_value(4)->value_name("num"), "");
    // Width 1 rules out padding, so the bare left column is visible. A blank separates name and
    // parameter, and it stays at the line end when there is no parameter. Empty descriptions add
    // no second line even though the left column exceeds the width.
    EXPECT_EQ(help(desc, 1), "  -v [ --verbose ] \n  --input arg\n  -h \n  --n num (=4)\n");
}

TEST(Help, ColumnWidthRules) {
    struct Case {
        unsigned line, min_desc;
        const char* name;
        unsigned expected;
    };
    // Its left column is 4 + 40 + 1 = 45 characters, enough to exceed the bound of 39 in the
    // second case. The string must outlive the table, which keeps pointers into it.
    const std::string long_name(40, 'n');
    const Case cases[] = {
        {80, 40, "a", 24},                 // at least 23 + 1
        {80, 40, long_name.c_str(), 40},   // bounded by 80 - 40 - 1, plus 1
        {80, 100, long_name.c_str(), 46},  // bound does not apply: "  --" + 40 + " " + 1
        {80, 79, long_name.c_str(), 1},    // bound 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        po::options_description desc(c.line, c.min_desc);
        desc.add_options()(c.name, "d");
        EXPECT_EQ(desc.get_option_column_width(), c.expected);
    }
}

TEST(Help, LongLeftColumnStartsDescriptionOnNextLine) {
    po::options_description desc(80, 40);
    desc.add_options()("a-rather-long-option-name", po::value<int>(), "text")("b", "text");
    // The left column is 33 characters.
    EXPECT_EQ(help(desc, 33), "  --a-rather-long-option-name arg\n" + sp(33) + "text\n  --b " + sp(27) + "text\n");
}

TEST(Help, Paragraphs) {
    po::options_description desc;
    desc.add_options()("x", "a\n\nb");
    // The empty paragraph still produces a line, made up of the 24 blanks of indentation.
    EXPECT_EQ(help(desc), "  --x " + sp(18) + "a\n" + sp(24) + "\n" + sp(24) + "b\n");
}

TEST(Help, WrapsAtLastSpaceInSecondHalf) {
    // Width 24, usable 79, text width 55.
    po::options_description desc;
    // "eleven" ends exactly at the text width: no back-off; the next line
    // drops the single space it starts with.
    const std::string words =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen";
    desc.add_options()("x", words.c_str());
    EXPECT_EQ(help(desc), "  --x " + sp(18) + "one two three four five six seven eight nine ten eleven\n" + sp(24) +
                              "twelve thirteen fourteen fifteen\n");
}

TEST(Help, LongWordIsCutHard) {
    po::options_description desc;
    const std::string word(60, 'w');
    desc.add_options()("x", word.c_str());
    // With no space to go back to, the 60 letters split as 55 + 5 and no hyphen is added.
    EXPECT_EQ(help(desc), "  --x " + sp(18) + std::string(55, 'w') + "\n" + sp(24) + std::string(5, 'w') + "\n");
}

TEST(Help, WordBeyondHalfIsCutNotMoved) {
    po::options_description desc;
    // A space early in the line: backing off would leave more than half the
    // line empty, so the word is cut.
    const std::string text = "ab " + std::string(70, 'w');
    desc.add_options()("x", text.c_str());
    // The first line takes 3 + 52 = 55 characters, which leaves 70 - 52 = 18 for the second.
    EXPECT_EQ(help(desc),
              "  --x " + sp(18) + "ab " + std::string(52, 'w') + "\n" + sp(24) + std::string(18, 'w') + "\n");
}

TEST(Help, TabIndentsContinuationLines) {
    po::options_description desc;
    // The tab itself is not printed; its position marks where later lines begin. "first:" is 6
    // characters, so they start at 24 + 6 = 30.
    std::string text = "first:\t";
    for (int i = 0; i < 12; ++i)
        text += "word" + std::to_string(i) + " ";
    desc.add_options()("x", text.c_str());
    const std::string out = help(desc);
    // 6 + 8 * 6 = 54 characters including the last blank. The 55th would be the "w" of "word8", so
    // the line goes back to that blank and keeps it.
    const std::string first = "  --x " + sp(18) + "first:word0 word1 word2 word3 word4 word5 word6 word7 ";
    // Must be fatal: substr below throws if the output is shorter than the expected start.
    ASSERT_EQ(out.compare(0, first.size(), first), 0) << out;
    EXPECT_EQ(out.substr(first.size()), "\n" + sp(30) + "word8 word9 word10 word11 \n");
}

TEST(Help, TwoTabsInOneParagraphFail) {
    po::options_description desc;
    desc.add_options()("a", "fine")("b", "x\ty\tz");
    std::ostringstream os;
    try {
        desc.print(os);
        FAIL();
    } catch (const po::error& e) {
        EXPECT_EQ(std::string(e.what()), "Only one tab per paragraph is allowed in the options description");
    }
    // Output goes straight to the stream, so the first option is already written when the second
    // one fails. Callers have to expect partial help text.
    EXPECT_EQ(os.str().compare(0, 7, "  --a  "), 0);
}

TEST(Help, NestedGroupsShareWidth) {
    po::options_description all("All");
    po::options_description general("General"), extra("Extra");
    general.add_options()("help", "help text");
    extra.add_options()("a-long-option-name-here", po::value<int>(), "extra text");
    all.add_options()("top", "top text");
    // Groups print after the options of the outer description, each under its own caption and set
    // off by an empty line.
    all.add(general).add(extra);
    // The group's own width (31 + 1) counts as a left column: 32 + 1.
    EXPECT_EQ(all.get_option_column_width(), 33u);
    // One width serves the outer list and both groups, so the texts line up at column 33: 8 + 25
    // for "  --top " and 31 + 2 for the longest option.
    EXPECT_EQ(help(all),
              "All:\n"
              "  --top " +
                  sp(25) +
                  "top text\n"
                  "\n"
                  "General:\n"
                  "  --help " +
                  sp(24) +
                  "help text\n"
                  "\n"
                  "Extra:\n"
                  "  --a-long-option-name-here arg  extra text\n");
}

TEST(Help, NoRoomForTextPrintsUnwrapped) {
    // With width 79 the text width is 0: printed as is instead of looping.
    po::options_description desc;
    desc.add_options()("x", "some description words");
    // The usable line is 79 characters, so nothing is left for the text and no step of wrapping
    // could make progress.
    EXPECT_EQ(help(desc, 79), "  --x " + sp(73) + "some description words\n");
    // A width beyond the usable length: no wrapping either.
    EXPECT_EQ(help(desc, 100), "  --x " + sp(94) + "some description words\n");
}

}  // namespace
