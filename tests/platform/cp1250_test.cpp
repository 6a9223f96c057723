/*
 * Checks the code page 1250 conversions against Qt. Every byte round-trips through QString, the
 * Czech letters and a few special characters map both ways, and strict UTF-8 conversion reports
 * where it fails. The Qt-free byte-string conversions must match going through QString on
 * thousands of random texts, with Qt as the reference for lowercasing and for what cannot be held.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <iterator>

#include "platform/cp1250.h"

TEST(Cp1250, EveryByteSurvivesARoundTripThroughQString)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString q = Cp1250ToQString(all);
    // Each byte gives exactly one UTF-16 unit, none dropped or expanded.
    ASSERT_EQ(q.size(), 256);
    EXPECT_EQ(QStringToCp1250(q), all);
}

TEST(Cp1250, CzechLettersMapToTheirCodePoints)
{
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0xC8, u'Č'}, {0xE8, u'č'}, {0x8A, u'Š'}, {0x9A, u'š'},      {0x8E, u'Ž'},
        {0x9E, u'ž'}, {0xF8, u'ř'}, {0xF9, u'ů'}, {0xA0, u'\u00A0'}, {0x80, u'€'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1250ToUnicode(c.byte), c.unicode) << int(c.byte);
        // back starts at 0, so a matching byte shows that UnicodeToCp1250 wrote it.
        unsigned char back = 0;
        ASSERT_TRUE(UnicodeToCp1250(c.unicode, back));
        EXPECT_EQ(back, c.byte);
    }
}

TEST(Cp1250, StrictUtf8ConversionRejectsWhatTheCodePageCannotHold)
{
    std::string out;
    // 99 is not a valid result here, so the checks below show that bad was written.
    size_t bad = 99;
    EXPECT_TRUE(Utf8ToCp1250("Žluťoučký kůň", out, &bad));
    EXPECT_EQ(Cp1250ToUtf8(out), "Žluťoučký kůň");
    EXPECT_FALSE(Utf8ToCp1250("ab\xE4\xB8\xAD", out, &bad)); // a CJK character
    // bad is the index of the first character that cannot be held, counted in code points, as the
    // random test's comparison with qtBad shows. Here "a" and "b" come before it.
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(Utf8ToCp1250("a\xFF", out, &bad)); // invalid UTF-8
    // The lossy QString path writes "?" for a character it cannot hold instead of failing.
    EXPECT_EQ(QStringToCp1250(QString::fromUtf8("x\xE4\xB8\xADy")), "x?y");
}

// The byte-string conversions do without Qt so that the batch run needs no
// toolkit; they must still give what going through QString gives.  Random
// texts mixing valid and broken UTF-8 around the cases that differ (a
// byte-order mark, overlong forms, surrogates, cut sequences).
TEST(Cp1250, ByteStringConversionsAgreeWithQString)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1250ToUtf8(one), Cp1250ToQString(one).toStdString()) << b;
        unsigned char lower = 0;
        // The reference lowercase decodes the byte, lowercases it with Qt and encodes it back.
        // Where the lowercase has no byte, Cp1250Lower must return the byte unchanged.
        const bool mapped =
            UnicodeToCp1250(QChar(Cp1250ToUnicode(static_cast<unsigned char>(b))).toLower().unicode(), lower);
        EXPECT_EQ(Cp1250Lower(static_cast<unsigned char>(b)), mapped ? lower : b) << b;
    }
    const char* pieces[] = {"a",
                            "\xC3\xA1",
                            "\xC5\xBE",
                            "\xE2\x82\xAC",
                            "\xEF\xBF\xBD",
                            "\xEF\xBB\xBF",
                            "\xF0\x9F\x98\x80",
                            "\xC0\x80",
                            "\xC1\x81",
                            "\xE0\x80\x80",
                            "\xED\xA0\x80",
                            "\xF4\x90\x80\x80",
                            "\xF8",
                            "\xFF",
                            "\x80",
                            "\xC3",
                            "\xE2\x82",
                            "\xE4\xB8\xAD",
                            "\xC2\xA0",
                            " "};
    // The fixed seed gives the same 20000 texts on every run, and the shift drops the low bits of
    // each step.
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // Each text has up to five pieces, about one in four of them a raw random byte and the
        // rest from the table above.
        for (uint32_t k = next() % 6; k > 0; --k)
            text += next() % 4 == 0 ? std::string(1, static_cast<char>(next() % 256))
                                    : std::string(pieces[next() % std::size(pieces)]);
        const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(Utf8ToCp1250Lossy(text), QStringToCp1250(q)) << i;
        std::string strict;
        size_t bad = 0;
        const bool ok = Utf8ToCp1250(text, strict, &bad);
        const QList<uint> ucs = q.toUcs4();
        size_t qtBad = 0;
        unsigned char b = 0;
        // qtBad counts the leading code points that are not U+FFFD and map into the code page. A
        // literal U+FFFD in the input stops it just as a replacement for broken bytes does.
        while (qtBad < static_cast<size_t>(ucs.size()) && ucs[qtBad] != 0xFFFD &&
               UnicodeToCp1250(ucs[qtBad], b))
            ++qtBad;
        // Strict conversion must succeed exactly when every code point passes. On success it
        // equals the QString result; on failure bad equals the point where qtBad stopped.
        EXPECT_EQ(ok, qtBad == static_cast<size_t>(ucs.size())) << i;
        if (ok)
            EXPECT_EQ(strict, QStringToCp1250(q)) << i;
        else
            EXPECT_EQ(bad, qtBad) << i;
    }
}
