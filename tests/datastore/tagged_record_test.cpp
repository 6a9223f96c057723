#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "datastore/tagged_record.h"

using namespace std::string_literals;

namespace {
const std::string kHead = "\x01\xE1\xF5\x05"s;
}

TEST(TaggedRecord, ExampleRecordByteForByte)
{
    TTaggedRecord r;
    ASSERT_TRUE(PutTaggedField(r, 5, "abc"));
    EXPECT_EQ(r, kHead + "\xA2"
                         "abc \x00"s);
    EXPECT_EQ(GetTaggedField(r, 5), "abc");
    EXPECT_EQ(GetTaggedField(r, 8), kHead);
    ASSERT_TRUE(PutTaggedField(r, 5, ""));
    EXPECT_EQ(r, kHead + "\x00"s);
    EXPECT_EQ(GetTaggedField(r, 5), "");
}

TEST(TaggedRecord, ItemsKeepTypeOrderAndReplaceTheirOwnType)
{
    TTaggedRecord r;
    ASSERT_TRUE(PutTaggedField(r, 6, "six!"));
    ASSERT_TRUE(PutTaggedField(r, 2, "tw"));
    ASSERT_TRUE(PutTaggedField(r, 7, "seven"));
    ASSERT_TRUE(PutTaggedField(r, 0, "zero"));
    EXPECT_EQ(r, kHead + "\x02zero"s + "\x41tw"s + "\xC2six!"s + "\xE3seven "s + "\x00"s);
    ASSERT_TRUE(PutTaggedField(r, 6, "sixty-six"));
    EXPECT_EQ(GetTaggedField(r, 6), "sixty-six");
    EXPECT_EQ(GetTaggedField(r, 7), "seven");
    EXPECT_EQ(GetTaggedField(r, 2), "tw");
    EXPECT_EQ(GetTaggedField(r, 0), "zero");
    EXPECT_EQ(GetTaggedField(r, 1), "");
    // Types 0-3 keep the padding blank, 4-7 drop it.
    ASSERT_TRUE(PutTaggedField(r, 3, "odd"));
    ASSERT_TRUE(PutTaggedField(r, 4, "odd"));
    EXPECT_EQ(GetTaggedField(r, 3), "odd ");
    EXPECT_EQ(GetTaggedField(r, 4), "odd");
}

TEST(TaggedRecord, HeadAndLongValues)
{
    TTaggedRecord r;
    ASSERT_TRUE(PutTaggedField(r, 8, "\x10\x27\x00\x00xyz"s));
    EXPECT_EQ(GetTaggedField(r, 8), "\x10\x27\x00\x00"s);
    ASSERT_TRUE(PutTaggedField(r, 8, "ab"));
    EXPECT_EQ(GetTaggedField(r, 8), "\x02\xE1\xF5\x05"s);
    ASSERT_TRUE(PutTaggedField(r, 1, std::string(70, 'x')));
    EXPECT_EQ(GetTaggedField(r, 1), std::string(62, 'x'));
    EXPECT_EQ(static_cast<unsigned char>(r[4]), 0x20 | 31);
}

TEST(TaggedRecord, ShortRecordsReadAsTheResetRecord)
{
    for (const std::string& rec : {""s, "\x07"s, "abcd"s}) {
        TTaggedRecord r = rec;
        EXPECT_EQ(GetTaggedField(r, 8), kHead);
        EXPECT_EQ(GetTaggedField(r, 0), "");
        EXPECT_EQ(r, rec) << "a read changes nothing";
    }
}

