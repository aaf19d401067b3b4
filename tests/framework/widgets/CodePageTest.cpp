// The ANSI code page: which character sets it takes, the program's own names in it, and the
// way to Qt's Unicode and back, lossless for any bytes in UTF-8 and in Windows-1251.
#include <QtTest>

#include <random>

#include "AnsiQt.h"
#include "CodePage.h"
#include "TestFiles.h"

using framework::AnsiCodePage;
using testsupport::Bytes;

namespace {

// Both ways through UTF-16 and through QString; the first difference fails the test.
bool RoundTrips(const std::string& bytes) {
    // The code page is one setting for the whole process, so a test selects the one it wants
    // before calling this.
    const AnsiCodePage& codePage = AnsiCodePage::Current();
    return codePage.FromUtf16(codePage.ToUtf16(bytes)) == bytes &&
           framework::FromQString(framework::ToQString(bytes)) == bytes;
}

QByteArray Hex(const std::string& bytes) {
    return Bytes(bytes).toHex(' ');
}

// The rows shared by the round-trip tests: one code page of variable length and one with a single
// byte for each character.
void CodePages() {
    QTest::addColumn<QByteArray>("codeset");
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("Windows-1251") << QByteArray("CP1251");
}

}  // namespace

class CodePageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every row, even a failed one, so a code page selected in one test
    // doesn't carry over to the next.
    void cleanup() { AnsiCodePage::SelectLocale(); }

    void takesTheNamedCharacterSet_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("UTF-8") << true;
        QTest::newRow("utf8") << QByteArray("utf8") << QByteArray("UTF-8") << true;
        // This is the name the C locale reports for plain ASCII. It is taken as UTF-8, of which
        // ASCII is a part, so a program started without a locale can still hold other letters.
        QTest::newRow("the C locale's ASCII")
            << QByteArray("ANSI_X3.4-1968") << QByteArray("UTF-8") << true;
        QTest::newRow("Windows-1251") << QByteArray("CP1251") << QByteArray("CP1251") << false;
        QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << QByteArray("KOI8-R") << false;
        // Neither another multi-byte set nor an unknown name is an error: both end up as UTF-8,
        // and Name() reports what is in use, not what was asked for.
        QTest::newRow("a multi-byte set") << QByteArray("EUC-JP") << QByteArray("UTF-8") << true;
        QTest::newRow("an unknown set") << QByteArray("NO-SUCH-SET") << QByteArray("UTF-8") << true;
    }
    void takesTheNamedCharacterSet() {
        QFETCH(QByteArray, codeset);
        QFETCH(QByteArray, name);
        QFETCH(bool, utf8);
        AnsiCodePage::Select(Bytes(codeset));
        QCOMPARE(Bytes(AnsiCodePage::Current().Name()), name);
        QCOMPARE(AnsiCodePage::Current().IsUtf8(), utf8);
    }

    void programNamesInTheCodePage_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The same four letters take eight bytes here and four in Windows-1251 ("Т" is D0 A2
        // against D2), while ".txt" is 2E 74 78 74 in both.
        QTest::newRow("names file, UTF-8") << QByteArray("UTF-8") << QString("Теги.txt")
                                           << QByteArray::fromHex("D0A2D0B5D0B3D0B82E747874");
        QTest::newRow("names file, Windows-1251") << QByteArray("CP1251") << QString("Теги.txt")
                                                  << QByteArray::fromHex("D2E5E3E82E747874");
        QTest::newRow("templates file, UTF-8") << QByteArray("UTF-8") << QString("Тег.txt")
                                               << QByteArray::fromHex("D0A2D0B5D0B32E747874");
        QTest::newRow("templates file, Windows-1251")
            << QByteArray("CP1251") << QString("Тег.txt") << QByteArray::fromHex("D2E5E32E747874");
        QTest::newRow("caption, Windows-1251")
            << QByteArray("CP1251") << QString("Вставить тег со всеми параметрами")
            << QByteArray(
                   "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xF2\xE5\xE3 \xF1\xEE \xE2\xF1\xE5\xEC\xE8 "
                   "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0\xEC\xE8");
        // The letters run from C0 to FF, with "Я" at DF just before "а" at E0. "Ё" and "ё" lie
        // outside that block, at A8 and B8, so a plain offset would miss them.
        QTest::newRow("letters at the table's edges")
            << QByteArray("CP1251") << QString("АаЯяЁё") << QByteArray("\xC0\xE0\xDF\xFF\xA8\xB8");
        // A character the code page doesn't have becomes one question mark, however many bytes it
        // had in UTF-8, and the text after it goes on.
        QTest::newRow("missing from Windows-1251")
            << QByteArray("CP1251") << QString("日x") << QByteArray("?x");
    }
    void programNamesInTheCodePage() {
        QFETCH(QByteArray, codeset);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        AnsiCodePage::Select(Bytes(codeset));
        QCOMPARE(Hex(framework::Ansi(text.toStdString())), bytes.toHex(' '));
        // A question mark that replaced a character can't be turned back, so the way back is
        // checked only where nothing was lost.
        if (!bytes.contains('?'))
            QCOMPARE(framework::ToQString(Bytes(bytes)), text);
    }

    void everyByteValueRoundTrips_data() { CodePages(); }
    void everyByteValueRoundTrips() {
        QFETCH(QByteArray, codeset);
        AnsiCodePage::Select(Bytes(codeset));
        std::string all;
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, char(b));
            QVERIFY2(RoundTrips(one), Hex(one));
            all += one;
        }
        QVERIFY(RoundTrips(all));
        // All 65,536 pairs: this covers each lead byte with each possible follower, so both
        // complete two-byte characters and broken ones must come back unchanged.
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                const std::string pair{char(first), char(second)};
                QVERIFY2(RoundTrips(pair), Hex(pair));
            }
        }
    }

    // Strings from the bytes that make and break UTF-8: leads, continuations, CR, LF, NUL.
    void randomBytesRoundTrip_data() { CodePages(); }
    void randomBytesRoundTrip() {
        QFETCH(QByteArray, codeset);
        AnsiCodePage::Select(Bytes(codeset));
        const char alphabet[] =
            "\x00\r\na\x7f\x80\xbf\xc0\xc1\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff\x98";
        std::mt19937 random(2024);
        // Both ends of the range are included. The array is 20 bytes long with its closing NUL, so
        // the last index is 20 - 2 = 18; the NUL at the front is part of the alphabet. The fixed
        // seed above makes a failure repeatable.
        std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2), length(0, 40);
        for (int round = 0; round < 20000; ++round) {
            std::string bytes(length(random), '\0');
            // Three bytes in four come from the alphabet, so nearly valid sequences turn up often;
            // the fourth can be any value. Lengths run from 0 to 40, so empty strings are tried
            // too.
            for (char& b : bytes)
                b = random() % 4 ? alphabet[pick(random)] : char(random());
            QVERIFY2(RoundTrips(bytes), Hex(bytes));
        }
    }

    // A valid character counts as its UTF-16 units, a byte that isn't part of one as a unit of its
    // own. So F4 8F BF BF, which is U+10FFFF, gives 2 units, and F4 90 80 80, just past the end,
    // gives 4.
    void decodesUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // the characters, where the bytes are valid
        QTest::addColumn<int>("units");
        QTest::newRow("ASCII") << QByteArray("a\r\n") << QString("a\r\n") << 3;
        QTest::newRow("Cyrillic") << QByteArray("\xd0\xa2\xd0\xb5\xd0\xb3") << QString("Тег") << 3;
        QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x98\x80") << QString("😀") << 2;
        QTest::newRow("highest scalar value") << QByteArray("\xf4\x8f\xbf\xbf") << QString() << 2;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << QString() << 3;
        QTest::newRow("truncated pair") << QByteArray("\xc3") << QString() << 1;
        QTest::newRow("truncated triple") << QByteArray("\xe2\x82") << QString() << 2;
        // C0 AF would spell "/" in two bytes. Decoded as a slash it would come back as the single
        // byte 2F, so it has to stay two separate bytes.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString() << 2;
        QTest::newRow("overlong NUL") << QByteArray("\xe0\x80\x80") << QString() << 3;
        QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80") << QString() << 3;
        // These three bytes would spell U+DC80, a lone surrogate. Decoded to that one unit, they
        // couldn't be told from a carried 80 byte and would come back as one byte instead of
        // three.
        QTest::newRow("a carried byte's own unit") << QByteArray("\xed\xb2\x80") << QString() << 3;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString() << 4;
        QTest::newRow("never in UTF-8") << QByteArray("\xfe\xff") << QString() << 2;
    }
    void decodesUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, units);
        AnsiCodePage::Select("UTF-8");
        const QString decoded = framework::ToQString(Bytes(bytes));
        // An empty text means the row names no characters; the number of units and the way back
        // are checked all the same.
        if (!text.isEmpty())
            QCOMPARE(decoded, text);
        QCOMPARE(decoded.size(), units);
        QCOMPARE(Hex(framework::FromQString(decoded)), bytes.toHex(' '));
    }

    void windows1251Characters_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("codePoint");
        QTest::newRow("0x00") << 0x00 << 0x0000;
        QTest::newRow("0x7F") << 0x7F << 0x007F;
        QTest::newRow("euro") << 0x88 << 0x20AC;
        // Windows-1251 has no character at 98. It gets the code point of the same number, so that
        // this byte survives the round trip as well.
        QTest::newRow("undefined 0x98") << 0x98 << 0x0098;
        QTest::newRow("numero") << 0xB9 << 0x2116;
        QTest::newRow("А") << 0xC0 << 0x0410;
        QTest::newRow("я") << 0xFF << 0x044F;
    }
    void windows1251Characters() {
        QFETCH(int, byte);
        QFETCH(int, codePoint);
        AnsiCodePage::Select("CP1251");
        const std::string bytes(1, char(byte));
        QCOMPARE(framework::ToQString(bytes), QString(QChar(codePoint)));
        QCOMPARE(framework::FromQString(QString(QChar(codePoint))), bytes);
        // The direct way to UTF-8 and back must agree with the one through QString: the euro's
        // byte 88 gives U+20AC, which is E2 82 AC in UTF-8.
        std::string utf8;
        framework::AppendUtf8(utf8, char32_t(codePoint));
        QCOMPARE(AnsiCodePage::Current().ToUtf8(bytes), utf8);
        QCOMPARE(AnsiCodePage::Current().FromUtf8(utf8), bytes);
    }

    // Each byte its own character: no two bytes share one, so text comes back byte for byte.
    void windows1251BytesAreDistinctCharacters() {
        AnsiCodePage::Select("CP1251");
        QSet<char16_t> seen;
        for (int b = 0; b < 256; ++b) {
            const std::u16string unit = AnsiCodePage::Current().ToUtf16(std::string(1, char(b)));
            // Exactly one unit for each byte; with that and no repeats in the set, the table can
            // be reversed without loss.
            QCOMPARE(unit.size(), size_t(1));
            QVERIFY2(!seen.contains(unit[0]), qPrintable(QString::number(b, 16)));
            seen.insert(unit[0]);
            const std::string one(1, char(b));
            QCOMPARE(AnsiCodePage::Current().FromUtf8(AnsiCodePage::Current().ToUtf8(one)), one);
        }
    }
};

// Starts only the core application object, so this test runs without a display.
QTEST_GUILESS_MAIN(CodePageTest)
#include "CodePageTest.moc"
