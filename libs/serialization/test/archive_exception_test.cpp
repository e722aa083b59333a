// Message texts of the archive, XML-archive and dataflow exceptions.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vantle::archive::archive_exception;
using vantle::archive::xml_archive_exception;
using vantle::archive::iterators::dataflow_exception;

// Pins the exact message texts of three exception classes through tables of code, extra texts and
// expected string. The archive exceptions are also copied, since throwing may copy them and the
// text must survive, and are checked for truncation and for being catchable through their base
// classes. Codes without a table entry are passed in by cast to reach the fallback message.
TEST(ArchiveException, MessagesFollowTheCodeTable) {
    struct Case {
        int code;
        const char* e1;
        const char* e2;
        const char* expected;
    };
    // The extra texts are treated differently by code: 0 ignores both, 2 appends the first after "
    // - ", 8 joins both with "-", and 10 puts "?" in place of a missing one. Codes 14 and 1000
    // expect the fallback.
    const Case cases[] = {
        {0, "x", "y", "uninitialized exception"},
        {1, "x", nullptr, "unknown derived exception"},
        {2, nullptr, nullptr, "unregistered class"},
        {2, "A", "B", "unregistered class - A"},
        {3, "x", nullptr, "invalid signature"},
        {4, nullptr, nullptr, "unsupported version"},
        {5, nullptr, nullptr, "pointer conflict"},
        {6, nullptr, nullptr, "incompatible native format"},
        {6, "size of int", nullptr, "incompatible native format - size of int"},
        {7, nullptr, nullptr, "array size too short"},
        {8, nullptr, nullptr, "input stream error"},
        {8, nullptr, "x", "input stream error-x"},
        {8, "a", "b", "input stream error-a-b"},
        {9, nullptr, nullptr, "class name too long"},
        {10, nullptr, nullptr, "unregistered void cast ?<-?"},
        {10, "D", "B", "unregistered void cast D<-B"},
        {10, nullptr, "B", "unregistered void cast ?<-B"},
        {11, nullptr, nullptr, "class version <unknown class>"},
        {11, "shape", nullptr, "class version shape"},
        {12, nullptr, nullptr, "code instantiated in more than one module"},
        {12, "T", nullptr, "code instantiated in more than one module - T"},
        {13, nullptr, nullptr, "output stream error"},
        {13, "a", nullptr, "output stream error-a"},
        {14, "a", "b", "programming error"},
        {1000, nullptr, nullptr, "programming error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const archive_exception e(static_cast<archive_exception::exception_code>(c.code), c.e1, c.e2);
        EXPECT_STREQ(c.expected, e.what());
        // The code is kept as passed, even when the message falls back to "programming error".
        EXPECT_EQ(c.code, static_cast<int>(e.code));
        const archive_exception copy(e);
        EXPECT_STREQ(c.expected, copy.what());
        EXPECT_EQ(e.code, copy.code);
    }
}

TEST(ArchiveException, LongExtraTextIsCutAt127Characters) {
    // 200 characters exceed the limit by themselves, so the cut falls inside the extra text.
    const std::string long_text(200, 'x');
    const archive_exception e(archive_exception::unregistered_class, long_text.c_str());
    EXPECT_EQ(127u, std::strlen(e.what()));
    // The prefix "unregistered class - " takes 21 characters, which leaves 127 - 21 = 106 for the
    // extra text.
    EXPECT_EQ(std::string("unregistered class - ") + std::string(127 - 21, 'x'), e.what());
    // The first text already fills the message, so appending the second must not push it past the
    // limit.
    const archive_exception both(archive_exception::input_stream_error, long_text.c_str(), long_text.c_str());
    EXPECT_EQ(127u, std::strlen(both.what()));
}

TEST(ArchiveException, ThrownAsItselfAndCaughtAsStdException) {
    try {
        throw archive_exception(archive_exception::pointer_conflict);
    } catch (const std::exception& e) {
        EXPECT_STREQ("pointer conflict", e.what());
        // Shows that catching by reference to the standard base keeps the full type.
        EXPECT_NE(nullptr, dynamic_cast<const archive_exception*>(&e));
    }
}

// The XML exception has its own numbering: value 1 here is a tag mismatch. Seen as an
// archive_exception it reports unknown_derived, so handlers of the base cannot confuse the two
// numberings.
TEST(XmlArchiveException, MessagesFollowTheXmlTableAndCodeIsUnknownDerived) {
    struct Case {
        int code;
        const char* e1;
        const char* expected;
    };
    const Case cases[] = {
        {0, nullptr, "unrecognized XML syntax"},
        {1, nullptr, "XML start/end tag mismatch"},
        {1, "item", "XML start/end tag mismatch - item"},
        {2, "item", "Invalid XML tag name"},
        {3, nullptr, "programming error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const xml_archive_exception e(static_cast<xml_archive_exception::exception_code>(c.code), c.e1);
        EXPECT_STREQ(c.expected, e.what());
        EXPECT_EQ(archive_exception::unknown_derived, e.code);
        const xml_archive_exception copy(e);
        EXPECT_STREQ(c.expected, copy.what());
    }
    try {
        // Caught through the base class, the message must still be the XML text.
        throw xml_archive_exception(xml_archive_exception::tag_mismatch, "a");
    } catch (const archive_exception& e) {
        EXPECT_STREQ("XML start/end tag mismatch - a", e.what());
    }
}

TEST(DataflowException, MessagesFollowTheCodeTable) {
    struct Case {
        int code;
        const char* expected;
    };
    // The texts are compared literally, "multbyte" included, so a spelling change in either place
    // breaks the test. Code 7 expects the fallback text.
    const Case cases[] = {
        {0, "attempt to encode a value > 6 bits"},    {1, "attempt to decode a value not in base64 char set"},
        {2, "invalid xml escape_sequence"},           {3, "cannot invoke iterator comparison now"},
        {4, "invalid multbyte/wide char conversion"}, {7, "unknown exception code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const dataflow_exception e(static_cast<dataflow_exception::exception_code>(c.code));
        EXPECT_STREQ(c.expected, e.what());
    }
}

}  // namespace