TEST(TaggedRecord, RefusedPutsLeaveTheRecordUnchanged)
{
    TTaggedRecord r;
    ASSERT_TRUE(PutTaggedField(r, 2, "keep"));
    // 199 bytes: head, "keep", three full items and the end mark.
    for (int t : {3, 4, 5})
        ASSERT_TRUE(PutTaggedField(r, t, std::string(62, 'a' + t)));
    ASSERT_EQ(r.size(), 4u + 5 + 3 * 63 + 1);
    const TTaggedRecord before = r;
    const struct {
        int type;
        std::string value;
    } refused[] = {
        {0, "a"}, // tag 0x01: the end mark
        {0, "ab"},
        {6, std::string(62, 'z')}, // would pass 255 bytes
        {2, std::string(62, 'z')}, // replacing, also too long: old item stays
        {9, "x"},
        {-1, "x"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(PutTaggedField(r, c.type, c.value)) << c.type;
        EXPECT_EQ(r, before) << c.type;
    }
    EXPECT_EQ(GetTaggedField(r, 2), "keep");
    EXPECT_EQ(GetTaggedField(r, 9), "");
    // A type-0 value of 3 or more bytes is stored normally.
    TTaggedRecord s;
    EXPECT_TRUE(PutTaggedField(s, 0, "abc"));
    EXPECT_EQ(GetTaggedField(s, 0), "abc ");
}

TEST(TaggedRecord, DamagedRecordReadsWithoutPassingItsEnd)
{
    // The second item claims 62 bytes but the record ends after 3.
    TTaggedRecord r = kHead + "\x41tw"s + "\xBFxyz"s;
    EXPECT_EQ(GetTaggedField(r, 2), "tw");
    EXPECT_EQ(GetTaggedField(r, 5), "");
    // No end mark at all: the record's end ends the list.
    r = kHead + "\x41tw"s;
    EXPECT_EQ(GetTaggedField(r, 2), "tw");
    EXPECT_TRUE(PutTaggedField(r, 3, "xy"));
    EXPECT_EQ(r, kHead + "\x41tw"s + "\x61xy"s);
}

// A damaged record longer than a short string reads as its first 255 bytes:
// what lies past them is no item, and an item that runs past them ends the
// list, as a put would cut the record back.
TEST(TaggedRecord, ALongDamagedRecordIsReadWithinItsBound)
{
    const std::string full = std::string(62, 'x');
    // Head and three full items end at byte 193.
    const std::string within = kHead + "\x1F"s + full + "\x3F"s + full + "\x5F"s + full;
    ASSERT_EQ(within.size(), 193u);
    struct Case {
        const char* what;
        std::string record;
        int type;
        std::string value; // what a read gives
    };
    // Type 3 ends at byte 256 (past the bound) or at byte 255; type 4 follows.
    const std::string overrun = within + "\x7F"s + std::string(62, 'w') + "\x81"s + "ab";
    const std::string exact = within + "\x7E"s + std::string(60, 'w') + "\x81"s + "ab";
    const Case cases[] = {
        {"an item within the bound", overrun, 2, full},
        {"an item that runs past byte 255", overrun, 3, ""},
        {"an item that starts past byte 255", overrun, 4, ""},
        {"an item ending at byte 255 exactly", exact, 3, std::string(60, 'w')},
        {"the item after it, past the bound", exact, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.record.size(), kTaggedRecordMax);
        EXPECT_EQ(GetTaggedField(c.record, c.type), c.value);
        // A put keeps what a read saw.
        TTaggedRecord put = c.record;
        ASSERT_TRUE(PutTaggedField(put, 7, ""));
        EXPECT_EQ(GetTaggedField(put, c.type), c.value);
    }
}

// Whatever a put starts from, the record it leaves is a short string that
// reads back with its head.
TEST(TaggedRecord, APutLeavesARecordWithinBoundsThatKeepsItsHead)
{
    const std::string head = "\x39\x30\x00\x00"s;            // installation 12345
    const std::string full = "\x3F"s + std::string(62, 'y'); // type 1, 62 bytes
    // Head, four full items (256 bytes) and trailing garbage: too long.
    const std::string tooLong = head + "\x1F"s + std::string(62, 'x') + full + "\x5F"s +
                                std::string(62, 'z') + "\x7F"s + std::string(62, 'w') + "garbage";
    const std::string tooLongEnded = head + "\x41tw"s + "\x00"s + std::string(300, 'q');
    struct Case {
        const char* what;
        std::string record;
        int type;
        std::string value;
        std::string kept; // an item type 0-7 whose value must survive, or ""
        int keptType;
    };
    const Case cases[] = {
        {"the only item goes from a record without an end mark", head + "\x41tw"s, 2, "", "", -1},
        {"the only item goes from a record with one", head + "\x41tw\x00"s, 2, "", "", -1},
        {"the head is set on a record that is too long", tooLong, kTaggedHead, head, std::string(62, 'y'), 1},
        {"an item is set on a record that is too long", tooLong, 6, "ab", std::string(62, 'x'), 0},
        {"an item goes from a record that is too long", tooLong, 0, "", std::string(62, 'y'), 1},
        {"garbage after the end mark", tooLongEnded, 5, "five", "tw", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTaggedRecord r = c.record;
        EXPECT_TRUE(PutTaggedField(r, c.type, c.value));
        EXPECT_LE(r.size(), kTaggedRecordMax);
        EXPECT_GE(r.size(), 5u);
        EXPECT_EQ(GetTaggedField(r, kTaggedHead), head);
        if (c.type != kTaggedHead) {
            EXPECT_EQ(GetTaggedField(r, c.type), c.value);
        }
        if (c.keptType >= 0) {
            EXPECT_EQ(GetTaggedField(r, c.keptType), c.kept);
        }
        // Every item the record still lists lies whole inside it.
        size_t pos = 4;
        while (pos < r.size() && static_cast<unsigned char>(r[pos]) >= 2)
            pos += 1 + 2 * (static_cast<unsigned char>(r[pos]) & 31);
        EXPECT_LE(pos, r.size());
    }
}

TEST(TaggedRecord, UserNameComesFromTheAccount)
{
    std::string name = WinUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 255u);
}

TEST(PackText6, PinnedSamples)
{
    // Pinned so that the mapping cannot change unnoticed: packed texts are
    // stored and compared elsewhere.
    EXPECT_EQ(PackText6(""), "");
    EXPECT_EQ(PackText6("KALVO"), "L4acV");
    // 7 characters make two groups of 5 symbols; the second group's four
    // padding symbols are dropped.
    EXPECT_EQ(PackText6("Abcdefg"), "17O1bD");
    // Case and diacritics fold (data code page "š" 0xA8, "Š" 0x9B); digits
    // share codes by d mod 5.
    EXPECT_EQ(PackText6("kalvo"), PackText6("KALVO"));
    EXPECT_EQ(PackText6("\xA8"), PackText6("S"));
    EXPECT_EQ(PackText6("\x9B"), PackText6("s"));
    EXPECT_EQ(PackText6("1"), PackText6("6"));
    EXPECT_NE(PackText6("1"), PackText6("2"));
}
