/*
 * Pins down conversions between UTF-8 and legacy code pages or UTF-16, mostly as tables of input
 * and expected output. Decoding has no error result: bytes without a meaning turn into U+FFFD,
 * whereas encoding reports DoesNotFit. The last test covers a lossless path, in which file names
 * go to UTF-16 and back byte for byte even when they are not valid UTF-8.
 */
#include "data/TextCodec.h"

#include <gtest/gtest.h>

namespace tarvell::data {
namespace {

// Views the string's own memory without copying, so the span is valid only as long as that memory.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TextCodec, DecodesLegacyBytesAndMarksWhatItCannot) {
    struct Case {
        std::string_view bytes;
        const char* codePage;
        std::string utf8;
    };
    const Case cases[] = {
        {"", "GB18030", ""},
        {"K12+300", "GB18030", "K12+300"},
        {"\xB9\xA4\xB3\xCC", "GB18030", "工程"},
        {"\x81\x30\x81\x30", "GB18030", "\u0080"}, // four-byte form
        {"\xFF\xB9\xA4", "GB18030", "\uFFFD工"},
        {"\xB9\xA4\xB3", "GB18030", "工\uFFFD"}, // cut in the middle of a character
        {"a\x80\x80z", "GB18030", "a\uFFFD\uFFFDz"},
        {"\xB9\xA4", "NO-SUCH-CODE-PAGE", "\uFFFD\uFFFD"},
        {"\xE9", "ISO-8859-1", "é"},
    };
    // Held as std::string so that the comparison with tc.codePage below compares characters; two
    // const char pointers would compare addresses.
    const std::string gb18030 = "GB18030";
    LegacyDecoder shared(gb18030); // one converter for many strings, as the reader uses it
    // The case cut off after B3 is followed by one starting with a plain letter: a shared
    // converter that kept the half character would garble it.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.utf8);
        EXPECT_EQ(DecodeLegacy(AsBytes(tc.bytes), tc.codePage), tc.utf8);
        if (tc.codePage == gb18030) {
            EXPECT_EQ(shared(AsBytes(tc.bytes)), tc.utf8);
        }
    }
}

TEST(TextCodec, Utf16ToUtf8) {
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"K12+300", "K12+300"},
        {u"\u00E9\u5DE5", "\u00E9\u5DE5"}, // two and three bytes
        {u"a\U0001D11Eb", "a\U0001D11Eb"}, // a surrogate pair: one four-byte character
        {u"a\xD834-", "a\uFFFD-"},         // lone high surrogate
        {u"a\xDD1E", "a\uFFFD"},           // lone low surrogate at the end
        {u"\xDD1E\xD834", "\uFFFD\uFFFD"}, // a pair in the wrong order
    };
    // D834 DD1E joins to 0x10000 + 0x34 * 0x400 + 0x11E = 0x1D11E; either half on its own gives
    // one U+FFFD.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.utf8);
        EXPECT_EQ(Utf16ToUtf8(tc.utf16), tc.utf8);
    }
}

TEST(TextCodec, EncodesAndRoundTrips) {
    for (const std::string text : {"", "ASCII only", "检测单位：某某公司", "😀 emoji"}) {
        SCOPED_TRACE(text);
        const auto encoded = EncodeLegacy(text, "GB18030");
        ASSERT_TRUE(encoded.ok());
        EXPECT_EQ(DecodeLegacy(AsBytes(*encoded), "GB18030"), text);
    }
    // The round trip alone would still pass if both directions shared the same wrong mapping, so
    // the bytes are fixed here too.
    EXPECT_EQ(*EncodeLegacy("工程", "GB18030"), "\xB9\xA4\xB3\xCC");

    for (const auto& [text, codePage] :
         {std::pair{"工程", "ISO-8859-1"}, std::pair{"\xFF", "GB18030"},
          std::pair{"工", "NO-SUCH-CODE-PAGE"}}) {
        SCOPED_TRACE(codePage);
        const auto encoded = EncodeLegacy(text, codePage);
        ASSERT_FALSE(encoded.ok());
        EXPECT_EQ(encoded.error().code, ErrorCode::DoesNotFit);
    }
}

TEST(TextCodec, CodePagesWhoseTextCouldHoldAZeroByteAreRefused) {
    const std::string samples[] = {"K12+300", "工程检测",     "檢測中心",
                                   "テスト",  "Ærøskøbing €", "Жуковский"};
    for (const char* page :
         {"GB18030", "GBK", "BIG5", "SHIFT_JIS", "EUC-KR", "UTF-8", "CP1252", "WINDOWS-1251"}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(CheckLegacyCodePage(page).ok());
        // Guards against an empty pass: if each sample failed to encode, the zero-byte check would
        // not run at all.
        int encodedNonAscii = 0;
        for (const std::string& text : samples) {
            const auto encoded = EncodeLegacy(text, page);
            if (!encoded)
                continue; // a character this code page lacks
            EXPECT_EQ(encoded->find('\0'), std::string::npos) << text;
            encodedNonAscii += text != "K12+300" ? 1 : 0;
        }
        EXPECT_GT(encodedNonAscii, 0);
    }
    for (const char* page :
         {"UTF-16", "UTF-16LE", "UTF-32", "UCS-2", "UTF-7", "EBCDIC-US", "NO-SUCH-CODE-PAGE"}) {
        SCOPED_TRACE(page);
        const Status status = CheckLegacyCodePage(page);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::DoesNotFit);
        EXPECT_NE(status.error().detail.find(page), std::string::npos) << status.error().detail;
    }
}

TEST(TextCodec, LocalFileNamesSurviveTheTripThroughUtf16) {
    struct Case {
        std::string bytes;
        std::u16string utf16;
        std::string text; // as shown with the code page GB18030
    };
    const Case cases[] = {
        {"P1.pt", u"P1.pt", "P1.pt"},
        {"测试.pt", u"测试.pt", "测试.pt"},
        // "测试" in GBK, as files copied from a Chinese Windows machine are named
        {"\xB2\xE2\xCA\xD4.pt", u"\xDCB2\xDCE2\xDCCA\xDCD4.pt", "测试.pt"},
        {"\xB2\xE2-测", u"\xDCB2\xDCE2-测", ""}, // bytes of both kinds
        {"a\U0001F600", u"a\U0001F600", "a\U0001F600"},
        {"\xED\xB2\x80\xC3", u"\xDCED\xDCB2\xDC80\xDCC3", ""}, // a UTF-8 surrogate, a cut-off
    };
    // A byte that is not part of valid UTF-8 becomes the unit DC00 plus its value, B2 giving DCB2,
    // and goes back the same way. ED B2 80 would decode to DC80; taken as that one unit it would
    // return as the single byte 80, so its bytes are mapped one by one.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.bytes);
        EXPECT_EQ(LocalNameToUtf16(tc.bytes), tc.utf16);
        EXPECT_EQ(LocalNameFromUtf16(tc.utf16), tc.bytes);
        if (!tc.text.empty()) {
            EXPECT_EQ(LocalNameText(tc.bytes, "GB18030"), tc.text);
        }
    }
}

} // namespace
} // namespace tarvell::data
